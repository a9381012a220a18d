#include "network/ToolOutputLines.h"

#include <algorithm>
#include <utility>

namespace {

// The count of bytes of the UTF-8 character that `lead` begins; 1 for a byte that begins none.
qsizetype characterLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// The length of the next piece of `bytes`: all of them, or at most `MaxPieceBytes` and no character
// cut (the bytes of a character that the cut would split go to the next piece). The decoder is given
// only whole characters or bytes that no following byte makes valid.
qsizetype pieceLength(QByteArrayView bytes)
{
    const qsizetype length = std::min(bytes.size(), ToolOutputLines::MaxPieceBytes);
    if (length == bytes.size())
        return length;
    for (qsizetype back = 1; back <= 3; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[length - back]);
        if ((byte & 0xC0) != 0x80)  // not a continuation byte: the last character begins here
            return characterLength(byte) > back ? length - back : length;
    }
    return length;
}

} // namespace

ToolOutputLines::ToolOutputLines(std::function<void(const QString&)> onLine) : onLine(std::move(onLine)) {}

void ToolOutputLines::Append(QByteArrayView bytes)
{
    // What was there before holds no line end: only the new bytes are searched.
    qsizetype searchFrom = pending.size();
    pending += bytes;
    qsizetype start = 0;
    for (qsizetype end; (end = pending.indexOf('\n', searchFrom)) >= 0; searchFrom = start) {
        emitLine(QByteArrayView(pending).sliced(start, end - start));
        start = end + 1;
    }
    // A CR at the end may belong to a line end still to come.
    const auto unfinished = [&] { return pending.size() - start - (pending.endsWith('\r') ? 1 : 0); };
    while (unfinished() > MaxPieceBytes) {
        const qsizetype length = pieceLength(QByteArrayView(pending).sliced(start));
        emitPiece(QByteArrayView(pending).sliced(start, length));
        start += length;
    }
    pending.remove(0, start);
}

void ToolOutputLines::Finish()
{
    if (!pending.isEmpty())
        emitLine(pending);
    pending.clear();
}

void ToolOutputLines::emitLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    while (line.size() > MaxPieceBytes) {
        const qsizetype length = pieceLength(line);
        emitPiece(line.first(length));
        line = line.sliced(length);
    }
    // A character left unfinished at the line end is invalid there, not carried on.
    emitPiece(line);
}

void ToolOutputLines::emitPiece(QByteArrayView bytes)
{
    onLine(decoder.decode(bytes));
}
