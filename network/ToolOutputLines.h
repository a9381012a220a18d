#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <functional>

// Cuts a program's output into lines as it arrives, for the results log: a line ends at LF (a CR
// before it is dropped); a line longer than `MaxPieceBytes` goes on in pieces of at most that many
// bytes, as soon as they are there. Text is read in the locale's encoding, and a character that a
// cut splits is read whole in the next piece.
class ToolOutputLines {
public:
    static constexpr qsizetype MaxPieceBytes = 64 * 1024;

    explicit ToolOutputLines(std::function<void(const QString&)> onLine);

    void Append(QByteArrayView bytes);
    // The output has ended: the text after its last line end is a line of its own.
    void Finish();

private:
    void emitLine(QByteArrayView line);
    void emitPiece(QByteArrayView bytes, bool endsLine);

    std::function<void(const QString&)> onLine;
    QByteArray pending;  // bytes without a line end
    QStringDecoder decoder{QStringDecoder::System};
};
