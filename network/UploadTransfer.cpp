#include "network/UploadRun.h"

#include "FrmMain.h"

void UploadRun::transfer()
{
    if (goingOn() && eraseMainImage() && !job.eraseOnly) {
        uploadMainImage();
        if (!cancelled())
            uploadConfigurationWithFirmware();
        if (goingOn())
            sendTriggers();
        if (goingOn())
            confirmOptionsAndReset();
    }
    disconnect();
}

QString UploadRun::description() const
{
    return QString::fromLocal8Bit(plan.Description);
}

// True when the run goes on to the upload (an erase-only run stops after the erase).
bool UploadRun::eraseMainImage()
{
    client.SetProgress(nullptr);
    form.AddLog(QStringLiteral("Checking for existing ") + description() + QStringLiteral(" binary"));
    RunOk = client.ChangeRemoteDir(plan.Kind == ikConfigRestore ? QStringLiteral("config") : QStringLiteral("bin"));
    if (!RunOk) {
        form.ReportError(QStringLiteral("Directory not found"), lastError());
        return false;
    }
    form.SetProgress(0);
    bool alreadyErased = false;
    if (!listed(erasedEntry)) {
        form.AddLog(QStringLiteral("Erasing existing ") + description() + QStringLiteral(" binary"));
        RunOk = client.DeleteRemoteFile(imageFile);
    } else {
        alreadyErased = true;
    }
    if (!RunOk) {
        form.ReportError(QStringLiteral("Unable to erase ") + description() + QStringLiteral(" binary"), lastError());
        return false;
    }
    const bool erased =
        EraseWait(client, alreadyErased, erasingPrefix, erasedEntry, job.noEraseWait, job.eraseOnly, job, form);
    if (job.eraseOnly)
        form.AddLog(QString());
    if (!erased) {
        form.ReportError(QStringLiteral("Unable to complete ") + description() + QStringLiteral(" binary erase"), lastError());
        RunOk = false;
        return false;
    }
    if (job.eraseOnly)
        form.AddLog(job.noEraseWait ? QStringLiteral("Erase Started") : QStringLiteral("Erase Successful"));
    return true;
}

void UploadRun::uploadMainImage()
{
    if (job.consoleMode)
        form.AddLog(QString());
    form.AddLog(QStringLiteral("Uploading ") + description() + QStringLiteral(" binary"));
    form.SetProgress(0);
    triggerStep = plan.TriggerCount > 0 ? 100 / plan.TriggerCount : 100;

    const QString source = ConfigConverted ? configUploadCopy() : job.file;
    RunOk = FtpUploadFile(client, progress, 100, imageFile, source, job, form);
    if (RunOk) {
        if (listed(acceptedEntry))
            form.AddLog(QStringLiteral("Valid ") + description() + QStringLiteral(" File Uploaded"));
        else
            RunOk = false;
    }
    if (!RunOk) {
        form.AddLog(QStringLiteral("*** ERROR: Invalid ") + description() + QStringLiteral(" File"));
        form.SetResultsCaption(rcError);
    }
    if (UpgradeMapBuilt && !cancelled())
        UpgradeMapBuilt = uploadCompanion(QStringLiteral("Protocol Map"), QStringLiteral("ProtocolMap"),
                                          QStringLiteral("Valid Upgraded Protocol Map Uploaded"),
                                          QStringLiteral("Warning: Protocol Map uploaded but not yet validated"));
    if (UpgradeLogicBuilt && !cancelled())
        UpgradeLogicBuilt = uploadCompanion(QStringLiteral("Corvane Logic"), QStringLiteral("LogicController"),
                                            QStringLiteral("Valid Upgraded Corvane Logic Uploaded"),
                                            QStringLiteral("Warning: Corvane Logic uploaded but not yet validated"));
}

bool UploadRun::uploadCompanion(const QString& what, const QString& base, const QString& validLine,
                                const QString& warningLine)
{
    form.AddLog(QStringLiteral("Uploading ") + what + QStringLiteral(" binary"));
    const QString remoteName = base + QStringLiteral(".bin");
    if (!FtpUploadFile(client, progress, 100, remoteName, workFile(remoteName), job, form))
        return false;
    const QString listing = client.GetTextDirListing();
    form.AddLog(listing.contains(base + QStringLiteral("_Valid")) ? validLine : warningLine);
    if (job.showExtraDetails) {
        form.AddLog(QStringLiteral("*** Results:"));
        form.AddLog(PrintableLines(listing));
    }
    return true;
}

