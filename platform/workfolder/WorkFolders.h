#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class ExclusiveFileLock;

// Where the work folders of this user's runs live: "$XDG_STATE_HOME/Quillmark/work/", or
// "~/.local/state/Quillmark/work/" when that variable names no absolute folder; with a trailing
// "/". A reboot keeps it, so the configuration copies of a run that was killed are still there.
QString WorkFolderRoot();
// Makes the folders of the root that are missing, each readable by its owner only (mode 0700).
// False with the reason in *error.
bool MakeWorkFolderRoot(QString* error);

// A work folder held by the process that made it: beside the folder "<folder>.lock" is locked for
// as long as the process lives. The system drops the lock however the process ends, so a later
// start can tell the folders of ended processes (ConfigurationCopiesOfEndedRuns).
class WorkFolderClaim {
public:
    WorkFolderClaim();
    ~WorkFolderClaim();
    WorkFolderClaim(const WorkFolderClaim&) = delete;
    WorkFolderClaim& operator=(const WorkFolderClaim&) = delete;

    // Takes the lock, then makes `folder` (a path without a trailing "/") with mode 0700.
    bool Create(const QString& folder, QString* error);
    // Removes the folder when it is empty (what it still holds stays, and the folder with it), then
    // the lock.
    void Release();

private:
    QString folder;
    std::unique_ptr<ExclusiveFileLock> lock;
};

// The work folders in `root` ("{GUID}" folders) whose processes have ended, and the configuration
// copies (".crf" files) that they still hold, by path. Copies are never deleted; the empty files
// a run leaves (its trigger files) and the program's scratch files (`scratchFileNames`) are, and so
// is a folder that is empty then, with its lock.
QStringList ConfigurationCopiesOfEndedRuns(const QString& root, const QStringList& scratchFileNames);
