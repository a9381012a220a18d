#include "network/ToolOutputLines.h"

#include <utility>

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
        emitPiece(QByteArrayView(pending).sliced(start, MaxPieceBytes), false);
        start += MaxPieceBytes;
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
        emitPiece(line.first(MaxPieceBytes), false);
        line = line.sliced(MaxPieceBytes);
    }
    emitPiece(line, true);
}

void ToolOutputLines::emitPiece(QByteArrayView bytes, bool endsLine)
{
    QString text = decoder.decode(bytes);
    if (endsLine) {
        // A character left unfinished at the line end is read as invalid, not carried on: a line end
        // fed to the decoder completes it (some versions leave the line end out then).
        QString rest = decoder.decode(QByteArrayView("\n", 1));
        if (rest.endsWith(QLatin1Char('\n')))
            rest.chop(1);
        text += rest;
    }
    onLine(text);
}
