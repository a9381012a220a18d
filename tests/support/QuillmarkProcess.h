#pragma once

#include <QByteArray>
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

// Runs the installed program with these arguments from `workingFolder` (the installation folder
// when empty), without a display unless `variables` name one, and waits for it to end.
ProcessResult RunQuillmark(const TestInstallation& installation, const QStringList& arguments,
                           const QString& workingFolder = {}, int timeoutMs = 60000,
                           const QProcessEnvironment& variables = {});
