/*
 * Holds one device reply as its bytes arrive. Append keeps only what fits in MaxBytes and drops
 * leading line ends. TakeComplete cuts the reply at its first line end, or returns a full buffer
 * whole.
 */
#include "direct/ReplyBuffer.h"

#include <algorithm>

namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

void ReplyBuffer::Append(QByteArrayView more)
{
    // The max with 0 keeps a negative room from reaching first().
    bytes.append(more.first(std::min(more.size(), std::max<qsizetype>(Room(), 0))));
    skipLineEnds();
}

std::optional<QByteArray> ReplyBuffer::TakeComplete()
{
    const auto end = std::find_if(bytes.cbegin(), bytes.cend(), isLineEnd);
    // A full buffer without a line end is returned whole: `end` is the end, so `length` is its
    // size.
    if (end == bytes.cend() && bytes.size() < MaxBytes)
        return std::nullopt;
    const qsizetype length = end - bytes.cbegin();
    QByteArray reply = bytes.left(length);
    bytes.remove(0, length);
    skipLineEnds();
    return reply;
}

QByteArray ReplyBuffer::TakeAll()
{
    return std::exchange(bytes, QByteArray());
}

void ReplyBuffer::skipLineEnds()
{
    const auto first = std::find_if_not(bytes.cbegin(), bytes.cend(), isLineEnd);
    bytes.remove(0, first - bytes.cbegin());
}
