#include "network/UploadRun.h"

#include "network/DeviceIdentification.h"
#include "network/FtpSession.h"
#include "run/RunHost.h"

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
    host.AddLog(QStringLiteral("Checking for existing ") + description() + QStringLiteral(" binary"));
    RunOk = client.ChangeRemoteDir(plan.Kind == ikConfigRestore ? QStringLiteral("config") : QStringLiteral("bin"));
    if (!RunOk) {
        host.ReportError(QStringLiteral("Directory not found"), lastError());
        return false;
    }
    host.SetProgress(0);
    bool alreadyErased = false;
    if (!listed(image.erasedEntry)) {
        host.AddLog(QStringLiteral("Erasing existing ") + description() + QStringLiteral(" binary"));
        RunOk = client.DeleteRemoteFile(image.remoteFile);
    } else {
        alreadyErased = true;
    }
    if (!RunOk) {
        host.ReportError(QStringLiteral("Unable to erase ") + description() + QStringLiteral(" binary"), lastError());
        return false;
    }
    const bool erased =
        EraseWait(client, alreadyErased, image.erasingPrefix, image.erasedEntry, job.noEraseWait, job.eraseOnly, job,
                  host);
    if (job.eraseOnly)
        host.AddLog(QString());
    if (!erased) {
        host.ReportError(QStringLiteral("Unable to complete ") + description() + QStringLiteral(" binary erase"),
                         lastError());
        RunOk = false;
        return false;
    }
    if (job.eraseOnly)
        host.AddLog(job.noEraseWait ? QStringLiteral("Erase Started") : QStringLiteral("Erase Successful"));
    return true;
}

void UploadRun::uploadMainImage()
{
    if (job.consoleMode)
        host.AddLog(QString());
    host.AddLog(QStringLiteral("Uploading ") + description() + QStringLiteral(" binary"));
    host.SetProgress(0);
    triggerStep = plan.TriggerCount > 0 ? 100 / plan.TriggerCount : 100;

    const QString source = configuration.ConfigConverted ? configUploadCopy() : job.file;
    RunOk = FtpUploadFile(client, progress, 100, image.remoteFile, source, job, host);
    if (RunOk) {
        if (listed(image.acceptedEntry))
            host.AddLog(QStringLiteral("Valid ") + description() + QStringLiteral(" File Uploaded"));
        else
            RunOk = false;
    }
    if (!RunOk) {
        host.AddLog(QStringLiteral("*** ERROR: Invalid ") + description() + QStringLiteral(" File"));
        host.SetResultsCaption(rcError);
    }
    if (companions.UpgradeMapBuilt && !cancelled())
        companions.UpgradeMapBuilt =
            uploadCompanion(QStringLiteral("Protocol Map"), QStringLiteral("ProtocolMap"),
                            QStringLiteral("Valid Upgraded Protocol Map Uploaded"),
                            QStringLiteral("Warning: Protocol Map uploaded but not yet validated"));
    if (companions.UpgradeLogicBuilt && !cancelled())
        companions.UpgradeLogicBuilt =
            uploadCompanion(QStringLiteral("Corvane Logic"), QStringLiteral("LogicController"),
                            QStringLiteral("Valid Upgraded Corvane Logic Uploaded"),
                            QStringLiteral("Warning: Corvane Logic uploaded but not yet validated"));
}

bool UploadRun::uploadCompanion(const QString& what, const QString& base, const QString& validLine,
                                const QString& warningLine)
{
    host.AddLog(QStringLiteral("Uploading ") + what + QStringLiteral(" binary"));
    const QString remoteName = base + QStringLiteral(".bin");
    if (!FtpUploadFile(client, progress, 100, remoteName, workFile(remoteName), job, host))
        return false;
    const QString listing = client.GetTextDirListing();
    host.AddLog(listing.contains(base + QStringLiteral("_Valid")) ? validLine : warningLine);
    if (job.showExtraDetails) {
        host.AddLog(QStringLiteral("*** Results:"));
        host.AddLog(PrintableLines(listing));
    }
    return true;
}

