/*
 * Runs one firmware flash through the USB debug adapter library. Run checks the part files and
 * loads the library from the installation folder. It then erases, connects, logs the adapter's
 * identity, downloads the parts, restarts and disconnects. The member `status` carries each step's
 * result: CheckStep logs it and advances the bar, and log() may overwrite it with ResultCancelled
 * when the host reports a cancel press. Steps after the connect run only while `status` is not
 * negative. Once connected, the disconnect always runs, and finish judges the outcome from the
 * status before and after it.
 */
#include "direct/AdapterFlash.h"

#include "direct/FirmwareParts.h"
#include "run/RunHost.h"
#include "platform/install/Installation.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

constexpr int ModelQx3 = 5;
constexpr int ModelKvrPlus = 6;
constexpr int Model4430 = 11;

}  // namespace

void FlashViaAdapter(RunHost& host, const UploadJob& job)
{
    AdapterFlash(host, job).Run();
}

AdapterFlash::AdapterFlash(RunHost& host, UploadJob job)
    : host(host), job(std::move(job))
{
}

void AdapterFlash::Run()
{
    // The protocol flag is 1 for the Qx3 and 4430 models, else 0; erase, connect and downloadHex
    // all take it.
    protocol = job.modelId == ModelQx3 || job.modelId == Model4430 ? 1 : 0;
    host.SetBusy(true);
    host.ResetLastResult();
    status = 0;
    host.SetProgress(0);
    if (!checkParts())
        return;
    // The library is loaded only after the parts are found. A load failure does not stop here:
    // every later call returns -1, and errorText gives the load error.
    library.emplace(host.RunInstallation().folder());

    // A connection left open is closed first; its status is overwritten by the erase, so a failed
    // disconnect here does not end the run.
    if (library->isConnected())
        status = library->disconnect();
    log(QStringLiteral("Erasing Old Firmware..."));
    status = library->erase(protocol);
    if (job.modelId == ModelKvrPlus)
        status = 0;  // this model's erase reports errors that are none
    CheckStep(status, 4, QStringLiteral("Unable to Erase Firmware"), QStringLiteral("Erased Firmware"));
    if (status >= 0) {
        status = library->connect(protocol);
        CheckStep(status, 1, QStringLiteral("Unable to Connect ") + job.deviceWord + QStringLiteral("..."),
                  QStringLiteral("Connecting to ") + job.deviceWord + QStringLiteral("..."));
    }
    // Failing the erase or the connect ends the run without the disconnect that follows later
    // steps.
    if (status < 0) {
        // Not connected: there is nothing to disconnect.
        endFailed();
        host.SetBusy(false);
        return;
    }

    identifyAdapter();
    downloadParts();
    if (status >= 0) {
        raiseProgress(5);
        status = library->restartTarget();
        CheckStep(status, 10, QStringLiteral("Unable to Restart ") + job.deviceWord,
                  job.deviceWord + QStringLiteral(" Restarted"));
    }
    // The disconnect overwrites `status`, so an earlier failure is kept here for finish to report
    // even when the disconnect succeeds.
    const bool failedBefore = status < 0;
    // The bar's increments add up to 130 (4 + 1 + 15 + 60 + 5 + 10 + 5 + 30); raiseProgress caps
    // it at 100.
    raiseProgress(5);
    status = library->disconnect();
    CheckStep(status, 30, QStringLiteral("Unable to Disconnect from ") + job.deviceWord,
              QStringLiteral("Disconnecting from ") + job.deviceWord + QStringLiteral("..."));
    finish(failedBefore);
    host.SetBusy(false);
}

bool AdapterFlash::checkParts()
{
    const FirmwareParts found = FindFirmwareParts(job.file);
    if (found.error.isEmpty()) {
        parts = found.paths;
        return true;
    }
    log(QStringLiteral("Error: ") + found.error);
    host.SetResultsCaption(rcError);
    endFailed();
    host.SetBusy(false);
    return false;
}

