#include "app/FrmMain.h"

#include "app/CommandLineSwitches.h"
#include "app/HourglassCursor.h"
#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "run/Target.h"
#include "network/FilePaths.h"
#include "network/ToolBuilds.h"
#include "network/UploadPlan.h"
#include "network/Verification.h"
#include "platform/files/DurableFile.h"
#include "platform/ftp/FtpRemotePath.h"
#include "ui_FrmMain.h"

#include <QHash>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>
#include <functional>

namespace {

enum class Job { Upload, VerifyOnly, ToolBuild, NothingToRun };

// A tool that builds a file for the device from its source. Named with -f, the source makes the
// build (and the upload of what it built) the job; named with the tool's own switch, it goes
// along with the upload.
struct Tool {
    QGroupBox* Ui::TMainForm::*group;
    QLineEdit* Ui::TMainForm::*sourceField;
    const QString& builtFile;  // in the work folder
    bool (*build)(RunHost&, const UploadJob&, const Target&, float);
    int errorFlag;
    QString notInstalledText;
    QString notSourceText;  // follows the file name
    QString buildFailedText;
};

const Tool mapTool{&Ui::TMainForm::grpbxTabulon, &Ui::TMainForm::edtDatabaseFile, ProtocolMapFileName,
                   &::UpgradeProtocolMap, efTabulon, QStringLiteral("Error: Tabulon is not installed"),
                   QStringLiteral(" is not a valid Tabulon Database file"),
                   QStringLiteral("Error: Unable to create Tabulon binary")};
const Tool logicTool{&Ui::TMainForm::grpbxCLogic, &Ui::TMainForm::edtCLogicFile, LogicControllerFileName,
                     &::UpgradeCLogicFile, efCLogicIDE, QStringLiteral("Error: Corvane Logic IDE is not installed"),
                     QStringLiteral(" is not a valid Corvane Logic file"),
                     QStringLiteral("Error: Unable to create Corvane Logic binary")};

// The tool of a build (f) or of a source that goes along with an upload (d, l).
const Tool& toolOf(JobSwitch::Kind kind)
{
    return kind == JobSwitch::Kind::MapBuild || kind == JobSwitch::Kind::MapSource ? mapTool : logicTool;
}

QGroupBox* groupOf(const TMainForm& form, const Tool& tool)
{
    return (*form.ui).*tool.group;
}

QLineEdit* sourceFieldOf(const TMainForm& form, const Tool& tool)
{
    return (*form.ui).*tool.sourceField;
}

// Checks the tool's group and shows the source in it.
void takeSource(const TMainForm& form, const Tool& tool, const QString& file)
{
    groupOf(form, tool)->setChecked(true);
    sourceFieldOf(form, tool)->setText(file);
}

// The tool's own switch: its source goes along with the upload.
void addSourceToUpload(TMainForm& form, const Tool& tool, const JobSwitch& source)
{
    if (!groupOf(form, tool)->isEnabled())
        form.AddLog(tool.notInstalledText);
    else if (source.toolExtension)
        takeSource(form, tool, source.value);
    else
        form.AddLog(QStringLiteral("Error: ") + source.value + tool.notSourceText);
}

// The switches applied to the window in argument order, each as the user would set its control,
// and the job they choose.
class AppliedSwitches {
public:
    AppliedSwitches(TMainForm& mainForm, bool holdsJob) : form(mainForm), jobFollows(holdsJob) {}

    // Errors inside a switch are reported and counted as a failed job; the job still ends properly.
    void guarded(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::exception& error) {
            reportFailure(QString::fromUtf8(error.what()));
        }
    }

    bool knowsModel(const QString& value) const { return modelIndex(value) >= 0; }

    void apply(const SettingSwitch& option)
    {
        if (!option.error.isEmpty()) {
            reportFailure(option.error);
            return;
        }
        Ui::TMainForm& ui = *form.ui;
        switch (option.kind) {
        case SettingSwitch::Kind::Model: selectModel(option.value, true); break;
        case SettingSwitch::Kind::ComPort: SetComboValue(ui.cbCOMPort, option.value); break;
        case SettingSwitch::Kind::Address: setAddress(option.value); break;
        case SettingSwitch::Kind::User: ui.edtUserName->setText(option.value); break;
        case SettingSwitch::Kind::FtpPort: ui.edtFTPPort->setText(option.value); form.SaveModelFTPPort(); break;
        case SettingSwitch::Kind::Password: ui.edtPassword->setText(option.value); break;
        case SettingSwitch::Kind::NoEraseWait: form.NoEraseWait = true; break;
        case SettingSwitch::Kind::LogFile: form.KeepLogFile = true; logFilePath = option.value; break;
        }
    }

