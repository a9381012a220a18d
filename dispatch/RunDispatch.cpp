#include "dispatch/RunDispatch.h"

#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"
#include "platform/logging/LogClient.h"
#include "run/DeviceAddress.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"

#include <QFileInfo>

#include <exception>

namespace {

const QString missingFileText = QStringLiteral("File Does not exist. Please select\nan existing file and try again.");
const QString invalidAddressText = QStringLiteral("Invalid IP Address\nPlease enter a valid address.");

// True when the path names an existing file; the error box otherwise.
bool fileReady(RunHost& host, const QString& path)
{
    const QFileInfo file(path);
    if (!path.isEmpty() && file.exists() && file.isFile())
        return true;
    host.ShowErrorBox(missingFileText);
    return false;
}

// An address that is incomplete, or 0.0.0.0, is refused before anything connects.
bool addressReady(RunHost& host, const QString& address, int errorFlag)
{
    if (IsDeviceAddress(address))
        return true;
    host.ShowErrorBox(invalidAddressText);
    host.AddErrorFlag(errorFlag);
    return false;
}

// A run from its start to its end, the program's own nested run included.
class RunScope {
public:
    explicit RunScope(RunHost& runHost) : host(runHost) { host.RunStarting(); }
    ~RunScope() { host.RunEnded(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunHost& host;
};

class Hourglass {
public:
    explicit Hourglass(RunHost& runHost) : host(runHost) { host.ShowHourglass(true); }
    ~Hourglass() { host.ShowHourglass(false); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    RunHost& host;
};

void openFrame(LogClient& runLog, const QString& title)
{
    if (!runLog.Enabled())
        return;
    runLog.AddSeparator();
    runLog.Send(title);
    runLog.AddResetSeparator();
    runLog.AddSeparator();
}

// A workflow left by an exception ends as a failed run, in the window and in a job.
void endFailedRun(RunHost& host, const QString& reason)
{
    host.AddLog(QStringLiteral("Error: Due to: ") + reason);
    if (host.Busy())
        host.SetBusy(false);
    host.SetResultsCaption(rcError);
    host.AddErrorFlag(efFlashing);
    host.PlayResultSound(false);
}

void runFamilyWorkflow(RunHost& host, const UploadJob& job, const FamilyWorkflows& workflows, RunResult& result)
{
    const int id = job.modelId;
    if (IsNetworkModel(id, false)) {
        const ChainedRuns chained{
            [&host, &workflows](const UploadJob& restoreJob) { return RunJob(host, restoreJob, workflows).upload.ok; },
            [&host, &workflows, &result](const UploadJob& checkedJob, const QString& expectedFirmware) {
                const VerifyResult verified = Verify(host, checkedJob, {false, expectedFirmware}, workflows);
                if (verified.refused != Refusal::None)
                    result.verificationRefused = verified.refused;
                return verified.passed;
            }};
        workflows.uploadViaFtp(host, job, chained, result.upload);
    } else if (IsAdapterModel(id)) {
        workflows.flashViaAdapter(host, job);
    } else if (id == ModelJ7) {
        workflows.uploadRunFile(host, job);
    }
}

} // namespace

RunResult RunJob(RunHost& host, const UploadJob& job, const FamilyWorkflows& workflows)
{
    if (!fileReady(host, job.file)) {
        RunResult result;
        result.refused = Refusal::MissingFile;
        return result;
    }
    return RunJobOnCheckedFile(host, job, workflows);
}

RunResult RunJobOnCheckedFile(RunHost& host, const UploadJob& job, const FamilyWorkflows& workflows)
{
    RunResult result;
    // Nothing reaches the device: a job must not read as a successful flash.
    if (IsNetworkModel(job.modelId, false) && !addressReady(host, job.address, efFlashing)) {
        result.refused = Refusal::InvalidAddress;
        return result;
    }

    const RunScope run(host);
    const Hourglass hourglass(host);
    host.SetResultsCaption(rcResultsLog);
    host.WriteStatusComplete(0);
    host.SetProgress(0);
    host.ClearResultsLog();
    LogClient& runLog = host.RunLogClient();
    openFrame(runLog, QStringLiteral("Begin ") + GetModelDisplayName(job.modelId) + QStringLiteral(" Upload"));

    try {
        runFamilyWorkflow(host, job, workflows, result);
    } catch (const std::exception& error) {
        endFailedRun(host, QString::fromUtf8(error.what()));
    } catch (...) {
        endFailedRun(host, QStringLiteral("an unknown error"));
    }

    if (runLog.Enabled())
        runLog.AddResetSeparator();
    return result;
}

VerifyResult Verify(RunHost& host, const UploadJob& job, const VerificationRequest& request,
                    const FamilyWorkflows& workflows)
{
    VerifyResult result;
    if (!fileReady(host, job.file)) {
        host.AddErrorFlag(efVerification);
        result.refused = Refusal::MissingFile;
        return result;
    }
    if (!IsNetworkModel(job.modelId, false)) {
        result.refused = RunJobOnCheckedFile(host, job, workflows).refused;
        return result;
    }
    if (!addressReady(host, job.address, efVerification)) {
        result.refused = Refusal::InvalidAddress;
        return result;
    }
    LogClient& runLog = host.RunLogClient();
    openFrame(runLog, QStringLiteral("Begin Verification"));
    {
        const Hourglass hourglass(host);
        host.SetBeginEnabled(false);
        result.passed = ShowDeviceInformation(job, request, host);
    }
    if (runLog.Enabled())
        runLog.AddSeparator();
    return result;
}
