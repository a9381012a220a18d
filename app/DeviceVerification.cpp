#include "app/FrmMain.h"

#include "app/HourglassCursor.h"
#include "app/IpAddressEditor.h"
#include "network/Verification.h"
#include "ui_FrmMain.h"

void TMainForm::btnVerifyClick()
{
    VerifyDevice(JobFromControls());
}

void TMainForm::VerifyDevice(const UploadJob& job)
{
    VerifyPassed = false;
    if (!fileReady(job.file)) {
        ui->edFlashFile->clear();
        AddErrorFlag(efVerification);
        return;
    }
    if (!IsNetworkModel(job.modelId, false)) {
        btnBeginClick(ui->btnVerify);
        return;
    }
    if (!deviceAddressReady(job.address, efVerification))
        return;
    if (LoggingClient.Enabled()) {
        LoggingClient.AddSeparator();
        LoggingClient.Send(QStringLiteral("Begin Verification"));
        LoggingClient.AddResetSeparator();
        LoggingClient.AddSeparator();
    }
    {
        const HourglassCursor cursor;
        ui->btnBegin->setEnabled(false);
        VerifyPassed = ShowDeviceInformation(job, {UserVerify, ExpectedFirmwareVersion}, *this);
    }
    if (LoggingClient.Enabled())
        LoggingClient.AddSeparator();
}

// An address that is incomplete, or 0.0.0.0, is refused before anything connects.
bool TMainForm::deviceAddressReady(const QString& address, int errorFlag)
{
    if (IsDeviceAddress(address))
        return true;
    ShowErrorBox(QStringLiteral("Invalid IP Address\nPlease enter a valid address."));
    ui->edtIPAddress->setFocus();
    AddErrorFlag(errorFlag);
    return false;
}

bool TMainForm::VerifyAfterUpload(const UploadJob& job, const QString& expectedFirmware)
{
    // The expected version holds for this verification only, also when it ends in an exception.
    struct ExpectedVersion {
        QString& version;
        ~ExpectedVersion() { version.clear(); }
    } expected{ExpectedFirmwareVersion};
    ExpectedFirmwareVersion = expectedFirmware;
    UserVerify = false;
    VerifyDevice(job);
    UserVerify = true;
    return VerifyPassed;
}
