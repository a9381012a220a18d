#include "app/FrmMain.h"

#include "app/HourglassCursor.h"
#include "direct/AdapterFlash.h"
#include "direct/RunFileUpload.h"
#include "models/DeviceTypes.h"
#include "network/UploadRun.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QFileInfo>

#include <exception>

namespace {

// Counts the runs in progress, the program's own nested run included.
class RunScope {
public:
    explicit RunScope(int& depth) : runDepth(depth) { ++runDepth; }
    ~RunScope() { --runDepth; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    int& runDepth;
};

} // namespace

UploadJob TMainForm::JobFromControls() const
{
    UploadJob job;
    job.file = ui->edFlashFile->text();
    job.modelId = SelectedModelId();
    job.deviceWord = QString::fromLatin1(DeviceWord);
    job.address = ui->edtIPAddress->text();
    job.ftpPort = FtpPortValue();
    job.user = ui->edtUserName->text();
    job.password = ui->edtPassword->text();
    job.passiveMode = ui->cbxUsePassiveMode->isChecked();
    job.eraseOnly = EraseOnly;
    job.noEraseWait = NoEraseWait;
    job.consoleMode = ConsoleMode;
    job.upgradeMap = ui->grpbxTabulon->isChecked();
    job.mapSource = ui->edtDatabaseFile->text();
    job.upgradeLogic = ui->grpbxCLogic->isChecked();
    job.logicSource = ui->edtCLogicFile->text();
    job.ftpIdleTimeoutMs = FtpIdleTimeoutMs;
    job.ftpShortIdleTimeoutMs = FtpShortIdleTimeoutMs;
    job.eraseStallTimeoutMs = EraseStallTimeoutMs;
    job.sysInfoConnectTimeoutMs = SysInfoConnectTimeoutMs;
    job.runFilePort = RunFilePort;
    job.runFileReplyTimeoutMs = RunFileReplyTimeoutMs;
    job.showExtraDetails = ShowExtraDetails;
    job.showOptionDetails = ShowOptionDetails;
    return job;
}

void TMainForm::btnBeginClick(QObject* Sender)
{
    if (!fileReady(ui->edFlashFile->text())) {
        ui->edFlashFile->clear();
        return;
    }
    const UploadJob job = JobFromControls();
    // Nothing reaches the device: a job must not read as a successful flash.
    if (IsNetworkModel(job.modelId, false) && !deviceAddressReady(job.address, efFlashing))
        return;
    beginRun(Sender, job);
    closeIfTerminationRequested();
}

bool TMainForm::RunNestedJob(const UploadJob& job)
{
    LastUploadOk = false;
    if (!fileReady(job.file))
        return false;
    beginRun(this, job);
    return LastUploadOk;
}

bool TMainForm::fileReady(const QString& path)
{
    const QFileInfo file(path);
    if (!path.isEmpty() && file.exists() && file.isFile())
        return true;
    ShowErrorBox(QStringLiteral("File Does not exist. Please select\nan existing file and try again."));
    return false;
}

void TMainForm::beginRun(QObject* Sender, const UploadJob& job)
{
    RunScope run(RunDepth);
    for (QWidget* w : {static_cast<QWidget*>(ui->edRetryProgress), static_cast<QWidget*>(ui->edProgress),
                       static_cast<QWidget*>(ui->ProgressBar)}) {
        w->setEnabled(true);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        w->setPalette(palette);
    }
    HourglassCursor cursor;
    HideCompletionSteps();
    SetResultsCaption(rcResultsLog);
    WriteStatusComplete(0);
    SetProgress(0);
    ClearResultsLog();
    const int id = job.modelId;

    if (LoggingClient.Enabled()) {
        LoggingClient.AddSeparator();
        LoggingClient.Send(QStringLiteral("Begin ") + GetModelDisplayName(id) + QStringLiteral(" Upload"));
        LoggingClient.AddResetSeparator();
        LoggingClient.AddSeparator();
    }

    try {
        if (IsNetworkModel(id, false))
            UploadViaFtp(Sender, job);
        else if (IsAdapterModel(id))
            FlashViaAdapter(job);
        else if (id == ModelJ7)
            UploadRunFile(job);
    } catch (const std::exception& error) {
        endFailedRun(QString::fromUtf8(error.what()));
    } catch (...) {
        endFailedRun(QStringLiteral("an unknown error"));
    }

    if (LoggingClient.Enabled())
        LoggingClient.AddResetSeparator();
}

// A workflow left by an exception ends as a failed run, in the window and in a job.
void TMainForm::endFailedRun(const QString& reason)
{
    AddLog(QStringLiteral("Error: Due to: ") + reason);
    if (ui->btnCancel->isEnabled())
        SetBusy(false);
    SetResultsCaption(rcError);
    AddErrorFlag(efFlashing);
    PlayResultSound(false);
}

// The verification at the end of the run needs no sender here: it reads nothing from it.
void TMainForm::UploadViaFtp(QObject*, const UploadJob& job)
{
    LastUploadOk = false;
    UploadRun run(*this, job);
    LastUploadOk = run.Run();
}

void TMainForm::FlashViaAdapter(const UploadJob& job)
{
    ::FlashViaAdapter(*this, job);
}

void TMainForm::UploadRunFile(const UploadJob& job)
{
    ::UploadRunFile(*this, job);
}

void TMainForm::btnCancelClick()
{
    LastResult = ResultCancelled;
    AddLog(QStringLiteral("*** Process Cancelled"));
    AddLog(QStringLiteral("\tFirmware may not be properly loaded and device may not run"));
    AddLog(QStringLiteral("\tReload firmware again"));
    SetResultsCaption(rcCancelled);
}