    // A file switch counts as given before it acts, as the start-up counted it; one that fails
    // half-way runs nothing, and a tool's own switch after it is ignored.
    void apply(const JobSwitch& option)
    {
        switch (option.kind) {
        case JobSwitch::Kind::Model:
            selectModel(option.value, false);
            break;
        case JobSwitch::Kind::EraseOnly:
            job = Job::NothingToRun;
            setFlashFile(option.value);
            form.EraseOnly = true;
            job = Job::Upload;
            break;
        case JobSwitch::Kind::VerifyOnly:
            job = Job::NothingToRun;
            setFlashFile(option.value);
            job = Job::VerifyOnly;
            break;
        case JobSwitch::Kind::Upload:
        case JobSwitch::Kind::MapBuild:
        case JobSwitch::Kind::LogicBuild:
            job = Job::NothingToRun;
            job = takeFile(option);
            break;
        case JobSwitch::Kind::MapSource:
        case JobSwitch::Kind::LogicSource:
            if (job == Job::Upload)
                addSourceToUpload(form, toolOf(option.kind), option);
            break;
        }
    }

    Job job = Job::Upload;
    const Tool* builtTool = nullptr;
    QString logFilePath;

private:
    int modelIndex(const QString& value) const
    {
        return form.ui->cbCorvaneType->findText(TMainForm::StripModelPrefix(value), Qt::MatchFixedString);
    }

    void reportFailure(const QString& reason)
    {
        form.AddLog(QStringLiteral("Error: ") + reason);
        form.AddErrorFlag(efFlashing);
    }

    // An unknown model runs no job; it never falls back to another model.
    void selectModel(const QString& value, bool report)
    {
        const int index = modelIndex(value);
        if (index < 0) {
            if (report)
                form.AddLog(QStringLiteral("Error: Unknown model ") + value);
            form.AddErrorFlag(efFlashing);
            return;
        }
        form.ui->cbCorvaneType->setCurrentIndex(index);
        form.cbCorvaneTypeChange();
        showUnsavedAddress();
    }

    // An address that is not whole is reported and not saved for the model. For a job it stays the
    // model's address for this start, so that the job stops at its address check; the window keeps
    // showing the saved one, which is what it would save at its close.
    void setAddress(const QString& address)
    {
        const QString key = form.ModelKey(QStringLiteral("IPAddress_"));
        if (IsValidIPv4Address(address)) {
            unsavedAddresses.remove(key);
            form.ui->edtIPAddress->setText(address);
            form.SaveModelIPAddress();
            return;
        }
        form.AddLog(QStringLiteral("Error: Option -i: '") + address + QStringLiteral("' is not a whole IP address"));
        if (!jobFollows)
            return;
        unsavedAddresses.insert(key, address);
        showUnsavedAddress();
    }

    // The model change shows the saved address; the unsaved one of that model takes its place. The
    // editor saves every change it shows, so it is set unheard.
    void showUnsavedAddress()
    {
        const auto unsaved = unsavedAddresses.constFind(form.ModelKey(QStringLiteral("IPAddress_")));
        if (unsaved == unsavedAddresses.cend())
            return;
        const QSignalBlocker unheard(form.ui->edtIPAddress);
        form.ui->edtIPAddress->setText(*unsaved);
    }

    void setFlashFile(const QString& file)
    {
        form.ui->edFlashFile->setText(file);
        form.FileOpenDialog.initialFolder = FolderPart(file);
    }

    // f: a firmware file is uploaded; a tool's source is built in the work folder first, when the
    // tool is installed.
    Job takeFile(const JobSwitch& option)
    {
        if (form.WorkFolder.isEmpty())
            form.CreateWorkFolder();
        if (option.kind == JobSwitch::Kind::Upload) {
            setFlashFile(option.value);
            return Job::Upload;
        }
        const Tool& tool = toolOf(option.kind);
        if (!groupOf(form, tool)->isEnabled()) {
            form.AddLog(tool.notInstalledText);
            form.AddErrorFlag(tool.errorFlag);
            return Job::NothingToRun;
        }
        takeSource(form, tool, option.value);
        setFlashFile(form.WorkFolder + tool.builtFile);
        builtTool = &tool;
        return Job::ToolBuild;
    }

    TMainForm& form;
    const bool jobFollows;
    QHash<QString, QString> unsavedAddresses;  // by the model's address key
};

