#pragma once

#include "platform/files/FileWriter.h"

#include <QByteArray>
#include <QString>

// A file that takes its name only once it holds every byte written to it: the bytes go to a
// temporary file in the target's folder, which is synced to the disk and measured before it is
// renamed. A full disk or a failed sync never leaves a short or empty file under the target's
// name, and a crash leaves at most a hidden temporary file. (QSaveFile is not enough here: it
// renames a file whose buffered bytes could not be written, and it ignores a failed sync.)
//
// One object makes one file: Open once, Write, then Commit (or CommitNew, which may be tried again
// while NameTaken()). A call out of that order is refused, false with the reason in ErrorString():
// a second Open (an object is never started again: make a new one), a Write or commit before Open,
// a Write once a commit was tried, any call after a commit or Cancel, and any call after a failure
// (ErrorString() keeps the failure's reason). A refusal fails an object that is not yet committed,
// so no later call commits it; its temporary file goes at Cancel or when the object ends.
class DurableFile {
public:
    explicit DurableFile(const QString& target, const FileWriter& writer = SystemFileWriter());
    ~DurableFile();  // an uncommitted temporary file is removed
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Creates the temporary file; the permissions of an existing target carry over.
    bool Open();
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
    // Finishes the file and puts it in place of the target.
    bool Commit();
    // Finishes the file and gives it the name `path`, in the target's folder, unless a file has
    // that name: then the result is false with NameTaken(), and another name may be tried.
    bool CommitNew(const QString& path);
    bool NameTaken() const { return nameTaken; }
    // Drops the temporary file; every later call is refused.
    void Cancel();

    QString ErrorString() const { return error; }
    qint64 BytesWritten() const { return written; }

private:
    enum class State {
        Unopened,
        Open,       // takes writes
        Finished,   // synced and closed, waits for its name
        Committed,  // has its name
        Cancelled,
        Failed,
    };

    bool finish();
    bool fail(const QString& what, int errorNumber);
    bool refuse(const QString& what);
    void closeFile();

    QString targetPath;
    QString temporaryPath;
    const FileWriter& writer;
    int fd = -1;
    qint64 written = 0;
    State state = State::Unopened;
    bool nameTaken = false;
    QString error;
};

// Writes the whole content of the file `source` into `copy` (opened), and checks that every byte
// of it went in. False with the reason in *error.
bool WriteFileInto(DurableFile& copy, const QString& source, QString* error);

// Copies `source` over `target` in one step: `target` is then either as it was or a copy of every
// byte of `source`. False with the reason in *error.
bool CopyFileDurably(const QString& source, const QString& target, QString* error,
                     const FileWriter& writer = SystemFileWriter());
