#include "network/UploadRun.h"

#include "models/DeviceTypes.h"
#include "run/RunHost.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QFile>

#include <exception>

namespace {

// Runs the run's clean-up on every way out, exceptions included, unless dismissed.
class CleanUpGuard {
public:
    explicit CleanUpGuard(std::function<void()> cleanUp) : action(std::move(cleanUp)) {}
    ~CleanUpGuard()
    {
        if (!action)
            return;
        try {
            action();
        } catch (...) {
            // The exception that is leaving the run matters more than one from its clean-up.
        }
    }
    CleanUpGuard(const CleanUpGuard&) = delete;
    CleanUpGuard& operator=(const CleanUpGuard&) = delete;
    void dismiss() { action = nullptr; }

private:
    std::function<void()> action;
};

} // namespace

UploadRun::UploadRun(RunHost& runHost, UploadJob runJob, ChainedRuns chainedRuns, const FileWriter& writer)
    : host(runHost),
      job(std::move(runJob)),
      chained(std::move(chainedRuns)),
      fileWriter(writer),
      progress(runHost, job),
      registers(runHost.RunInstallation().folder())
{
}

bool UploadRun::Run()
{
    setUp();
    host.SetBusy(true);
    CleanUpGuard guard([this] { cleanUp(); });
    // An archive that cannot be converted ends the run at once, idle, without the clean-up.
    if (image.extension == QLatin1String(".CDF") && !convertArchiveToConfiguration()) {
        guard.dismiss();
        host.SetBusy(false);
        // Nothing went to the device: the job must not read as a successful flash.
        host.AddErrorFlag(efFlashing);
        return false;
    }
    choosePlan();
    identifyAndCheck();
    if (!RunOk || cancelled()) {
        host.AddErrorFlag(efFlashing);
        return false;
    }
    connect();
    if (!RunOk)
        return false;
    nameRemoteFiles();
    eraseCompanions();
    if (!cancelled()) {
        if (configuration.PreserveConfig)
            preserveDeviceConfiguration();
        else if (plan.Kind == ikConfigRestore)
            convertChosenConfiguration();
    }
    transfer();
    complete();
    return RunOk && !carried.triggerRefused;
}

QString UploadRun::workFile(const QString& name) const
{
    return host.RunWorkFolder() + name;
}

bool UploadRun::listed(const QString& entry)
{
    return client.GetTextDirListing().contains(entry);
}

bool UploadRun::configurationUndelivered() const
{
    return ((carried.converted && !carried.delivered) || carried.originalUnconverted) && !job.eraseOnly;
}

QString UploadRun::undeliveredCopy() const
{
    if (carried.originalUnconverted)
        return configCurrentCopy();
    return carried.keptCopyMade ? keptConfigCopy() : configUploadCopy();
}

bool UploadRun::cancelled() const
{
    return host.RunCancelled();
}

bool UploadRun::goingOn()
{
    if (cancelled())
        RunOk = false;
    return RunOk;
}

void UploadRun::cleanUp()
{
    host.SetBusy(false);
    host.SetProgress(100);
    if (client.IsConnected())
        client.Disconnect();
    host.RunSleeper().Sleep(1000);

    for (const TriggerFile& trigger : TriggerFiles) {
        if (!trigger.MadeLocally)
            continue;
        QFile::remove(workFile(QLatin1String(trigger.Name)));
        if (trigger.G2Name)
            QFile::remove(workFile(QLatin1String(trigger.G2Name)));
    }
    QFile::remove(workFile(QLatin1String(ResetTriggerName)));
    // The builds' settings files and binaries: made again by every build, uploaded by now.
    for (const QString& name : ScratchFileNames)
        QFile::remove(workFile(name));

    // A configuration that may not be on the device and was not saved may be the only copy of the
    // device's settings: it stays.
    const bool keepUnsaved = configurationUndelivered() && !carried.savedOk;
    if (keepUnsaved) {
        host.AddLog(QStringLiteral("Warning: The configuration is kept at: ") + undeliveredCopy());
        failVerification();
    }
    if (host.Settings().ReadInteger(QStringLiteral("Debug"), QStringLiteral("PreserveConfigFiles"), 0) == 0) {
        if (!(keepUnsaved && carried.originalUnconverted))
            QFile::remove(configCurrentCopy());
        if (!(keepUnsaved && !carried.originalUnconverted))
            QFile::remove(configUploadCopy());
        QFile::remove(workFile(configuration.ConfigUploadName + QStringLiteral("_Tmp.crf")));
    }
    if (carried.keptCopyMade && !keepUnsaved)
        QFile::remove(keptConfigCopy());
}

void UploadViaFtp(RunHost& host, const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome)
{
    UploadRun run(host, job, chained);
    struct ConvertedFileTold {
        const UploadRun& run;
        UploadOutcome& outcome;
        ~ConvertedFileTold() { outcome.convertedFile = run.ConvertedFile(); }
    } told{run, outcome};
    outcome.ok = run.Run();
}
