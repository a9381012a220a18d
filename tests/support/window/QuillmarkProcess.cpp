#include "support/window/QuillmarkProcess.h"

#include "support/window/TestInstallation.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

void InstallProgram(const TestInstallation& installation)
{
    const QString target = installation.path("quillmark");
    if (QFile::exists(target))
        return;
    const QString built = QStringLiteral(QUILLMARK_BIN_DIR "/quillmark");
    // A hard link or a copy: the program finds its installation through its own resolved path.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(built, target));
    }
    installation.installDocuments();
}

QString StateFolder(const TestInstallation& installation)
{
    return installation.path("state");
}

QString WorkFolderRootOf(const TestInstallation& installation)
{
    return StateFolder(installation) + "/Quillmark/work/";
}

QStringList WorkFolderEntries(const TestInstallation& installation)
{
    return QDir(WorkFolderRootOf(installation)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QuillmarkProcess::QuillmarkProcess(const TestInstallation& installation, const QStringList& arguments,
                                   const QString& workingFolder, const QProcessEnvironment& variables,
                                   const QStringList& launcher)
{
    InstallProgram(installation);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");  // the program picks the headless platform itself
    // The program's work folders go to the installation's own state folder.
    environment.insert("XDG_STATE_HOME", StateFolder(installation));
    environment.insert(variables);

    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder.isEmpty() ? installation.folder() : workingFolder);
    const QString program = installation.path("quillmark");
    if (launcher.isEmpty())
        process.start(program, arguments);
    else
        process.start(launcher.first(), launcher.mid(1) + QStringList{program} + arguments);
    started = process.waitForStarted();
    if (started)
        process.closeWriteChannel();
}

QuillmarkProcess::~QuillmarkProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

bool QuillmarkProcess::WaitForOutput(const QByteArray& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        output += process.readAllStandardOutput();
        if (output.contains(text))
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 100)));
    }
}

ProcessResult QuillmarkProcess::Finish(int timeoutMs)
{
    ProcessResult result;
    if (!started)
        return result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.standardOutput = output + process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

ProcessResult RunQuillmark(const TestInstallation& installation, const QStringList& arguments,
                           const QString& workingFolder, int timeoutMs, const QProcessEnvironment& variables)
{
    QuillmarkProcess running(installation, arguments, workingFolder, variables);
    return running.Finish(timeoutMs);
}