// The captured lines with CR LF line ends; a file that cannot be written whole is reported on the
// console, and an older file of that name stays as it was.
void writeLogFile(TMainForm& form, const QString& path)
{
    QByteArray content;
    for (const QString& line : form.LogFileLines)
        content += line.toUtf8() + "\r\n";
    DurableFile file(path);
    if (!file.Open() || !file.Write(content) || !file.Commit()) {
        form.WriteConsoleText((QStringLiteral("Error: Unable to write the log file ") + path + QStringLiteral(": ")
                          + file.ErrorString() + QLatin1Char('\n'))
                             .toUtf8());
    }
}

} // namespace

QString TMainForm::StripModelPrefix(const QString& text)
{
    return text.startsWith(QLatin1Char('C')) ? text.mid(1) : text;
}

// The command-line job: the arguments are read once, their switches act in two passes, one job
// runs, the summary follows and the process ends with the error mask (JobExitCode). Without a file
// option it returns false and the window opens, unless there is no display to open it on.
bool TMainForm::RunCommandLine()
{
    const CommandLineParameters& parameters = Context.commandLine;
    ConsoleMode = true;
    ErrorFlags = 0;
    for (const Tool* tool : {&mapTool, &logicTool}) {
        groupOf(*this, *tool)->setChecked(false);
        sourceFieldOf(*this, *tool)->clear();
    }

    AppliedSwitches applied(*this, parameters.holdsJob);
    const bool jobRefused =
        std::any_of(parameters.settings.begin(), parameters.settings.end(), [&](const SettingSwitch& option) {
            return !option.error.isEmpty()
                || (option.kind == SettingSwitch::Kind::Model && !applied.knowsModel(option.value));
        });
    // A job that an unknown model or an unreadable value stops writes no settings, not even for the
    // switches met before it.
    SettingsHeld = parameters.holdsJob && jobRefused;

    for (const SettingSwitch& option : parameters.settings)
        applied.guarded([&] { applied.apply(option); });
    // Lines from here on reach the log file too.
    if (parameters.holdsJob)
        NamePreviousRunCopies();
    for (const JobSwitch& option : parameters.jobSwitches)
        applied.guarded([&] { applied.apply(option); });

    if (!parameters.holdsJob) {
        if (Context.windowless) {
            endWithoutWindow();
            return true;
        }
        ConsoleMode = false;
        AddLog(QStringLiteral("Error: No flash file included"));
        return false;
    }

    // The job reads the controls once. "&Begin" and "&Verify" check its file; a missing one fails
    // the job. A built file was checked by its build.
    const auto runJob = [this, &applied] {
        if (applied.job == Job::NothingToRun)
            return;
        const UploadJob job = JobFromControls();
        Refusal refused = Refusal::None;
        if (applied.job == Job::Upload) {
            const RunResult result = RunJob(*this, job, familyWorkflows());
            showRunResult(result);
            refused = result.refused;
        } else if (applied.job == Job::VerifyOnly) {
            refused = VerifyDevice(job).refused;
        } else {
            const Tool& tool = *applied.builtTool;
            Target target;
            if (DetermineTarget(target, job, *this) && tool.build(*this, job, target, 0)) {
                showRunResult(RunJobOnCheckedFile(*this, job, familyWorkflows()));
            } else {
                AddLog(tool.buildFailedText);
                AddErrorFlag(tool.errorFlag);
            }
        }
        if (refused == Refusal::MissingFile)
            AddErrorFlag(efFlashing);
    };
    {
        const HourglassCursor cursor;
        applied.guarded([&] {
            // A termination signal that came before the job started leaves it undone.
            if (!jobRefused && !TerminationRequest)
                runJob();
        });
    }

    // A job ended by a termination signal is a cancelled one, whatever its run had reached.
    if (TerminationRequest)
        AddErrorFlag(efFlashing);
    AddLog(QString());
    if (ErrorFlags == 0)
        AddLog(QStringLiteral("*** Successful flash ***"));
    else
        AddLog(QStringLiteral("*** Flash failed. Error: ") + ErrorFlagsText(ErrorFlags));

    if (KeepLogFile)
        writeLogFile(*this, applied.logFilePath);
    ExitCode = ErrorFlags;
    return true;
}

// Nobody could see the window: the lines it would have shown go to the console, and the start
// ends as a failed job instead of waiting for a user.
void TMainForm::endWithoutWindow()
{
    if (!ResultsLogEmpty)
        WriteConsoleText((ui->redStatus->toPlainText() + QLatin1Char('\n')).toUtf8());
    ConsoleMode = true;
    NamePreviousRunCopies();
    AddLog(QStringLiteral("Error: No flash file included"));
    AddLog(QStringLiteral("Error: The window cannot be shown without a display; a job option (-f:, -v: or -e:) "
                          "runs without one"));
    AddErrorFlag(efFlashing);
    ExitCode = ErrorFlags;
}
