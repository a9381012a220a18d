#include "network/UploadRun.h"

#include "FrmMain.h"
#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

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

void TMainForm::UploadViaFtp(QObject* Sender)
{
    LastUploadOk = false;
    UploadRun run(*this, Sender);
    LastUploadOk = run.Run();
}

UploadRun::UploadRun(TMainForm& mainForm, QObject* runSender)
    : form(mainForm),
      ui(*mainForm.ui),
      sender(runSender),
      progress(&mainForm),
      registers(mainForm.Install.folder())
{
}

bool UploadRun::Run()
{
    setUp();
    form.SetBusy(true);
    CleanUpGuard guard([this] { cleanUp(); });
    if (extension == QLatin1String(".CDF") && !convertArchive()) {
        guard.dismiss();
        form.SetBusy(false);
        return false;
    }
    choosePlan();
    identifyAndCheck();
    if (RunOk)
        connect();
    if (!RunOk) {
        // Nothing went to the device: the job must not read as a successful flash.
        form.AddErrorFlag(efFlashing);
        return false;
    }
    nameRemoteFiles();
    eraseCompanions();
    if (form.PreserveConfig)
        preserveDeviceConfiguration();
    else if (plan.Kind == ikConfigRestore)
        convertChosenConfiguration();
    transfer();
    complete();
    return RunOk;
}

QString UploadRun::workFile(const QString& name) const
{
    return form.WorkFolder + name;
}

bool UploadRun::listed(const QString& entry)
{
    return client.GetTextDirListing().contains(entry);
}

bool UploadRun::cancelled() const
{
    return form.LastResult == ResultCancelled;
}

void UploadRun::cleanUp()
{
    form.SetBusy(false);
    form.SetProgress(100);
    if (client.IsConnected())
        client.Disconnect();
    form.Context.sleeper->Sleep(1000);

    for (const TriggerFile& trigger : TriggerFiles) {
        if (!trigger.MadeLocally)
            continue;
        QFile::remove(workFile(QLatin1String(trigger.Name)));
        if (trigger.G2Name)
            QFile::remove(workFile(QLatin1String(trigger.G2Name)));
    }
    QFile::remove(workFile(QLatin1String(ResetTriggerName)));

    if (form.IniCtrlMain.ReadInteger(QStringLiteral("Debug"), QStringLiteral("PreserveConfigFiles"), 0) == 0) {
        QFile::remove(configCurrentCopy());
        QFile::remove(configUploadCopy());
        QFile::remove(workFile(ConfigUploadName + QStringLiteral("_Tmp.crf")));
    }
    if (keptCopyMade)
        QFile::remove(keptConfigCopy());
}