void UploadRun::uploadConfigurationWithFirmware()
{
    if (form.RestoreConfigAfterInstall)
        form.PreserveConfig = false;
    if (!form.PreserveConfig)
        return;
    form.AddLog(QStringLiteral("Uploading Configuration Restore binary"));
    client.ChangeRemoteDir(QStringLiteral("../"));
    client.ChangeRemoteDir(QStringLiteral("config"));
    form.PreserveConfig =
        FtpUploadFile(client, progress, 100, ConfigUploadName + QStringLiteral(".crf"), configUploadCopy(), job, form);
    if (form.PreserveConfig) {
        // Counted as uploaded either way; an unconfirmed one is also saved beside the firmware.
        configurationConfirmed = listed(ConfigUploadName + QStringLiteral("_Valid"));
        if (configurationConfirmed)
            form.AddLog(QStringLiteral("Valid Upgraded Configuration File Uploaded"));
        plan.ExecuteBootLoad_CFG = true;
        configurationUploaded = true;
    } else {
        form.AddLog(QStringLiteral("*** ERROR: Invalid Upgraded Configuration File"));
        form.AddLog(QStringLiteral("***        Old Configuration may be lost"));
    }
    client.ChangeRemoteDir(QStringLiteral("../"));
    const bool inBin = client.ChangeRemoteDir(QStringLiteral("bin"));
    if (RunOk)
        RunOk = inBin;
}

void UploadRun::sendTriggers()
{
    if (plan.ExecuteBootLoad_AAC && !form.FirmwareV2) {
        plan.ExecuteBootLoad_AAC = false;
        --plan.TriggerCount;
    }
    if (plan.Kind == ikConfigRestore) {
        client.ChangeRemoteDir(QStringLiteral("../"));
        RunOk = client.ChangeRemoteDir(QStringLiteral("bin"));
    }
    if (plan.Kind == ikFirmware) {
        form.SetProgress(0);
        form.AddLog(QStringLiteral("Configuring Options"));
    }
    // The table's order is the order the bootloader expects; a trigger outside "bin" is sent from
    // its own folder and the run returns to "bin".
    for (const TriggerFile& trigger : TriggerFiles) {
        if (!goingOn())
            break;
        if (!(plan.*trigger.Flag))
            continue;
        const QString name = QLatin1String(trigger.NameFor(form.TargetIsG2));
        const QString folder = QLatin1String(trigger.Folder);
        if (folder != QLatin1String("bin")) {
            client.ChangeRemoteDir(QStringLiteral("../"));
            client.ChangeRemoteDir(folder);
        }
        RunOk = FtpSendTrigger(client, triggerStep, name, job, form);
        // A trigger send reads as done unless cancelled; the client still holds the device's refusal.
        const bool refused = !lastError().isEmpty();
        if (folder != QLatin1String("bin")) {
            client.ChangeRemoteDir(QStringLiteral("../"));
            const bool inBin = client.ChangeRemoteDir(QStringLiteral("bin"));
            if (RunOk)
                RunOk = inBin;
        }
        if (trigger.Flag == &C6000_Boot_Image::ExecuteBootLoad_CFG) {
            configurationTriggerRefused = refused;
            if (RunOk && configurationUploaded && configurationConfirmed && !refused)
                configurationDelivered = true;
        }
    }
}

void UploadRun::confirmOptionsAndReset()
{
    if (plan.SoftReset) {
        const QString listing = client.GetTextDirListing();
        const QString expected = QString::fromLatin1(ExpectedUpdateFlagsName(plan, form.LegacyConfigFirmware));
        if (job.showOptionDetails) {
            form.AddLog(QStringLiteral("*** Options: ") + expected);
            form.AddLog(QStringLiteral("*** Results:"));
            form.AddLog(PrintableLines(listing));
        }
        if (job.consoleMode)
            form.AddLog(QString());
        if (listing.contains(expected))
            form.AddLog(QStringLiteral("Valid ") + description() + QStringLiteral(" Options Set"));
        else
            form.AddLog(QStringLiteral("*** WARNING: Invalid ") + description() + QStringLiteral(" Options - May need to reflash"));
        if (!goingOn())
            return;
        form.SetProgress(0);
        const QString reset = QLatin1String(ResetTriggerName);
        FtpSendTrigger(client, 100, reset, job, form);
        form.AddLog(QStringLiteral("Corvane Resetting"));
    }
    form.SetProgress(100);
}

void UploadRun::disconnect()
{
    if (job.showExtraDetails)
        SaveSessionLog(client.SessionLog());
    client.Disconnect();
    form.AddLog(QStringLiteral("Disconnected"));
    if (cancelled()) {
        RunOk = false;
        form.SetResultsCaption(rcCancelled);
    }
    if (!RunOk)
        form.AddErrorFlag(efFlashing);
}
