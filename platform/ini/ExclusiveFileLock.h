#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An exclusive advisory lock (flock) on a file, held for the life of the object; the file is
// created empty when it is missing. A file that is replaced by a rename always gets a new inode,
// so the lock is taken again until the locked inode is the one the path names: writers that
// replace the file atomically while holding this lock follow each other one at a time.
// Blocks until the lock is free.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const QString& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool locked() const { return fd >= 0; }
    QString errorString() const { return error; }
    // The whole content of the locked file; nothing when it cannot be read (see errorString()).
    std::optional<QByteArray> ReadAll();

private:
    int fd = -1;
    QString error;
};
