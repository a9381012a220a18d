#include "support/QuillmarkProcess.h"

#include "support/TestInstallation.h"

#include <QFile>
#include <QProcess>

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

ProcessResult RunQuillmark(const TestInstallation& installation, const QStringList& arguments,
                           const QString& workingFolder, int timeoutMs, const QProcessEnvironment& variables)
{
    InstallProgram(installation);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");  // the program picks the headless platform itself
    environment.insert(variables);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder.isEmpty() ? installation.folder() : workingFolder);
    process.start(installation.path("quillmark"), arguments);
    ProcessResult result;
    if (!process.waitForStarted())
        return result;
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}
