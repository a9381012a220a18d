#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The run file as it goes out: opened once, its size taken when it is opened, read in chunks. A
// file whose size changes before its last byte was read fails.
class RunFileSource {
public:
    // False when the path names no regular file that can be opened, or one too large to announce.
    bool Open(const QString& path);
    qint64 Size() const { return size; }
    // The next chunk, at most maxBytes; false, with ErrorText, when the file cannot be read or has not
    // the size it had when it was opened. After the last byte it gives empty chunks.
    bool ReadChunk(QByteArray& chunk, qint64 maxBytes);
    QString ErrorText() const { return errorText; }

private:
    bool fail(const QString& text);

    QFile file;
    qint64 size = 0;
    qint64 read = 0;
    QString errorText;
};