void AdapterFlash::identifyAdapter()
{
    QString serial;
    status = library->serialNumber(serial);
    CheckStep(status, 5, QStringLiteral("Unable to Get USB Device SN"), QStringLiteral("\tUSB Debug Adapter SN = ") + serial);
    if (status >= 0) {
        // The version is not a status, so the check is given the serial step's status: the step
        // passes whenever that one did, and the number is logged as it came.
        const int version = library->firmwareVersion();
        CheckStep(status, 5, QStringLiteral("Unable to get USB Adapter Firmware"),
                  QStringLiteral("\tUSB Debug Adapter Firmware Version = ") + QString::number(version));
    }
    if (status >= 0) {
        QString libraryVersion;
        status = library->usbLibraryVersion(libraryVersion);
        CheckStep(status, 5, QStringLiteral("Unable to get USB DLL Version"),
                  QStringLiteral("\tUSB DLL (USBHID.DLL) Version = ") + libraryVersion);
    }
}

void AdapterFlash::downloadParts()
{
    const int count = static_cast<int>(parts.size());
    // The loop stops at the first negative status, whether from a failed part or a cancel press
    // taken in by log().
    for (int i = 1; i <= count && status >= 0; ++i) {
        const QString& path = parts.at(i - 1);
        log(QStringLiteral("Uploading File ") + QString::number(i) + QStringLiteral(" of ") + QString::number(count)
            + QStringLiteral("... ") + QFileInfo(path).fileName());
        const bool cancelled = status == ResultCancelled;
        const int result = library->downloadHex(path, job.modelId == ModelQx3 ? 1 : 0, i, protocol);
        status = cancelled ? ResultCancelled : result;
        // The parts' share is 60, split by integer division. For example, 3 parts add 20 each and
        // 7 parts add 8 each (56). The count digit is at least 1, so count is never zero here.
        CheckStep(status, 60 / count, QStringLiteral("Unable to Upload file"), QStringLiteral("File Uploaded"));
    }
}

void AdapterFlash::finish(bool failedBefore)
{
    host.SetProgress(100);
    if (failedBefore || status < 0) {
        log(QStringLiteral("*** Unable to Flash ") + job.deviceWord);
        endFailed();
        return;
    }
    // An empty line sets the success message apart in the log.
    log(QString());
    log(QStringLiteral("Successfully Flashed ") + job.deviceWord);
    host.SetResultsCaption(rcDone);
    host.ShowCompletionSteps();
    host.PlayResultSound(true);
}

void AdapterFlash::endFailed()
{
    host.AddErrorFlag(efFlashing);
    host.PlayResultSound(false);
}

void AdapterFlash::CheckStep(int stepStatus, int increment, const QString& failText, const QString& okText)
{
    if (stepStatus >= 0) {
        raiseProgress(increment);
        log(okText);
        return;
    }
    log(failText);
    host.SetResultsCaption(rcError);
    // A cancel gets the reload advice instead of a library text.
    if (stepStatus == ResultCancelled) {
        log(QStringLiteral("*** Process Cancelled"));
        log(QStringLiteral("\tFirmware may not be properly loaded and device may not run"));
        log(QStringLiteral("\tReload firmware again"));
    } else {
        // When the failed call could not be made at all, errorText returns that reason instead of
        // asking the library.
        log(library->errorText(stepStatus));
    }
}

void AdapterFlash::log(const QString& text)
{
    host.AddLog(text);
    // Processing events here lets the window repaint and lets a press of Cancel reach the host
    // between steps.
    host.ProcessEvents();
    // Each press writes -99 into the run status, as a library call writes its own; taking the press
    // here lets the next press be seen as well.
    if (host.RunCancelled()) {
        // Clearing the host's result takes in this press, so a later press is seen again.
        host.ResetLastResult();
        status = ResultCancelled;
    }
}

void AdapterFlash::raiseProgress(int increment)
{
    // Capped because the increments of a full run add up to more than 100.
    host.SetProgress(std::min(host.Progress() + increment, 100));
}
