/*
 * Takes an exclusive flock on a path, creating the file when it is missing, and holds the
 * descriptor until destruction; ReadAll reads through that same descriptor. The constructor loops
 * open, lock, compare until the locked inode is the one the path names. Failures are kept as the
 * system's error text.
 */
#include "platform/ini/ExclusiveFileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool sameFile(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        // Read-only access is enough for flock; O_CLOEXEC keeps the lock's descriptor out of child
        // processes.
        const int candidate = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (candidate < 0) {
            error = systemError();
            return;
        }
        int result = 0;
        // The blocking flock can be interrupted by a signal before it gets the lock; it is then
        // simply asked again.
        do
            result = ::flock(candidate, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            error = systemError();
            ::close(candidate);
            return;
        }
        // Device and inode must match; if the path was removed meanwhile, stat fails and the next
        // round creates the file anew.
        if (sameFile(candidate, name)) {
            fd = candidate;
            return;
        }
        ::close(candidate);  // replaced while we waited: lock the file that is there now
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<QByteArray> ExclusiveFileLock::ReadAll()
{
    QFile file;
    // The descriptor must stay open after the QFile is gone: closing it would release the lock.
    // When nothing is locked, the constructor's error text stays.
    if (!locked() || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        error = locked() ? file.errorString() : error;
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    return content;
}
