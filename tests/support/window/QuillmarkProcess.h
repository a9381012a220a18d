#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TestInstallation;

// The outcome of one run of the real program.
struct ProcessResult {
    int exitCode = -1;
    bool finished = false;  // false when it had to be killed at the time limit
    QByteArray standardOutput;
    QByteArray standardError;
};

// Puts the built program (and its instruction documents) into the installation folder, so that
// it runs with that folder's settings, as an installed copy does.
void InstallProgram(const TestInstallation& installation);

// The state folder ($XDG_STATE_HOME) that the program runs with, inside the installation folder,
// and the folder of the program's work folders in it.
QString StateFolder(const TestInstallation& installation);
QString WorkFolderRootOf(const TestInstallation& installation);
// What that folder holds: the work folders and their locks, by name.
QStringList WorkFolderEntries(const TestInstallation& installation);

// Runs the installed program with these arguments from `workingFolder` (the installation folder
// when empty), without a display unless `variables` name one, and waits for it to end.
ProcessResult RunQuillmark(const TestInstallation& installation, const QStringList& arguments,
                           const QString& workingFolder = {}, int timeoutMs = 60000,
                           const QProcessEnvironment& variables = {});

// The installed program started as RunQuillmark starts it, for a test that acts on it while it
// runs (a signal, for one). With a launcher, that program runs with the launcher's arguments
// followed by the program's path and its arguments.
class QuillmarkProcess {
public:
    QuillmarkProcess(const TestInstallation& installation, const QStringList& arguments,
                     const QString& workingFolder = {}, const QProcessEnvironment& variables = {},
                     const QStringList& launcher = {});
    ~QuillmarkProcess();  // kills it when it still runs
    QuillmarkProcess(const QuillmarkProcess&) = delete;
    QuillmarkProcess& operator=(const QuillmarkProcess&) = delete;

    bool Started() const { return started; }
    qint64 Pid() const { return process.processId(); }
    // Waits until its standard output holds `text`; false when it ended or the time ran out first.
    bool WaitForOutput(const QByteArray& text, int timeoutMs);
    // Waits for it to end (killed at the time limit) and gives all it printed.
    ProcessResult Finish(int timeoutMs = 60000);

private:
    QProcess process;
    QByteArray output;
    bool started = false;
};
