#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A state folder ($XDG_STATE_HOME) of the test's own for as long as the object lives; the one set
// before comes back afterwards.
class ScopedStateFolder {
public:
    ScopedStateFolder() : previous(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(folder.path()));
    }
    ~ScopedStateFolder() { qputenv("XDG_STATE_HOME", previous); }
    ScopedStateFolder(const ScopedStateFolder&) = delete;
    ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

    QString path() const { return folder.path(); }

private:
    QByteArray previous;
    QTemporaryDir folder;
};