void UploadRun::uploadConfigurationWithFirmware()
{
    if (configuration.RestoreConfigAfterInstall)
        configuration.PreserveConfig = false;
    if (!configuration.PreserveConfig)
        return;
    host.AddLog(QStringLiteral("Uploading Configuration Restore binary"));
    client.ChangeRemoteDir(QStringLiteral("../"));
    client.ChangeRemoteDir(QStringLiteral("config"));
    configuration.PreserveConfig =
        FtpUploadFile(client, progress, 100, configuration.ConfigUploadName + QStringLiteral(".crf"),
                      configUploadCopy(), job, host);
    if (configuration.PreserveConfig) {
        // Counted as uploaded either way; an unconfirmed one is also saved beside the firmware.
        carried.confirmed = listed(configuration.ConfigUploadName + QStringLiteral("_Valid"));
        if (carried.confirmed)
            host.AddLog(QStringLiteral("Valid Upgraded Configuration File Uploaded"));
        plan.ExecuteBootLoad_CFG = true;
        carried.uploaded = true;
    } else {
        host.AddLog(QStringLiteral("*** ERROR: Invalid Upgraded Configuration File"));
        host.AddLog(QStringLiteral("***        Old Configuration may be lost"));
    }
    client.ChangeRemoteDir(QStringLiteral("../"));
    const bool inBin = client.ChangeRemoteDir(QStringLiteral("bin"));
    if (RunOk)
        RunOk = inBin;
}

void UploadRun::sendTriggers()
{
    if (plan.ExecuteBootLoad_AAC && !image.FirmwareV2) {
        plan.ExecuteBootLoad_AAC = false;
        --plan.TriggerCount;
    }
    if (plan.Kind == ikConfigRestore) {
        client.ChangeRemoteDir(QStringLiteral("../"));
        RunOk = client.ChangeRemoteDir(QStringLiteral("bin"));
    }
    if (plan.Kind == ikFirmware) {
        host.SetProgress(0);
        host.AddLog(QStringLiteral("Configuring Options"));
    }
    // The table's order is the order the bootloader expects; a trigger outside "bin" is sent from
    // its own folder and the run returns to "bin".
    for (const TriggerFile& trigger : TriggerFiles) {
        if (!goingOn())
            break;
        if (!(plan.*trigger.Flag))
            continue;
        const QString name = QLatin1String(trigger.NameFor(device.TargetIsG2));
        const QString folder = QLatin1String(trigger.Folder);
        if (folder != QLatin1String("bin")) {
            client.ChangeRemoteDir(QStringLiteral("../"));
            client.ChangeRemoteDir(folder);
        }
        RunOk = FtpSendTrigger(client, triggerStep, name, job, host);
        // A trigger send reads as done unless cancelled; the client still holds the device's refusal.
        const bool refused = !lastError().isEmpty();
        if (folder != QLatin1String("bin")) {
            client.ChangeRemoteDir(QStringLiteral("../"));
            const bool inBin = client.ChangeRemoteDir(QStringLiteral("bin"));
            if (RunOk)
                RunOk = inBin;
        }
        if (trigger.Flag == &C6000_Boot_Image::ExecuteBootLoad_CFG) {
            carried.triggerRefused = refused;
            if (RunOk && carried.uploaded && carried.confirmed && !refused)
                carried.delivered = true;
        }
    }
}

void UploadRun::confirmOptionsAndReset()
{
    if (plan.SoftReset) {
        const QString listing = client.GetTextDirListing();
        const QString expected = QString::fromLatin1(ExpectedUpdateFlagsName(plan, configuration.LegacyConfigFirmware));
        if (job.showOptionDetails) {
            host.AddLog(QStringLiteral("*** Options: ") + expected);
            host.AddLog(QStringLiteral("*** Results:"));
            host.AddLog(PrintableLines(listing));
        }
        if (job.consoleMode)
            host.AddLog(QString());
        if (listing.contains(expected))
            host.AddLog(QStringLiteral("Valid ") + description() + QStringLiteral(" Options Set"));
        else
            host.AddLog(QStringLiteral("*** WARNING: Invalid ") + description() +
                        QStringLiteral(" Options - May need to reflash"));
        if (!goingOn())
            return;
        host.SetProgress(0);
        const QString reset = QLatin1String(ResetTriggerName);
        FtpSendTrigger(client, 100, reset, job, host);
        host.AddLog(QStringLiteral("Corvane Resetting"));
    }
    host.SetProgress(100);
}

void UploadRun::disconnect()
{
    if (job.showExtraDetails)
        SaveSessionLog(client.SessionLog());
    client.Disconnect();
    host.AddLog(QStringLiteral("Disconnected"));
    if (cancelled()) {
        RunOk = false;
        host.SetResultsCaption(rcCancelled);
    }
    if (!RunOk)
        host.AddErrorFlag(efFlashing);
}
