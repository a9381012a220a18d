#include "network/ToolBuilds.h"

#include "models/DeviceTypes.h"
#include "run/RunHost.h"
#include "run/Target.h"
#include "network/ToolProcess.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// What differs between the two tools; the rest of a build is the same for both.
struct ToolBuild {
    const char* name;  // in the settings-file error line
    QString settingsFileName;
    QString outputFileName;
    QString upgradingText;   // followed by the version
    QString compilingText;   // for version 0
    QString builtText;
    QString failedText;
    bool (*locate)(const Installation&, QByteArray&);
    bool (*writeSettings)(const QString&, const QString&, const Target&, const QString&);
    // Runs the tool and logs a non-zero exit code; true when it ended with 0.
    bool (*run)(RunHost&, const UploadJob&, const QByteArray&, const QString&);
};

// Blanks and control characters at both ends go.
QString trimmedControls(const QString& text)
{
    const auto isBlank = [](QChar c) { return c.unicode() <= ' '; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString withoutLastCharacters(QString text, int count)
{
    for (int i = 0; i < count && !text.isEmpty(); ++i) {
        const qsizetype size = text.size();
        const bool pair = size >= 2 && text[size - 1].isLowSurrogate() && text[size - 2].isHighSurrogate();
        text.chop(pair ? 2 : 1);
    }
    return text;
}

// The device's code id, read as hexadecimal digits into a signed 32-bit number.
std::optional<std::int32_t> modelNumber(const Target& target)
{
    bool ok = false;
    const qulonglong value = target.ModelCodeID.toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFULL)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A line break or NUL in a path would add keys of its own to the tool's settings file.
bool safeInSettings(const QString& text)
{
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull(); });
}

