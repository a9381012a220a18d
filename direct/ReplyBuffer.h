#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// A reply of the run-file device as it arrives. Line ends before its first byte (the end of an
// earlier reply) are skipped; it is complete at its first CR or LF, or once it holds MaxBytes.
class ReplyBuffer {
public:
    static constexpr qsizetype MaxBytes = 4096;

    // How many more bytes it takes; the reader never hands it more.
    qsizetype Room() const { return MaxBytes - bytes.size(); }
    bool IsEmpty() const { return bytes.isEmpty(); }
    void Append(QByteArrayView more);
    // The reply once it is complete. What followed its line end stays, without leading line ends.
    std::optional<QByteArray> TakeComplete();
    // Whatever it holds.
    QByteArray TakeAll();

private:
    void skipLineEnds();

    QByteArray bytes;
};
