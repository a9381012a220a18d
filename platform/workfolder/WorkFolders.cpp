#include "platform/workfolder/WorkFolders.h"

#include "platform/ini/ExclusiveFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString lockSuffix = QStringLiteral(".lock");

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool isWorkFolderName(const QString& name)
{
    return name.startsWith(QLatin1Char('{')) && !QUuid::fromString(name).isNull();
}

// The lock of a work folder, taken only when no process holds it: its process has ended (or it
// has no lock left, which its process removes last when it ends).
class EndedRunLock {
public:
    explicit EndedRunLock(const QString& path) : lockPath(path)
    {
        fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ended = errno == ENOENT;
            return;
        }
        ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~EndedRunLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    EndedRunLock(const EndedRunLock&) = delete;
    EndedRunLock& operator=(const EndedRunLock&) = delete;

    bool Ended() const { return ended; }
    // Removed while it is held, so that no process takes it meanwhile.
    void Remove() const
    {
        if (ended && fd >= 0)
            ::unlink(nativePath(lockPath).constData());
    }

private:
    QString lockPath;
    int fd = -1;
    bool ended = false;
};

bool isConfigurationCopy(const QFileInfo& file)
{
    return file.suffix().compare(QLatin1String("crf"), Qt::CaseInsensitive) == 0;
}

// Names the copies of an ended run's folder and removes what holds nothing: its empty files and
// the program's scratch files, then the folder itself when nothing is left in it.
QStringList tidyEndedFolder(const QString& folder, const EndedRunLock& lock, const QStringList& scratchFileNames)
{
    QStringList copies;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        if (isConfigurationCopy(file))
            copies.append(file.absoluteFilePath());
        else if (file.isFile() && !file.isSymLink() &&
                 (file.size() == 0 || scratchFileNames.contains(file.fileName())))
            QFile::remove(file.absoluteFilePath());
    }
    if (::rmdir(nativePath(folder).constData()) == 0)
        lock.Remove();
    return copies;
}

} // namespace

QString WorkFolderRoot()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/Quillmark/work")) + QLatin1Char('/');
}

bool MakeWorkFolderRoot(QString* error)
{
    const QString root = QDir::cleanPath(WorkFolderRoot());
    QString path;
    for (const QString& part : root.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (::mkdir(nativePath(path).constData(), 0700) != 0 && errno != EEXIST) {
            *error = path + QStringLiteral(": ") + systemError(errno);
            return false;
        }
    }
    if (!QFileInfo(root).isDir()) {
        *error = root + QStringLiteral(": not a folder");
        return false;
    }
    return true;
}

WorkFolderClaim::WorkFolderClaim() = default;

WorkFolderClaim::~WorkFolderClaim()
{
    Release();
}

bool WorkFolderClaim::Create(const QString& path, QString* error)
{
    Release();
    auto held = std::make_unique<ExclusiveFileLock>(path + lockSuffix);
    if (!held->locked()) {
        *error = path + lockSuffix + QStringLiteral(": ") + held->errorString();
        return false;
    }
    if (::mkdir(nativePath(path).constData(), 0700) != 0) {
        *error = path + QStringLiteral(": ") + systemError(errno);
        ::unlink(nativePath(path + lockSuffix).constData());
        return false;
    }
    folder = path;
    lock = std::move(held);
    return true;
}

void WorkFolderClaim::Release()
{
    if (!lock)
        return;
    ::rmdir(nativePath(folder).constData());  // only when empty: what the folder holds stays
    ::unlink(nativePath(folder + lockSuffix).constData());
    lock.reset();
    folder.clear();
}

QStringList ConfigurationCopiesOfEndedRuns(const QString& root, const QStringList& scratchFileNames)
{
    QStringList copies;
    const QDir rootFolder(root);
    const QFileInfoList folders = rootFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || !isWorkFolderName(folder.fileName()))
            continue;
        const EndedRunLock lock(folder.absoluteFilePath() + lockSuffix);
        if (lock.Ended())
            copies += tidyEndedFolder(folder.absoluteFilePath(), lock, scratchFileNames);
    }
    // Locks whose folder is gone (a run that ended between removing its folder and its lock).
    const QFileInfoList locks = rootFolder.entryInfoList({QStringLiteral("*") + lockSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& lockFile : locks) {
        const QString folder = lockFile.absoluteFilePath().chopped(lockSuffix.size());
        if (!isWorkFolderName(QFileInfo(folder).fileName()) || QFileInfo::exists(folder))
            continue;
        const EndedRunLock lock(lockFile.absoluteFilePath());
        lock.Remove();
    }
    return copies;
}
