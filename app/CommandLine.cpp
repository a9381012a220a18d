#include "app/FrmMain.h"

#include "app/CommandLineSwitches.h"
#include "app/HourglassCursor.h"
#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "run/Target.h"
#include "network/FilePaths.h"
#include "network/UploadPlan.h"
#include "platform/files/DurableFile.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>

namespace {

enum class Job { Upload, VerifyOnly, ToolBuild, NothingToRun };

// A tool that builds a file for the device from its source. Named with -f, the source makes the
// build (and the upload of what it built) the job; named with the tool's own switch, it goes
// along with the upload.
struct Tool {
    QChar letter;
    QLatin1StringView extension;  // of a source, upper-case
    QGroupBox* Ui::TMainForm::*group;
    QLineEdit* Ui::TMainForm::*sourceField;
    const QString& builtFile;  // in the work folder
    bool (TMainForm::*build)(Target&, float);
    int errorFlag;
    QString notInstalledText;
    QString notSourceText;  // follows the file name
    QString buildFailedText;
};

const Tool tools[] = {
    {QLatin1Char('d'), QLatin1StringView(".TBQ"), &Ui::TMainForm::grpbxTabulon, &Ui::TMainForm::edtDatabaseFile,
     ProtocolMapFileName, &TMainForm::UpgradeProtocolMap, efTabulon,
     QStringLiteral("Error: Tabulon is not installed"), QStringLiteral(" is not a valid Tabulon Database file"),
     QStringLiteral("Error: Unable to create Tabulon binary")},
    {QLatin1Char('l'), QLatin1StringView(".CLOGIC"), &Ui::TMainForm::grpbxCLogic, &Ui::TMainForm::edtCLogicFile,
     LogicControllerFileName, &TMainForm::UpgradeCLogicFile, efCLogicIDE,
     QStringLiteral("Error: Corvane Logic IDE is not installed"), QStringLiteral(" is not a valid Corvane Logic file"),
     QStringLiteral("Error: Unable to create Corvane Logic binary")},
};

// A file named on the command line is made absolute against the current folder at once, so that
// the file the job uses and the one remembered for the model are the same wherever it is read.
CommandLineSwitch readSwitch(const QString& argument)
{
    CommandLineSwitch option = SplitSwitch(argument);
    const bool namesFile = QStringLiteral("evfdlo").contains(option.letter);
    if (namesFile && !option.value.isEmpty())
        option.value = QDir::cleanPath(QDir::current().absoluteFilePath(option.value));
    return option;
}

const Tool* toolOfSwitch(QChar letter)
{
    const auto tool =
        std::find_if(std::begin(tools), std::end(tools), [letter](const Tool& t) { return t.letter == letter; });
    return tool == std::end(tools) ? nullptr : tool;
}

const Tool* toolOfSource(const QString& file)
{
    const QString extension = UpperExtension(file);
    const auto tool =
        std::find_if(std::begin(tools), std::end(tools), [&](const Tool& t) { return extension == t.extension; });
    return tool == std::end(tools) ? nullptr : tool;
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
void addSourceToUpload(TMainForm& form, const Tool& tool, const QString& file)
{
    if (!groupOf(form, tool)->isEnabled())
        form.AddLog(tool.notInstalledText);
    else if (toolOfSource(file) == &tool)
        takeSource(form, tool, file);
    else
        form.AddLog(QStringLiteral("Error: ") + file + tool.notSourceText);
}

int wholeNumber(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'" + value.toStdString() + "' is not a valid integer value");
    return number;
}

void runJob(TMainForm& form, Job job, const Tool* builtTool)
{
    switch (job) {
    case Job::Upload:
        form.btnBeginClick();
        break;
    case Job::VerifyOnly:
        form.btnVerifyClick();
        break;
    case Job::ToolBuild: {
        Target target;
        if (DetermineTarget(target, form.JobFromControls(), form) && (form.*builtTool->build)(target, 0)) {
            form.btnBeginClick();
        } else {
            form.AddLog(builtTool->buildFailedText);
            form.AddErrorFlag(builtTool->errorFlag);
        }
        break;
    }
    case Job::NothingToRun:
        break;
    }
}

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

// The command-line job: switches act in two passes, one job runs, the summary follows and the
// process ends with the error mask (JobExitCode). Without a file option it returns false and the
// window opens, unless there is no display to open it on.
bool TMainForm::RunCommandLine()
{
    ConsoleMode = true;
    ErrorFlags = 0;
    for (const Tool& tool : tools) {
        groupOf(*this, tool)->setChecked(false);
        sourceFieldOf(*this, tool)->clear();
    }

    QString logFilePath;
    const bool holdsJob = HoldsJob(Context.arguments);
    const auto modelIndex = [this](const QString& value) {
        return ui->cbCorvaneType->findText(StripModelPrefix(value), Qt::MatchFixedString);
    };
    const auto unknownModel = [&](const QString& argument) {
        const CommandLineSwitch option = SplitSwitch(argument);
        return option.letter == QLatin1Char('m') && modelIndex(option.value) < 0;
    };
    const bool modelRefused = std::any_of(Context.arguments.begin(), Context.arguments.end(), unknownModel);
    // A job that an unknown model stops writes no settings, not even for the switches met before it.
    SettingsHeld = holdsJob && modelRefused;

    // Errors inside a switch are reported and counted as a failed job; the job still ends properly.
    auto guarded = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& error) {
            AddLog(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
            AddErrorFlag(efFlashing);
        }
    };
    // An unknown model runs no job; it never falls back to another model.
    auto selectModel = [&](const QString& value, bool report) {
        const int index = modelIndex(value);
        if (index < 0) {
            if (report)
                AddLog(QStringLiteral("Error: Unknown model ") + value);
            AddErrorFlag(efFlashing);
            return;
        }
        ui->cbCorvaneType->setCurrentIndex(index);
        cbCorvaneTypeChange();
    };
    auto setFlashFile = [this](const QString& file) {
        ui->edFlashFile->setText(file);
        FileOpenDialog.initialFolder = FolderPart(file);
    };

    for (const QString& argument : Context.arguments) {
        const CommandLineSwitch option = readSwitch(argument);
        guarded([&] {
            switch (option.letter.unicode()) {
            case 'm': selectModel(option.value, true); break;
            case 'c': SetComboValue(ui->cbCOMPort, QString::number(wholeNumber(option.value))); break;
            case 'i': ui->edtIPAddress->setText(option.value); SaveModelIPAddress(); break;
            case 'u': ui->edtUserName->setText(option.value); break;
            case 's': ui->edtFTPPort->setText(option.value); SaveModelFTPPort(); break;
            case 'p': ui->edtPassword->setText(option.value); break;
            case 'n': NoEraseWait = true; break;
            case 'o': KeepLogFile = true; logFilePath = option.value; break;
            default: break;
            }
        });
    }

    // Lines from here on reach the log file too.
    if (holdsJob)
        NamePreviousRunCopies();

    Job job = Job::Upload;
    const Tool* builtTool = nullptr;
    bool fileGiven = false;
    for (const QString& argument : Context.arguments) {
        const CommandLineSwitch option = readSwitch(argument);
        QString value = option.value;
        guarded([&] {
            switch (option.letter.unicode()) {
            case 'm':
                selectModel(value, false);
                break;
            // A file switch counts as given before it acts, as the start-up counted it; one that
            // fails half-way runs nothing.
            case 'e':
                if (fileGiven)
                    break;
                fileGiven = true;
                job = Job::NothingToRun;
                setFlashFile(value);
                EraseOnly = true;
                job = Job::Upload;
                break;
            case 'v':
                if (fileGiven)
                    break;
                fileGiven = true;
                job = Job::NothingToRun;
                setFlashFile(value);
                job = Job::VerifyOnly;
                break;
            case 'f': {
                if (fileGiven)
                    break;
                fileGiven = true;
                job = Job::NothingToRun;
                if (WorkFolder.isEmpty())
                    CreateWorkFolder();
                Job chosen = Job::Upload;
                if (const Tool* tool = toolOfSource(value)) {
                    if (groupOf(*this, *tool)->isEnabled()) {
                        takeSource(*this, *tool, value);
                        value = WorkFolder + tool->builtFile;
                        chosen = Job::ToolBuild;
                        builtTool = tool;
                    } else {
                        AddLog(tool->notInstalledText);
                        AddErrorFlag(tool->errorFlag);
                        chosen = Job::NothingToRun;
                    }
                }
                if (chosen != Job::NothingToRun)
                    setFlashFile(value);
                job = chosen;
                break;
            }
            default:
                if (const Tool* tool = toolOfSwitch(option.letter); tool && job == Job::Upload)
                    addSourceToUpload(*this, *tool, value);
                break;
            }
        });
    }

    if (!holdsJob) {
        if (Context.windowless) {
            endWithoutWindow();
            return true;
        }
        ConsoleMode = false;
        AddLog(QStringLiteral("Error: No flash file included"));
        return false;
    }

    {
        const HourglassCursor cursor;
        guarded([&] {
            // A termination signal that came before the job started leaves it undone.
            if (modelRefused || TerminationRequest)
                return;
            const bool needsExistingFile = job == Job::Upload || job == Job::VerifyOnly;
            if (needsExistingFile && !QFileInfo(ui->edFlashFile->text()).isFile())
                AddErrorFlag(efFlashing);
            runJob(*this, job, builtTool);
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
        writeLogFile(*this, logFilePath);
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
    AddErrorFlag(efFlashing);
    ExitCode = ErrorFlags;
}
