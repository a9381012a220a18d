#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bytes of the device that no reply took, for the log: the first MaxShownBytes and the count. Line
// ends before the first other byte (the end of an earlier reply) are not counted.
class DiscardedBytes {
public:
    static constexpr qsizetype MaxShownBytes = 4096;

    void Add(QByteArrayView bytes);
    bool IsEmpty() const { return total == 0; }
    qint64 Total() const { return total; }
    // "Discarded: " and the bytes, control characters escaped; the count follows when they were cut.
    QString LogLine() const;

private:
    QByteArray shown;
    qint64 total = 0;
};
