/*
 * Collects device bytes that no reply took, for one log line. Add strips leading line ends only
 * while nothing has been counted yet. It keeps at most MaxShownBytes and counts every byte.
 */
#include "direct/DiscardedBytes.h"

#include "direct/RunFileProtocol.h"

#include <algorithm>

void DiscardedBytes::Add(QByteArrayView bytes)
{
    if (total == 0) {
        const auto first = std::find_if_not(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
        bytes = bytes.sliced(first - bytes.begin());
    }
    // Once `shown` is full, first(0) appends nothing, but the count still grows.
    shown.append(bytes.first(std::min(bytes.size(), MaxShownBytes - shown.size())));
    total += bytes.size();
}

QString DiscardedBytes::LogLine() const
{
    QString line = QStringLiteral("Discarded: ") + RunFileProtocol::LogText(shown);
    if (total > shown.size())
        line += QStringLiteral(" ... (%1 bytes)").arg(total);
    return line;
}
