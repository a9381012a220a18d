#include "app/FrmMain.h"

#include "direct/AdapterFlash.h"
#include "direct/RunFileUpload.h"
#include "network/UploadRun.h"
#include "ui_FrmMain.h"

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

void TMainForm::btnBeginClick()
{
    showRunResult(RunJob(*this, JobFromControls(), familyWorkflows()));
}

void TMainForm::showRunResult(const RunResult& result)
{
    showRefusal(result.refused);
    // A converted archive: the field names the configuration file that went up in its place.
    if (!result.upload.convertedFile.isEmpty())
        ui->edFlashFile->setText(result.upload.convertedFile);
    // The verification after the reset found the file gone: the field is emptied as "&Verify" does.
    showRefusal(result.verificationRefused);
    closeIfTerminationRequested();
}

void TMainForm::showRefusal(Refusal refused)
{
    if (refused == Refusal::MissingFile)
        ui->edFlashFile->clear();
    else if (refused == Refusal::InvalidAddress)
        ui->edtIPAddress->setFocus();
}

FamilyWorkflows TMainForm::familyWorkflows()
{
    FamilyWorkflows workflows;
    workflows.uploadViaFtp = [this](RunHost&, const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome) {
        UploadViaFtp(job, chained, outcome);
    };
    workflows.flashViaAdapter = [this](RunHost&, const UploadJob& job) { FlashViaAdapter(job); };
    workflows.uploadRunFile = [this](RunHost&, const UploadJob& job) { UploadRunFile(job); };
    return workflows;
}

void TMainForm::UploadViaFtp(const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome)
{
    ::UploadViaFtp(*this, job, chained, outcome);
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
