#pragma once

#include <QRegularExpression>
#include <QStringList>

// Log lines with each measured "Transfer Time: …" replaced by "Transfer Time: <t>", so that a test
// can compare whole logs.
inline QStringList WithTransferTimesMasked(QStringList lines)
{
    static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d (seconds|minutes)$"));
    for (QString& line : lines) {
        if (time.match(line).hasMatch())
            line = QStringLiteral("Transfer Time: <t>");
    }
    return lines;
}
