#include "network/UploadRun.h"

#include "network/FilePaths.h"
#include "network/ImageChecks.h"
#include "run/RunHost.h"
#include "network/SavedCopy.h"
#include "platform/files/DurableFile.h"
#include "platform/ini/IniFile.h"
#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

void UploadRun::complete()
{
    if (job.noEraseWait || job.eraseOnly) {
        // A pending restore never happens: the device restarts with default settings and its
        // configuration waits beside the firmware.
        saveIfUndelivered();
        if (resetWait.verificationFailed)
            host.PlayResultSound(false);
        return;
    }
    if (!RunOk) {
        host.PlayResultSound(false);
        saveIfUndelivered();
        return;
    }
    if (plan.SoftReset)
        waitForResetAndVerify();

    host.SetProgress(100);
    host.SetResultsCaption(resetWait.verificationFailed ? rcDoneVerifyFailed : rcDone);
    bool restoreFailed = false;
    // After "&Cancel" in the reset wait the verification still runs, but nothing more goes to the device.
    if (RunOk && plan.Kind == ikFirmware && configuration.RestoreConfigAfterInstall)
        restoreFailed = cancelled() || !restoreConfiguration();
    saveIfUndelivered();
    if (resetWait.verificationFailed && !cancelled())
        host.SetResultsCaption(rcDoneVerifyFailed);
    host.ShowCompletionSteps();
    host.PlayResultSound(!resetWait.verificationFailed && !restoreFailed);
}

void UploadRun::waitForResetAndVerify()
{
    host.AddLog(QString());
    host.AddLog(QStringLiteral("Waiting to verify version."));
    host.SetProgress(0);
    const int triggers = job.resetWaitCount > 0 ? job.resetWaitCount : plan.TriggerCount;
    const int seconds =
        host.Settings().ReadInteger(QStringLiteral("Default"), QStringLiteral("C6x00ResetTimeout"), triggers * 40) *
        resetWait.ResetWaitFactor;
    waitSeconds(seconds);

    // The device must run the image it was sent, not merely answer.
    const QString expected = plan.Kind == ikFirmware ? FormatVersion(image.NewFirmwareVersion) : QString();
    bool verified = chained.verify(job, expected);
    if (plan.Kind == ikFirmware && configuration.RestoreConfigAfterInstall) {
        RunOk = verified;
        if (!RunOk) {
            host.AddLog(QString());
            host.AddLog(QStringLiteral("Verification Failed - Trying Again"));
            verified = chained.verify(job, expected);
            RunOk = verified;
            if (!RunOk)
                saveBesideFirmware(configUploadCopy(), configuration.ConfigUploadName);
        }
    }
    resetWait.verificationFailed = !verified;
}

// One pass a second; the bar moves in equal steps; "&Cancel" ends the wait at the next pass.
void UploadRun::waitSeconds(int seconds)
{
    const double step = seconds > 0 ? 100.0 / seconds : 100.0;
    double percent = 0.0;
    for (int pass = 1;; ++pass) {
        host.RunSleeper().Sleep(1000);
        QCoreApplication::processEvents();
        const bool last = pass >= seconds;
        if (cancelled())
            return;
        percent += step;
        host.SetProgress(std::min(static_cast<int>(percent), 100));
        if (last)
            return;
    }
}

// The nested run that sends the converted configuration to the restarted device; true when it
// went up.
bool UploadRun::restoreConfiguration()
{
    if (!QFileInfo::exists(configUploadCopy())) {
        host.AddLog(QString());
        host.AddLog(QStringLiteral(
            "Warning: Old configuration cannot be uploaded and restored - Default values may be set instead"));
        host.AddLog(QString());
        return false;
    }
    host.AddLog(QStringLiteral("Upload Old Configuration"));
    const QString restoreCopy = workFile(configuration.ConfigUploadName + QStringLiteral("_Tmp.crf"));
    // The nested run clears the work folder's configuration files; this copy outlives it.
    QString error;
    if (!CopyFileDurably(configUploadCopy(), restoreCopy, &error, fileWriter)) {
        host.AddLog(QStringLiteral("Error: Due to: ") + error);
        host.AddErrorFlag(efFlashing);
        return false;
    }
    carried.keptCopyMade = CopyFileDurably(configUploadCopy(), keptConfigCopy(), &error, fileWriter);
    UploadJob restoreJob = job;
    restoreJob.file = restoreCopy;
    restoreJob.resetWaitCount = plan.TriggerCount + 1;
    host.SetProgress(0);
    const bool restored = chained.restore(restoreJob);
    if (restored)
        carried.delivered = true;
    return restored;
}

// A configuration that may not be on the device may be the only copy of its settings: keep it
// beside the firmware file.
void UploadRun::saveIfUndelivered()
{
    if (!configurationUndelivered() || carried.saved)
        return;
    saveBesideFirmware(undeliveredCopy(), carried.originalUnconverted ? configuration.ConfigCurrentName
                                                                      : configuration.ConfigUploadName);
}

void UploadRun::saveBesideFirmware(const QString& source, const QString& baseName)
{
    const QString stem =
        FolderPart(job.file) + baseName + QLatin1Char('_') + QString::number(VersionCode(image.NewFirmwareVersion));
    host.AddLog(QString());
    host.AddLog(QStringLiteral("*** VERIFICATION WARNING: Unabled to upload old configuration"));
    host.AddLog(QString());
    carried.saved = true;
    failVerification();
    if (!QFileInfo::exists(source)) {
        host.AddLog(QStringLiteral("Error: Old configuration file is unavailable"));
        return;
    }
    QString error;
    const QString savedPath = SaveCopyUnderFreeName(source, stem, &error, fileWriter);
    if (savedPath.isEmpty()) {
        host.AddLog(QStringLiteral("Error: Due to: ") + error);
        return;
    }
    host.AddLog(QStringLiteral("Please check IP Address and then manually attempt to upload configuration file at: "));
    host.AddLog(savedPath);
    carried.savedOk = true;
}

void UploadRun::failVerification()
{
    host.AddErrorFlag(efVerification);
    resetWait.verificationFailed = true;
}
