#include "FrmMain.h"

#include "CommandLineSwitches.h"
#include "HourglassCursor.h"
#include "ComboValues.h"
#include "models/DeviceTypes.h"
#include "network/Target.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>

namespace {

enum class Job { Upload, VerifyOnly, ProtocolMapBuild, LogicBuild, NothingToRun };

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

QString upperExtension(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

int wholeNumber(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'" + value.toStdString() + "' is not a valid integer value");
    return number;
}

void runJob(TMainForm& form, Job job)
{
    switch (job) {
    case Job::Upload:
        form.btnBeginClick(&form);
        break;
    case Job::VerifyOnly:
        form.btnVerifyClick();
        break;
    case Job::ProtocolMapBuild:
    case Job::LogicBuild: {
        const bool map = job == Job::ProtocolMapBuild;
        Target target;
        const bool built = form.DetermineTarget(target)
                           && (map ? form.UpgradeProtocolMap(target, 0) : form.UpgradeCLogicFile(target, 0));
        if (built) {
            form.btnBeginClick(&form);
        } else {
            form.AddLog(map ? QStringLiteral("Error: Unable to create Tabulon binary")
                       : QStringLiteral("Error: Unable to create Corvane Logic binary"));
            form.AddErrorFlag(map ? efTabulon : efCLogicIDE);
        }
        break;
    }
    case Job::NothingToRun:
        break;
    }
}

// The captured lines with CR LF line ends; a file that cannot be written is reported on the console.
void writeLogFile(TMainForm& form, const QString& path)
{
    QByteArray content;
    for (const QString& line : form.LogFileLines)
        content += line.toUtf8() + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        form.WriteConsoleText((QStringLiteral("Error: Unable to write the log file ") + path + QStringLiteral(": ")
                          + file.errorString() + QLatin1Char('\n'))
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
    ui->grpbxTabulon->setChecked(false);
    ui->edtDatabaseFile->clear();
    ui->grpbxCLogic->setChecked(false);
    ui->edtCLogicFile->clear();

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
        FileOpenDialog.initialFolder = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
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

    Job job = Job::Upload;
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
                if (upperExtension(value) == QLatin1String(".TBQ")) {
                    if (ui->grpbxTabulon->isEnabled()) {
                        ui->grpbxTabulon->setChecked(true);
                        ui->edtDatabaseFile->setText(value);
                        value = WorkFolder + ProtocolMapFileName;
                        chosen = Job::ProtocolMapBuild;
                    } else {
                        AddLog(QStringLiteral("Error: Tabulon is not installed"));
                        AddErrorFlag(efTabulon);
                        chosen = Job::NothingToRun;
                    }
                }
                if (upperExtension(value) == QLatin1String(".CLOGIC")) {
                    if (ui->grpbxCLogic->isEnabled()) {
                        ui->grpbxCLogic->setChecked(true);
                        ui->edtCLogicFile->setText(value);
                        value = WorkFolder + LogicControllerFileName;
                        chosen = Job::LogicBuild;
                    } else {
                        AddLog(QStringLiteral("Error: Corvane Logic IDE is not installed"));
                        AddErrorFlag(efCLogicIDE);
                        chosen = Job::NothingToRun;
                    }
                }
                if (chosen != Job::NothingToRun)
                    setFlashFile(value);
                job = chosen;
                break;
            }
            case 'd':
                if (job != Job::Upload)
                    break;
                if (!ui->grpbxTabulon->isEnabled()) {
                    AddLog(QStringLiteral("Error: Tabulon is not installed"));
                } else if (upperExtension(value) == QLatin1String(".TBQ")) {
                    ui->grpbxTabulon->setChecked(true);
                    ui->edtDatabaseFile->setText(value);
                } else {
                    AddLog(QStringLiteral("Error: ") + value + QStringLiteral(" is not a valid Tabulon Database file"));
                }
                break;
            case 'l':
                if (job != Job::Upload)
                    break;
                if (!ui->grpbxCLogic->isEnabled()) {
                    AddLog(QStringLiteral("Error: Corvane Logic IDE is not installed"));
                } else if (upperExtension(value) == QLatin1String(".CLOGIC")) {
                    ui->grpbxCLogic->setChecked(true);
                    ui->edtCLogicFile->setText(value);
                } else {
                    AddLog(QStringLiteral("Error: ") + value + QStringLiteral(" is not a valid Corvane Logic file"));
                }
                break;
            default:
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
            if (modelRefused)
                return;
            const bool needsExistingFile = job == Job::Upload || job == Job::VerifyOnly;
            if (needsExistingFile && !QFileInfo(ui->edFlashFile->text()).isFile())
                AddErrorFlag(efFlashing);
            runJob(*this, job);
        });
    }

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
    AddLog(QStringLiteral("Error: No flash file included"));
    AddErrorFlag(efFlashing);
    ExitCode = ErrorFlags;
}
