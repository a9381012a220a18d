#pragma once

#include "network/UploadRun.h"
#include "platform/logging/LogClient.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "support/RecordingSleeper.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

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

    void RunStarting() override
    {
        ++runDepth;
        ++runsStarted;
    }
    void RunEnded() override { --runDepth; }
    bool RunInProgress() const override { return runInProgress || runDepth > 0; }
    void ShowHourglass(bool shown) override { hourglassDepth += shown ? 1 : -1; }
    void SetBusy(bool busy) override
    {
        busyStates.push_back(busy);
        isBusy = busy;
    }
    bool Busy() const override { return isBusy; }
    void SetBeginEnabled(bool enabled) override { beginEnabled.push_back(enabled); }
    bool RunCancelled() const override { return cancelled; }
    void ResetLastResult() override { cancelled = false; }
    void ProcessEvents() override;
    Sleeper& RunSleeper() override { return sleeper; }

    IniFile& Settings() override { return settings; }
    const Installation& RunInstallation() const override { return installation; }
    QString RunWorkFolder() override { return workFolder.path() + QLatin1Char('/'); }
    void WriteStatusComplete(int value) override { statusCompletes.push_back(value); }
    LogClient& RunLogClient() override { return runLog; }

    // The runs an upload run chains for a test of the run alone: the nested restore run is recorded
    // and answers nestedJobResult; the verification records the version asked for and shows the
    // device's information as the dispatch does.
    ChainedRuns Chained();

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
    bool runInProgress = false;  // a run the test says is under way
    int runDepth = 0;
    int runsStarted = 0;
    int hourglassDepth = 0;
    bool isBusy = false;
    std::vector<int> statusCompletes;
    LogClient runLog;
    bool cancelled = false;
    int eventPumps = 0;
    // Runs at each event pump, as a press of "&Cancel" would.
    std::function<void()> onProcessEvents;
    RecordingSleeper sleeper;
    QTemporaryDir workFolder;
    QTemporaryDir installFolder;  // holds the settings file
    IniFile settings;
    Installation installation;
    std::vector<UploadJob> nestedJobs;
    bool nestedJobResult = true;
    QStringList verifiedVersions;
};
