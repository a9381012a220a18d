#pragma once

#include "app/MainFormContext.h"
#include "dispatch/RunDispatch.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "platform/logging/LogClient.h"
#include "platform/prompts/UserPrompts.h"
#include "platform/workfolder/WorkFolders.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QCloseEvent;
class QShowEvent;

class TAdvCommSettingsForm;
class TDlgEditorBaseForm;
class TfrmSelectModels;
struct Target;

namespace Ui {
class TMainForm;
}

// The main window and the host of the runs it starts: it builds each run's job from its controls and
// shows what the run reports. Each concern's members are defined in their own source file of app/.
class TMainForm : public QMainWindow, public RunHost {
    Q_OBJECT

public:
    explicit TMainForm(MainFormContext context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Start-up and shutdown (app/FrmMain.cpp) ----
    void FormCreate();
    // False when the close is refused (a run is busy).
    bool FormClose();
    void FormDestroy();
    // Creates the dialogs of a windowed start.
    void CreateDialogs();
    // Set when a command-line job has run: the process ends with this code.
    std::optional<int> JobExitCode() const { return ExitCode; }
    // The folder that holds the work folders (see WorkFolderRoot), made when missing.
    static QString GetTempFolder();
    void CreateWorkFolder();
    // Names the configuration copies that the work folders of ended processes still hold
    // (app/PreviousRuns.cpp).
    void NamePreviousRunCopies();
    // SIGINT, SIGTERM or SIGHUP: a run under way is cancelled as by "&Cancel"; a job then ends
    // as a cancelled one, the window closes as by "E&xit" (app/TerminationRequest.cpp).
    void TerminationRequested();
    bool TerminationPending() const { return TerminationRequest; }
    // Write one key of "Quillmark.ini"; a failed write is reported once in the results log, and
    // a failure while the window closes again in an error box. Nothing is written while a
    // command-line job holds the settings.
    void WriteSetting(const QString& section, const QString& key, const QString& value);
    void WriteSettingInt(const QString& section, const QString& key, int value);
    void WriteSettingBool(const QString& section, const QString& key, bool value);
    void WriteStatusComplete(int value) override;

    // ---- Results log and run status (app/ResultsLog.cpp) ----
    void AddLog(const QString& text) override;
    // Empties the results memo; the next line is its first.
    void ClearResultsLog() override;
    void WriteConsoleText(const QByteArray& text) override;
    void ReportError(const QString& text, const QString& detail) override;
    void AddErrorFlag(int bits) override;
    static QString ErrorFlagsText(int flags);
    void SetResultsCaption(int code) override;
    void PlayResultSound(bool ok) override;
    void SetBusy(bool busy) override;
    void ShowHint(const QString& hint);
    void redStatusChange();
    void ProgressBarChange(int percent);
    // Moves the progress bar, clamped to 0..100.
    void SetProgress(int percent) override;
    int Progress() const override;
    // An error box; in console mode its text goes to the console instead.
    void ShowErrorBox(const QString& text) override;

    // ---- The rest of what a run needs of the window (app/WindowRunHost.cpp) ----
    void SetProgressText(const QString& text) override;
    void SetRetryProgressText(const QString& text) override;
    void SetBeginEnabled(bool enabled) override;
    bool RunCancelled() const override;
    void ResetLastResult() override;
    void ProcessEvents() override;
    Sleeper& RunSleeper() override;
    IniFile& Settings() override;
    const Installation& RunInstallation() const override { return Install; }
    QString RunWorkFolder() override;
    void RunStarting() override;
    void RunEnded() override;
    bool RunInProgress() const override { return RunDepth > 0; }
    void ShowHourglass(bool shown) override;
    bool Busy() const override;
    LogClient& RunLogClient() override { return LoggingClient; }

    // ---- Run start and dispatch (app/RunDispatch.cpp; the work: dispatch/RunDispatch.cpp) ----
    void btnBeginClick();
    // The run's inputs as the window's controls and switches hold them now.
    UploadJob JobFromControls() const;
    void btnCancelClick();

    // ---- Family workflows, as the dispatch reaches them from the window ----
    virtual void UploadViaFtp(const UploadJob& job, const ChainedRuns& chained,
                              UploadOutcome& outcome);  // the work: network/UploadRun.cpp
    virtual void FlashViaAdapter(const UploadJob& job);  // the work: direct/AdapterFlash.cpp
    virtual void UploadRunFile(const UploadJob& job);    // the work: direct/RunFileUpload.cpp

    // ---- Command-line driver (app/CommandLine.cpp) ----
    bool RunCommandLine();
    static QString StripModelPrefix(const QString& text);

    // ---- Model selection and presentation (app/ModelPresentation.cpp) ----
    // The model box's value as a model id; -1 when it holds none.
    int SelectedModelId() const;
    void cbCorvaneTypeChange();
    void ShowModelInstructions(const QString& defaultExtension, const QString& filter, bool networkReminder,
                               bool adapterReminder, const QString& instructionsFile);
    void ShowCompletionSteps() override;
    // Puts the model's reminder back in place of the completion steps of the last run.
    void HideCompletionSteps();
    void edFlashFileChange();
    void edFlashFileButtonClick();
    void LoadModelFlashFile();
    void SaveModelFlashFile();
    void LoadModelIPAddress();
    void SaveModelIPAddress();
    void LoadModelFTPPort();
    void SaveModelFTPPort();
    void EnsureComboValue(QComboBox* box, bool useDefault);
    void edtIPAddressEnter();
    void edtIPAddressExit();
    void edtIPAddressChange();
    void edtFTPPortExit();
    // False (with an error box) when the value is rejected.
    bool edtUserNamePropertiesValidate();
    bool edtPasswordPropertiesValidate();
    // The FTP port editor's value; a blank editor counts as 21.
    int FtpPortValue() const;
    // The fixed settings of the editors and the reminder memo; run once when the window is built.
    void SetUpModelEditors();
    // The reminder panel above the instructions viewer (true) or below it.
    void PlaceReminder(bool aboveInstructions);
    // Appends the lines to the reminder memo and sizes memo and panel to show exactly them.
    void AddReminderLines(const QStringList& lines);
    // The per-model settings key: the prefix followed by the model box's text; empty without a model.
    QString ModelKey(const QString& prefix) const;

    // ---- Available models (app/AvailableModels.cpp) ----
    void dxbrbtnAvailableModelsClick();
    void BindModelCheckBoxes();
    void LoadModelChoices();
    void SaveModelChoices();
    void FillModelCombo();

    // ---- Serial ports and serial settings (app/SerialPorts.cpp, app/AdvancedCommSettings.cpp) ----
    void FillComPorts();
    void dxbrbtnRefreshPortsClick();
    void LoadSerialSettings();
    void dxbrbtnAdvancedCommunicationSettings1Click();

    // ---- Help, about box and exit (app/HelpMenu.cpp) ----
    void HelpAbout();
    void dxbrbtnExit1Click();

    // ---- Limits of the FTP client, copied into every job. Tests shorten them. ----
    int FtpIdleTimeoutMs = 60000;
    int FtpShortIdleTimeoutMs = 2000;
    // The run-file device's port, copied into every job. Tests point it at their own device.
    int RunFilePort = 10089;

    // ---- Verification (app/DeviceVerification.cpp) ----
    void btnVerifyClick();
    // The verification of the job's device, as "Verify" runs it.
    VerifyResult VerifyDevice(const UploadJob& job);
    // Limit of the connect, greeting and login of the client that reads "SysInfo.txt" (the FTP
    // client's default). Tests shorten it.
    int SysInfoConnectTimeoutMs = 30000;

    // ---- Protocol-map and logic builds (app/ToolBuilds.cpp; the work: network/ToolBuilds.cpp) ----
    bool LocateTabulon();
    bool LocateCLogicIDE();
    bool UpgradeProtocolMap(Target& target, float firmwareVersion);
    bool UpgradeCLogicFile(Target& target, float firmwareVersion);
    // The groups' check boxes and the source fields' folder buttons.
    void grpbxTabulonCheckBoxClick();
    void grpbxCLogicCheckBoxClick();
    void edtDatabaseFileButtonClick();
    void edtCLogicFileButtonClick();

    // ---- The window's parts ----
    std::unique_ptr<Ui::TMainForm> ui;
    MainFormContext Context;
    Installation Install;
    IniFile IniCtrlMain;
    LogClient LoggingClient;
    OpenFileRequest FileOpenDialog;

    // ---- Run state ----
    QString WorkFolder;
    bool UserVerify = false;
    bool EraseOnly = false;
    bool NoEraseWait = false;
    bool VerifyPassed = false;
    QByteArray TabulonPath;
    bool KeepLogFile = false;
    QStringList LogFileLines;
    int ErrorFlags = 0;
    bool ShowExtraDetails = false;
    bool ShowOptionDetails = false;
    bool ConsoleMode = false;
    int LastResult = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The family workflows as this window's entries above reach them.
    FamilyWorkflows familyWorkflows();
    // What the window does with a run's or a verification's refusal: a missing file empties the file
    // field, an invalid address puts the focus on it.
    void showRefusal(Refusal refused);
    // What "&Begin" shows of a run's result.
    void showRunResult(const RunResult& result);
    void connectControls();
    // Stops the controls' handlers before the window's parts go away.
    void disconnectControls();
    void runStartupStep(const char* step, const std::function<void()>& action);
    void loadPassword();
    void setUpToolGroups();
    void setUpLoggingClient();
    void saveWindowPlacement();
    void restoreWindowPlacement();
    void reportWriteFailure(IniFile& file, bool written);
    void showCloseSaveFailures(const std::map<QString, QString>& failures);
    void appendResultsLine(const QString& text);
    void endWithoutWindow();
    // The window closes once no run is under way, when a termination signal asked for it.
    void closeIfTerminationRequested();

    // Limits copied into every job.
    int EraseStallTimeoutMs = 10 * 60 * 1000;
    int RunFileReplyTimeoutMs = 30000;
    IniFile IniCtrlStatus;
    OpenFileRequest dlgOpenTBQ;
    OpenFileRequest dlgOpenCLogicFile;
    QByteArray CLogicIDEPath;
    std::array<QCheckBox*, 15> ModelCheckBoxes{};
    bool ModelCheckBoxesBound = false;
    // The dialogs of a windowed start, children of the window.
    TAdvCommSettingsForm* AdvCommSettingsForm = nullptr;
    TDlgEditorBaseForm* DlgEditorBaseForm = nullptr;
    TfrmSelectModels* frmSelectModels = nullptr;
    QByteArray DeviceWord;  // the selected model's word in the run's texts
    std::vector<QObject*> FocusFilters;
    bool ResultsLogEmpty = true;  // no line since the memo was last emptied (an empty line is a line)
    bool ConsoleDotsOpen = false;  // the console's last output is a row of progress dots
    std::optional<int> ExitCode;
    bool SettingsHeld = false;  // a command-line job stopped by an unknown model writes no settings
    int RunDepth = 0;
    bool PasswordLoaded = false;
    bool StoredEntryUnreadable = false;  // [Default] Entry is kept while the password field stays empty
    bool PlacementRestored = false;
    QStringList FailedSettingsWrites;
    // Settings files that failed during the close under way, with the first reason of each.
    std::optional<std::map<QString, QString>> CloseSaveFailures;
    QString WorkFolderMade;
    WorkFolderClaim WorkClaim;
    bool TerminationRequest = false;
};