// Text the device reported must not bring a control character (a line break, a NUL) into the file.
bool safeDeviceText(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString firmwareText(const QString& versionText, const Target& target)
{
    return versionText == QLatin1String("0.000") ? target.FirmwareVersion : versionText;
}

// Deletes the old settings file and binary, then writes the new settings; false (nothing written)
// when the file cannot be created.
bool writeSettingsFile(const QString& folder, const QString& settingsName, const QString& outputName,
                       const QByteArray& text)
{
    const QString settingsPath = folder + settingsName;
    QFile::remove(settingsPath);
    QFile::remove(folder + outputName);
    QFile file(settingsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    file.close();
    return true;
}

QByteArray lines(std::initializer_list<QByteArray> items)
{
    QByteArray text;
    for (const QByteArray& item : items)
        text += item + "\r\n";
    return text;
}

// The bar starts at 0 for a tool's run and, when it ends, shows 100 and then its earlier value.
class BarAroundRun {
public:
    BarAroundRun(RunHost& host, bool consoleMode) : host(host), consoleMode(consoleMode), before(host.Progress())
    {
        if (!consoleMode)
            host.SetProgress(0);
    }
    ~BarAroundRun()
    {
        if (consoleMode)
            return;
        host.SetProgress(100);
        host.SetProgress(before);
    }
    BarAroundRun(const BarAroundRun&) = delete;
    BarAroundRun& operator=(const BarAroundRun&) = delete;

private:
    RunHost& host;
    bool consoleMode;
    int before;
};

bool runTabulon(RunHost& host, const UploadJob& job, const QByteArray& command, const QString& settingsPath)
{
    const BarAroundRun bar(host, job.consoleMode);
    const ToolExit exit = RunToolHidden(host, job.consoleMode, command, settingsPath);
    if (!exit.started)
        return false;
    if (exit.code != 0)
        host.AddLog(QStringLiteral("Error: Tabulon failed with error code: ") + QString::number(exit.code));
    return exit.code == 0;
}

bool runCLogicIDE(RunHost& host, const UploadJob& job, const QByteArray& command, const QString& settingsPath)
{
    const BarAroundRun bar(host, job.consoleMode);
    // Read from the file at every run, so that a switch set while the program runs counts.
    const IniFile settings(host.Settings().path());
    const bool verbose = settings.ReadBool(QStringLiteral("Debug"), QStringLiteral("VerboseCLogicIDE"), false);
    const ToolExit exit = verbose ? RunToolVerbose(host, command, settingsPath)
                                  : RunToolHidden(host, job.consoleMode, command, settingsPath);
    if (!exit.started)
        return false;
    if (exit.code != 0)
        host.AddLog(QStringLiteral("*** CLogicIDE failed. Error: ") + CLogicIDEResultText(exit.code));
    return exit.code == 0;
}

const ToolBuild tabulonBuild{
    "Tabulon",
    TabulonSettingsFileName,
    ProtocolMapFileName,
    QStringLiteral("Upgrading Protocol Map to firmware "),
    QStringLiteral("Compiling Protocol Map  and uploading binary to Corvane"),
    QStringLiteral("Protocol Map Upgraded"),
    QStringLiteral("Error: Tabulon failed to upgrade Protocol Map file"),
    &LocateTabulon,
    &WriteTabulonSettings,
    &runTabulon,
};

const ToolBuild cLogicBuild{
    "Corvane Logic",
    CLogicSettingsFileName,
    LogicControllerFileName,
    QStringLiteral("Upgrading Corvane Logic file to firmware "),
    QStringLiteral("Compiling Corvane Logic file and uploading binary to Corvane"),
    QStringLiteral("Corvane Logic file Upgraded"),
    QStringLiteral("Error: Corvane Logic IDE failed to upgrade Corvane Logic file"),
    &LocateCLogicIDE,
    &WriteCLogicSettings,
    &runCLogicIDE,
};

bool build(const ToolBuild& tool, RunHost& host, const UploadJob& job, bool checked, const QString& source,
           const Target& target, float firmwareVersion)
{
    if (!checked || source.isEmpty() || !QFileInfo(source).isFile())
        return false;
    const QString folder = host.RunWorkFolder();
    const QString versionText = QString::number(static_cast<double>(firmwareVersion), 'f', 3);
    host.AddLog(firmwareVersion > 0 ? tool.upgradingText + versionText : tool.compilingText);
    if (!tool.writeSettings(folder, versionText, target, source)) {
        host.AddLog(QStringLiteral("Error: Unable to create %1 settings file").arg(QLatin1String(tool.name)));
        return false;
    }
    QByteArray command;
    tool.locate(host.RunInstallation(), command);
    bool ok = tool.run(host, job, command, folder + tool.settingsFileName);
    // A binary of no bytes was not built.
    const QFileInfo output(folder + tool.outputFileName);
    if (!output.isFile() || output.size() == 0)
        ok = false;
    host.AddLog(ok ? tool.builtText : tool.failedText);
    return ok;
}

} // namespace

bool LocateTool(const QString& openCommand, QByteArray& path)
{
    // Nothing registered: the command found before stays, and is not cut a second time.
    if (openCommand.isEmpty())
        return false;
    // Characters are counted, never bytes or UTF-16 halves, so that none is cut in two.
    if (openCommand.toUcs4().size() < 7) {
        path = openCommand.toLocal8Bit();
        return false;
    }
    path = trimmedControls(withoutLastCharacters(openCommand, 5)).toLocal8Bit();
    return true;
}

bool LocateTabulon(const Installation& installation, QByteArray& path)
{
    return LocateTool(installation.openCommand(QStringLiteral("TBQ.File")), path);
}

bool LocateCLogicIDE(const Installation& installation, QByteArray& path)
{
    return LocateTool(installation.openCommand(QStringLiteral("CLOGIC.File")), path);
}

bool WriteTabulonSettings(const QString& folder, const QString& versionText, const Target& target,
                          const QString& databaseFile)
{
    const std::optional<std::int32_t> model = modelNumber(target);
    const QString firmware = firmwareText(versionText, target);
    if (!model || !safeInSettings(folder) || !safeInSettings(databaseFile) || !safeDeviceText(firmware) ||
        !safeDeviceText(target.ModelName))
        return false;
    QByteArray name = target.ModelName.toLocal8Bit();
    name.replace("-", "");
    return writeSettingsFile(folder, TabulonSettingsFileName, ProtocolMapFileName,
                             lines({"[Tabulon]", "Firmware=" + firmware.toLocal8Bit(),
                                    "DeviceModelID=" + QByteArray::number(*model), "DeviceModelName=" + name,
                                    "InputFile=" + QFile::encodeName(databaseFile),
                                    "OutputFile=" + QFile::encodeName(folder + ProtocolMapFileName),
                                    "MaxFileSize=256", "IncludeManual=1", "IncludeCustomNames=0", "ForceCheck=1"}));
}

bool WriteCLogicSettings(const QString& folder, const QString& versionText, const Target& target,
                         const QString& logicFile)
{
    const std::optional<std::int32_t> model = modelNumber(target);
    const QString firmware = firmwareText(versionText, target);
    if (!model || !safeInSettings(folder) || !safeInSettings(logicFile) || !safeDeviceText(firmware))
        return false;
    return writeSettingsFile(folder, CLogicSettingsFileName, LogicControllerFileName,
                             lines({"[CLOGIC]", "Action = BUILD", "InputFile = " + QFile::encodeName(logicFile),
                                    "OutputFile = " + QFile::encodeName(folder + LogicControllerFileName),
                                    "DeviceModel = " + QByteArray::number(*model),
                                    "Firmware = " + firmware.toLocal8Bit(),
                                    "IgnoreInputTargetChecks = True"}));
}

QString CLogicIDEResultText(int exitCode)
{
    static const char* const texts[] = {
        "Build succeeded",
        "CONTENT UNDER DEVELOPMENT - Opening an CLOGIC file into the IDE editor is not yet supported",
        "Unrecognized file extension",
        "Config file parse failed",
        "Config file not found",
        "Corvane target not supported by IDE",
        "Input file not found",
        "Script target not supported by IDE",
        "Corvane target does not match script file Target",
        "Could not load LogicScriptSyntaxLanguage for target",
        "Syntax errors must be corrected before compiling",
        "Could not load ICLogicCompiler from target",
        "Compiler failed",
        "Could not load ICLogicCompiler from target",
        "Script parsing failed: parsedata == null",
        "Unhandled Action argument",
        "Unknown command line argument(s)",
        "Unexpected program exit",
    };
    constexpr int lowest = -(static_cast<int>(std::size(texts)) - 1);
    if (exitCode > 0 || exitCode < lowest)
        return QStringLiteral("Unknown state: ") + QString::number(exitCode);
    return QString::fromLatin1(texts[-exitCode]);
}

bool UpgradeProtocolMap(RunHost& host, const UploadJob& job, const Target& target, float firmwareVersion)
{
    return build(tabulonBuild, host, job, job.upgradeMap, job.mapSource, target, firmwareVersion);
}

bool UpgradeCLogicFile(RunHost& host, const UploadJob& job, const Target& target, float firmwareVersion)
{
    if (firmwareVersion > 0 && firmwareVersion < MinCLogicFirmware) {
        host.AddLog(QStringLiteral("Error: Corvane Logic not supported with this firmware"));
        return false;
    }
    return build(cLogicBuild, host, job, job.upgradeLogic, job.logicSource, target, firmwareVersion);
}
