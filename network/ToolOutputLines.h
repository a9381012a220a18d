#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <functional>

// Cuts a program's output into lines as it arrives, for the results log: a line ends at LF (a CR
// before it is dropped); a line longer than `MaxPieceBytes` goes on in pieces of at most that many
// bytes, as soon as they are there. Text is read in the locale's encoding (UTF-8: Qt 6 takes the
// system's encoding as UTF-8 on Unix); a piece ends before a character that its cut would split, so
// that the character is read whole in the next piece. Every byte but the line ends reaches the log: a
// byte that is not part of a valid character reads as U+FFFD, and a byte order mark stays U+FEFF.
class ToolOutputLines {
public:
    static constexpr qsizetype MaxPieceBytes = 64 * 1024;

    explicit ToolOutputLines(std::function<void(const QString&)> onLine);

    void Append(QByteArrayView bytes);
    // The output has ended: the text after its last line end is a line of its own.
    void Finish();

private:
    void emitLine(QByteArrayView line);
    void emitPiece(QByteArrayView bytes);

    std::function<void(const QString&)> onLine;
    QByteArray pending;  // bytes without a line end
    // Each piece is read on its own: no state is carried from one to the next (Qt 6.4's decoder
    // drops the byte that follows a carried unfinished character).
    QStringDecoder decoder{QStringDecoder::System,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
};
