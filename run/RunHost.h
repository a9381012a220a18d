#pragma once

#include "run/RunOutcome.h"

#include <QByteArray>
#include <QString>

class IniFile;
class Installation;
class LogClient;
class Sleeper;

// What a run needs of the window that started it: everything it shows goes out here, and the few
// things it reads back (cancel state, progress, settings) come in here. The main window implements
// it; tests use a recording host.
class RunHost {
public:
    virtual ~RunHost() = default;

    // ---- Report: the results log, the outcome and the boxes ----
    virtual void AddLog(const QString& text) = 0;
    virtual void ClearResultsLog() = 0;
    // The error in the results log (and the error box of a windowed run), with its detail.
    virtual void ReportError(const QString& text, const QString& detail) = 0;
    virtual void AddErrorFlag(int bits) = 0;
    virtual void SetResultsCaption(int code) = 0;
    virtual void PlayResultSound(bool ok) = 0;
    // An error box; in console mode its text goes to the console instead.
    virtual void ShowErrorBox(const QString& text) = 0;
    // The instructions that follow a finished run.
    virtual void ShowCompletionSteps() = 0;
    // Text for the console of a command-line run, as it is.
    virtual void WriteConsoleText(const QByteArray& text) = 0;

    // ---- Progress ----
    virtual void SetProgress(int percent) = 0;  // clamped to 0..100
    virtual int Progress() const = 0;
    // The two boxes beside the progress bar: what goes on, and its count or outcome.
    virtual void SetProgressText(const QString& text) = 0;
    virtual void SetRetryProgressText(const QString& text) = 0;

    // ---- Control: runs, busy and cancel state ----
    // A run begins (the program's own nested run too) and ends: the window counts the runs in
    // progress and readies its view for the run (progress boxes, completion steps put away).
    virtual void RunStarting() = 0;
    virtual void RunEnded() = 0;
    virtual bool RunInProgress() const = 0;
    // The hourglass while a run or a verification reads the device; calls nest.
    virtual void ShowHourglass(bool shown) = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual bool Busy() const = 0;
    // Whether "&Begin" may be pressed: a verification turns it off while it reads the device.
    virtual void SetBeginEnabled(bool enabled) = 0;
    // "&Cancel" was pressed since the last reset.
    virtual bool RunCancelled() const = 0;
    virtual void ResetLastResult() = 0;
    // Handles the window's pending events, a press of "&Cancel" among them.
    virtual void ProcessEvents() = 0;
    virtual Sleeper& RunSleeper() = 0;

    // ---- Environment: settings, files and the run log ----
    virtual IniFile& Settings() = 0;
    virtual const Installation& RunInstallation() const = 0;
    // The run's work folder, made at its first use; ends with "/".
    virtual QString RunWorkFolder() = 0;
    // [Status] Complete of "Status.ini".
    virtual void WriteStatusComplete(int value) = 0;
    // The log kept beside the results window, which frames each run and verification.
    virtual LogClient& RunLogClient() = 0;
};
