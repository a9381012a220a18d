#include "platform/files/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int TemporaryNameTries = 100;
constexpr qint64 CopyChunk = 64 * 1024;

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// A symbolic link is followed to the file it names at last, so that this file is replaced and the
// links stay.
QString resolvedTarget(const QString& target)
{
    const QFileInfo info(target);
    if (!info.isSymLink())
        return target;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;  // a dangling link: its target
}

// The folder's entry for a renamed file reaches the disk too; a folder that cannot be synced
// (some file systems refuse it) is left as it is.
void syncFolder(const QString& folder)
{
    const int folderFd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    ::fsync(folderFd);
    ::close(folderFd);
}

} // namespace

DurableFile::DurableFile(const QString& target, const FileWriter& fileWriter)
    : targetPath(resolvedTarget(target)), writer(fileWriter)
{
}

DurableFile::~DurableFile()
{
    Cancel();
}

bool DurableFile::fail(const QString& what, int errorNumber)
{
    state = State::Failed;
    error = what + QStringLiteral(": ") + systemError(errorNumber);
    return false;
}

// A call that the object's state does not allow. A failed object keeps the error of its failure; a
// committed one stays committed; any other fails, so that no later call commits it.
bool DurableFile::refuse(const QString& what)
{
    nameTaken = false;
    QString reason;
    switch (state) {
    case State::Failed:
        return false;
    case State::Unopened:
        reason = QStringLiteral("the file is not open");
        break;
    case State::Open:
        reason = QStringLiteral("the file is already open");
        break;
    case State::Finished:
        reason = QStringLiteral("the file is already finished");
        break;
    case State::Committed:
        reason = QStringLiteral("the file is already committed");
        break;
    case State::Cancelled:
        reason = QStringLiteral("the file was cancelled");
        break;
    }
    error = what + QStringLiteral(": ") + reason;
    if (state != State::Committed)
        state = State::Failed;
    return false;
}

void DurableFile::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool DurableFile::Open()
{
    if (state != State::Unopened)
        return refuse(QStringLiteral("Unable to open ") + targetPath);
    struct stat existing {};
    const bool replacing = ::stat(nativePath(targetPath).constData(), &existing) == 0;
    const QString stem = folderOf(targetPath) + QStringLiteral("/.") + QFileInfo(targetPath).fileName();
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        const QString candidate =
            stem + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::system()->generate(), 36);
        // Created as any new file is (the process's umask applies), then given the target's permissions.
        fd = ::open(nativePath(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporaryPath = candidate;
            state = State::Open;
            if (replacing)
                ::fchmod(fd, existing.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST)
            return fail(QStringLiteral("Unable to create a file in ") + folderOf(targetPath), errno);
    }
    return fail(QStringLiteral("Unable to create a file in ") + folderOf(targetPath), EEXIST);
}

bool DurableFile::Write(const char* data, qint64 size)
{
    if (state != State::Open)
        return refuse(QStringLiteral("Unable to write ") + targetPath);
    while (size > 0) {
        const ssize_t count = writer.Write(fd, data, static_cast<size_t>(size));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(QStringLiteral("Unable to write ") + targetPath, errno);
        if (count == 0)
            return fail(QStringLiteral("Unable to write ") + targetPath, EIO);
        data += count;
        size -= count;
        written += count;
    }
    return true;
}

// Synced, measured and closed: after this the temporary file holds every byte written, on the disk.
// The object is open or finished.
bool DurableFile::finish()
{
    if (state == State::Finished)
        return true;
    if (writer.Sync(fd) != 0)
        return fail(QStringLiteral("Unable to write ") + targetPath, errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(QStringLiteral("Unable to check ") + targetPath, errno);
    if (status.st_size != written) {
        state = State::Failed;
        error = QStringLiteral("Unable to write %1: it holds %2 of %3 bytes")
                    .arg(targetPath)
                    .arg(static_cast<qint64>(status.st_size))
                    .arg(written);
        return false;
    }
    const int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        return fail(QStringLiteral("Unable to write ") + targetPath, errno);
    state = State::Finished;
    return true;
}

bool DurableFile::Commit()
{
    nameTaken = false;
    if (state != State::Open && state != State::Finished)
        return refuse(QStringLiteral("Unable to replace ") + targetPath);
    if (!finish())
        return false;
    if (::rename(nativePath(temporaryPath).constData(), nativePath(targetPath).constData()) != 0)
        return fail(QStringLiteral("Unable to replace ") + targetPath, errno);
    state = State::Committed;
    temporaryPath.clear();
    syncFolder(folderOf(targetPath));
    return true;
}

bool DurableFile::CommitNew(const QString& path)
{
    nameTaken = false;
    if (state != State::Open && state != State::Finished)
        return refuse(QStringLiteral("Unable to name ") + path);
    if (!finish())
        return false;
    const QByteArray from = nativePath(temporaryPath);
    const QByteArray to = nativePath(path);
    int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // A file system without the no-replace rename: a hard link is made only where no file is.
        result = ::link(from.constData(), to.constData());
        if (result == 0)
            ::unlink(from.constData());
    }
    if (result != 0) {
        if (errno == EEXIST) {
            nameTaken = true;
            error = QStringLiteral("A file named %1 exists").arg(path);
            return false;
        }
        return fail(QStringLiteral("Unable to name ") + path, errno);
    }
    state = State::Committed;
    temporaryPath.clear();
    syncFolder(folderOf(path));
    return true;
}

void DurableFile::Cancel()
{
    closeFile();
    if (!temporaryPath.isEmpty())  // a committed file has no temporary name left
        ::unlink(nativePath(temporaryPath).constData());
    temporaryPath.clear();
    if (state != State::Committed && state != State::Failed)
        state = State::Cancelled;
}

bool WriteFileInto(DurableFile& copy, const QString& source, QString* error)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to read ") + source + QStringLiteral(": ") + input.errorString();
        return false;
    }
    const qint64 size = input.size();
    qint64 copied = 0;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(CopyChunk);
        if (chunk.isEmpty())
            break;  // a read error, or a file that shrank: the count below tells
        if (!copy.Write(chunk)) {
            *error = copy.ErrorString();
            return false;
        }
        copied += chunk.size();
    }
    if (copied != size) {
        *error = QStringLiteral("Unable to read %1: %2 of %3 bytes read").arg(source).arg(copied).arg(size);
        return false;
    }
    return true;
}

bool CopyFileDurably(const QString& source, const QString& target, QString* error, const FileWriter& writer)
{
    DurableFile copy(target, writer);
    QString readError;
    if (copy.Open() && WriteFileInto(copy, source, &readError) && copy.Commit())
        return true;
    *error = readError.isEmpty() ? copy.ErrorString() : readError;
    return false;
}
