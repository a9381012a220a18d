#pragma once

#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "support/Recorders.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

// Keeps the total asked for and sleeps a short real time of it, so that a simulated device moves on;
// then runs the hooks.
class RecordingSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override;
    long long totalMilliseconds = 0;
    int realMilliseconds = 0;  // the most a sleep lasts
    std::vector<int> requested;  // every length asked for, in order
    std::function<void()> deviceRestartCheck;  // a fixture's, whatever the test sets below
    std::function<void(int)> afterSleep;       // given the count of sleeps so far
};

// A host without a window for workflow tests: records what a run shows and answers what it asks.
class RecordingHost : public RunHost {
public:
    RecordingHost();

    void AddLog(const QString& text) override;
    void ClearResultsLog() override { log.clear(); }
    void ReportError(const QString& text, const QString& detail) override;
    void AddErrorFlag(int bits) override { errorFlags |= bits; }
    void SetResultsCaption(int code) override { captions.append(code); }
    void PlayResultSound(bool ok) override { sounds.push_back(ok); }
    void ShowErrorBox(const QString& text) override { errorBoxes.append(text); }
    void ShowCompletionSteps() override { ++completionSteps; }
    void WriteConsoleText(const QByteArray& text) override { console += text; }

    void SetProgress(int percent) override;
    int Progress() const override { return progress; }
    void SetProgressText(const QString& text) override { progressText = text; }
    void SetRetryProgressText(const QString& text) override { retryProgressText = text; }

    void SetBusy(bool busy) override { busyStates.push_back(busy); }
    void SetBeginEnabled(bool enabled) override { beginEnabled.push_back(enabled); }
    bool RunInProgress() const override { return runInProgress; }
    bool RunCancelled() const override { return cancelled; }
    void ResetLastResult() override { cancelled = false; }
    void ProcessEvents() override;
    Sleeper& RunSleeper() override { return sleeper; }

    IniFile& Settings() override { return settings; }
    const Installation& RunInstallation() const override { return installation; }
    void WriteSetting(const QString& section, const QString& key, const QString& value) override;
    QString RunWorkFolder() override { return workFolder.path() + QLatin1Char('/'); }
    void FileFieldChanged(const QString& path) override { fileField.append(path); }
    bool RunNestedJob(const UploadJob& job) override;
    // Records the version asked for and shows the device's information as the window does.
    bool VerifyAfterUpload(const UploadJob& job, const QString& expectedFirmware) override;

    QStringList log;
    std::function<void()> onLog;  // runs after each line, as the window's memo tells of a change
    std::vector<std::pair<QString, QString>> errors;  // text and detail
    int errorFlags = 0;
    QList<int> captions;
    std::vector<bool> sounds;
    QStringList errorBoxes;
    int completionSteps = 0;
    QByteArray console;
    int progress = 0;
    std::vector<int> progressValues;  // every value a run asked the bar for, before the clamp
    QList<int> progressChanges;  // every new value of the bar
    std::function<void(int)> onProgressChanged;
    QString progressText;
    QString retryProgressText;
    std::vector<bool> busyStates;
    std::vector<bool> beginEnabled;
    bool runInProgress = false;
    bool cancelled = false;
    int eventPumps = 0;
    // Runs at each event pump, as a press of "&Cancel" would.
    std::function<void()> onProcessEvents;
    RecordingSleeper sleeper;
    QTemporaryDir workFolder;
    QTemporaryDir installFolder;  // holds the settings file
    IniFile settings;
    Installation installation;
    QStringList fileField;
    std::vector<UploadJob> nestedJobs;
    bool nestedJobResult = true;
    QStringList verifiedVersions;
};
