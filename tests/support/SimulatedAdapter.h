#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The simulated USB debug adapter library put into an installation folder, with its script and
// journal. While it lives, this process's environment names them, so that the library loaded here
// answers from the script; `environment()` gives the same to a child process.
class SimulatedAdapter {
public:
    // Copies the library into `installationFolder`: the whole one, or the one without its restart.
    explicit SimulatedAdapter(const QString& installationFolder, bool withRestart = true);
    ~SimulatedAdapter();
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    // Replaces the script: rules such as "adapter_erase -3" or "adapter_download_hex@2 -7".
    void script(const QStringList& rules) const;
    // Every call so far, one line each, for example `adapter_erase("", 1, 0)`.
    QStringList journal() const;
    // The function names of the calls so far.
    QStringList calls() const;
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir;
    QString scriptPath;
    QString journalPath;
};
