/*
 * Prepares a network upload before anything is sent. It resets the run's state, names the local
 * configuration files, turns an archive into a configuration file when asked, picks the plan from
 * the file's name, identifies the device and checks that the file and the selected model suit it,
 * then connects and names the remote files. For a firmware upload it downloads the device's
 * configuration and converts it for the new firmware; for a configuration restore it converts the
 * chosen file up to the device's version. The steps share the run's members: setUp fills
 * image.fileName and image.extension for choosePlan, plan.Kind steers identifyAndCheck, and
 * device.TargetKey and device.target.IsG1, set there, choose the converter rules later.
 */
#include "network/UploadRun.h"

#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"
#include "network/DeviceIdentification.h"
#include "network/FtpSession.h"
#include "network/ImageChecks.h"
#include "run/RunHost.h"
#include "network/ToolBuilds.h"
#include "network/Verification.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "platform/registers/VersionText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Byte sizes of the buffers the converters write their error text into, one for each kind of
// conversion.
constexpr int ArchiveErrorBufferSize = 500;
constexpr int PreserveErrorBufferSize = 5000;
constexpr int RestoreFileErrorBufferSize = 500;

// File names that set the kind of an upload whatever their extension.
struct SpecialName {
    const char* fileName;
    const char* extension;
};
// Matched against the lower-cased file name, so "WebImage.bin" plans as ".WEBI" although its
// extension says firmware.
const SpecialName specialNames[] = {
    {"bootimage.bin", ".BIN"},         {"webimage.bin", ".WEBI"},
    {"protocolmap.bin", ".PMAP"},      {"thermotables.bin", ".TTAB"},
    {"logiccontroller.bin", ".CLBIN"},
};

QString withoutDashes(const QString& text)
{
    return QString(text).remove(QLatin1Char('-'));
}

// The device IDs that each network model accepts.
bool acceptsDevice(int modelId, int32_t deviceId)
{
    // A first-generation model also accepts the generic first-generation ID. Second-generation
    // models accept only their own ID, and any other modelId accepts nothing, which fails the run
    // in checkSelectedModelAcceptsDevice.
    switch (modelId) {
    case ModelC6600: return deviceId == ModelIdC6600G1 || deviceId == ModelIdAnyG1;
    case ModelQkDisplay: return deviceId == ModelIdDisplayG1 || deviceId == ModelIdAnyG1;
    case ModelC6700: return deviceId == ModelIdC6700G2;
    case ModelC6800: return deviceId == ModelIdC6800G2;
    default: return false;
    }
}

QByteArray localPath(const QString& path)
{
    // Encoded as the file system expects, since the converters take narrow C paths.
    return QFile::encodeName(path);
}

float versionOf(const ConfigHeader& header)
{
    // Reads the header's version text as a number; every comparison and conversion below works on
    // this float.
    return static_cast<float>(VersionToFloat(QString::fromLocal8Bit(header.VersionText)));
}

// Converts the configuration file `input` for the firmware `versionText` and writes it to `output`:
// a first-generation file by the firmware's rules, any other by those of the model `modelKey`.
// False with the reason in `errorText`, which is cut to the size it has.
bool convertWithRegisters(const ConfigRegisters& registers, bool firstGeneration, const QByteArray& modelKey,
                          const QString& input, const QString& output, const QString& versionText,
                          QByteArray& errorText)
{
    const QByteArray from = localPath(input);
    const QByteArray to = localPath(output);
    const QByteArray version = versionText.toLatin1();
    // The converter gets the buffer's whole size as its limit, so errorText must be allocated
    // before the call. A result of zero means failure.
    const auto errorSize = static_cast<size_t>(errorText.size());
    const int result = firstGeneration ? registers.ConvertToFirmwareVersion(from.constData(), to.constData(),
                                                                            version.constData(), errorText.data(),
                                                                            errorSize)
                                       : registers.ConvertToTargetVersion(from.constData(), to.constData(),
                                                                          version.constData(), modelKey.constData(),
                                                                          errorText.data(), errorSize);
    return result != 0;
}

} // namespace

void UploadRun::setUp()
{
    // The run's flags and version start cleared here, so nothing from an earlier run carries into
    // the version checks and restore decisions.
    host.ResetLastResult();
    image.FirmwareV2 = false;
    configuration.PreserveConfig = false;
    configuration.RestoreConfigAfterInstall = false;
    configuration.LegacyConfigFirmware = false;
    image.NewFirmwareVersion = 0.0f;
    host.RunWorkFolder();  // made now, before the run's files go in
    // These are the remote base names of the device's configuration files. Models with short names
    // use "Config_Upload" and "Config_Current"; the rest carry the "C6600_" prefix.
    const bool shortNames = HasShortConfigNames(job.modelId);
    configuration.ConfigUploadName =
        shortNames ? QStringLiteral("Config_Upload") : QStringLiteral("C6600_Config_Upload");
    configuration.ConfigCurrentName =
        shortNames ? QStringLiteral("Config_Current") : QStringLiteral("C6600_Config_Current");

    const QFileInfo file(job.file);
    image.extension = UpperExtension(job.file);
    // Lower-cased so that choosePlan can match the special names whatever their case.
    image.fileName = file.fileName().toLower();
}

// Converts the archive at job.file into a .crf beside it, at the archive's own version, and points
// job.file at the result so the rest of the run uploads the converted file. The archive must name
// a known model. Two first-generation keys convert by the firmware's rules and every other key by
// that model's rules.
bool UploadRun::convertArchiveToConfiguration()
{
    const QFileInfo archive(job.file);
    if (!archive.isFile()) {
        host.AddLog(QStringLiteral("Error: File - ") + archive.fileName() + QStringLiteral(" does not exist"));
        return false;
    }
    host.AddLog(QStringLiteral("Converting File: ") + archive.fileName() +
                QStringLiteral(" to Configuration (*.CRF) Format"));

    QString error;
    const std::optional<ConfigHeader> header = ReadConfigHeader(archive.filePath(), error);
    if (!header) {
        host.AddLog(QStringLiteral("Error: ") + error);
        return false;
    }
    const QString versionText = FormatVersion(versionOf(*header));
    const QString suffix = QLatin1Char('.') + archive.suffix();
    // The suffix is swapped for ".crf" whatever its case, and the folder is kept: "site.ARC"
    // becomes "site.crf".
    const QString outputPath =
        archive.path() + QLatin1Char('/') + QString(archive.fileName()).replace(suffix, QStringLiteral(".crf"), Qt::CaseInsensitive);
    // Dashes are dropped before the key is checked, so "C6600-G1" and "C6600G1" give the same key.
    const QByteArray modelKey = QByteArray(header->ModelText).replace("-", "");
    if (!IsModelKey(modelKey.constData())) {
        host.AddLog(QStringLiteral("Error: The archive names no known model: ") +
                    PrintableText(QString::fromLocal8Bit(header->ModelText)));
        return false;
    }

    const ConfigRegisters archiveRegisters(host.RunInstallation().folder());
    QByteArray errorText(ArchiveErrorBufferSize, '\0');
    const bool firstGeneration = modelKey == "C6600G1" || modelKey == "QkMeterKTG1";
    if (!convertWithRegisters(archiveRegisters, firstGeneration, modelKey, archive.filePath(), outputPath, versionText,
                              errorText)) {
        host.AddLog(QStringLiteral("Error: ") + QString::fromLocal8Bit(errorText.constData()));
        return false;
    }
    host.AddLog(QStringLiteral("Successful Conversion to Configuration (*.CRF) Format"));
    // From here on job.file is the converted file, and convertedFile records it as well.
    job.file = outputPath;
    convertedFile = outputPath;
    return true;
}

void UploadRun::choosePlan()
{
    // The extension must be settled before GetBootImagePlan reads it; the special names are
    // distinct, so at most one applies.
    for (const SpecialName& special : specialNames) {
        if (image.fileName == QLatin1String(special.fileName))
            image.extension = QLatin1String(special.extension);
    }
    plan = GetBootImagePlan(image.extension, job.modelId, host.Settings());
}

void UploadRun::identifyAndCheck()
{
    // Companion and conversion flags and the target key are cleared at the start, so a run that
    // fails early keeps none of them from an earlier run.
    companions.UpgradeMapBuilt = false;
    companions.UpgradeLogicBuilt = false;
    configuration.ConfigConverted = false;
    RunOk = DetermineTarget(device.target, job, host);
    device.TargetKey.clear();
    device.TargetIsG2 = false;

    // A configuration restore is checked against the file's header, which is kept for
    // convertChosenConfiguration, and a firmware upload against the image header. Other kinds skip
    // both checks and go straight to the model check.
    if (RunOk && plan.Kind == ikConfigRestore) {
        QString error;
        const std::optional<ConfigHeader> header = ReadConfigHeader(job.file, error);
        if (!header) {
            host.ReportError(QStringLiteral("Unable to read the configuration file: ") + error, QString());
            RunOk = false;
        } else {
            configuration.chosenHeader = *header;
            RunOk = CheckConfigurationModel(device.target, *header, host);
            // The key is the device's model name without dashes, the form that
            // convertWithRegisters and flagsVersion expect.
            device.TargetKey = withoutDashes(device.target.ModelName).toLocal8Bit();
        }
    }
    if (RunOk && plan.Kind == ikFirmware)
        checkFirmware();
    if (RunOk)
        checkSelectedModelAcceptsDevice();
}

void UploadRun::checkFirmware()
{
    // When the key is absent from [Default], the device's configuration is preserved.
    configuration.PreserveConfig =
        host.Settings().ReadBool(QStringLiteral("Default"), QStringLiteral("C6x00UpgradeConfig"), true);
    QString error;
    const std::optional<ImageHeader> header = ReadImageHeader(job.file, error);
    if (!header) {
        host.ReportError(QStringLiteral("Unable to read the firmware image: ") + error, QString());
        RunOk = false;
        return;
    }
    image.NewFirmwareVersion = header->Version;
    RunOk = CheckFirmwareModel(device.target, *header, device.TargetIsG2, host);
    device.TargetKey = withoutDashes(device.target.ModelName).toLocal8Bit();
    if (!RunOk)
        return;
    NeedsRestoreAfterInstall(-1, -1, image.NewFirmwareVersion, image.FirmwareV2);
    // The display model builds neither companion. For other models each flag records whether that
    // companion was built, and eraseCompanions reads it.
    if (job.modelId != ModelQkDisplay) {
        companions.UpgradeMapBuilt = UpgradeProtocolMap(host, job, device.target, image.NewFirmwareVersion);
        companions.UpgradeLogicBuilt = UpgradeCLogicFile(host, job, device.target, image.NewFirmwareVersion);
    }
}

void UploadRun::checkSelectedModelAcceptsDevice()
{
    // Runs only after the file checks pass. On a refusal the device's ID and name are logged only
    // when extra details are asked for, and they come before the error itself.
    RunOk = acceptsDevice(job.modelId, DeviceModelId(device.target));
    if (RunOk)
        return;
    const QString deviceName = PrintableText(device.target.ModelName);
    if (job.showExtraDetails) {
        host.AddLog(QStringLiteral("Device ID:   0x") + PrintableText(device.target.ModelCodeID));
        host.AddLog(QStringLiteral("Device Name: ") + deviceName);
        host.AddLog(QString());
    }
    host.ReportError(QStringLiteral("File not supported by Selected Model"), QString());
    host.AddLog(QStringLiteral("           Selected Model ") + GetModelDisplayName(job.modelId) +
                QStringLiteral(" does not support uploading files to target Model ") + deviceName);
    host.AddLog(QStringLiteral("           Change Selected Model to Target Model and try again."));
}

void UploadRun::connect()
{
    // On failure the report carries the session's reason for the refused connection, with the last
    // error as detail.
    RunOk = ConnectFtp(client, job, host);
    if (RunOk)
        return;
    host.ReportError(QStringLiteral("Unable to Connect. Please verify proper IP Address and security.\r\n"
                                    "*** Connection Error: ") +
                         FtpConnectFailText(client.ConnectFailReason()),
                     lastError());
}

void UploadRun::nameRemoteFiles()
{
    // Every remote name comes from plan.Name. With "BootImage" the file goes to "BootImage.bin",
    // and the device's state shows as "BootImage_Erased", entries starting with
    // "BootImage_Erasing_", and "BootImage_Valid". A configuration restore uses ".crf" in place of
    // ".bin".
    const QString name = QString::fromLocal8Bit(plan.Name);
    image.remoteFile = name + (plan.Kind == ikConfigRestore ? QStringLiteral(".crf") : QStringLiteral(".bin"));
    image.erasedEntry = name + QStringLiteral("_Erased");
    image.erasingPrefix = name + QStringLiteral("_Erasing_");
    image.acceptedEntry = name + QStringLiteral("_Valid");
    // The trigger names depend on TargetIsG2, which checkFirmware sets, so this step must follow
    // identifyAndCheck.
    CreateTriggerFiles(plan, device.TargetIsG2, host.RunWorkFolder());
    // Reset to 1 here. upgradeDeviceConfiguration may raise it to 2, so it must run after this
    // step for the longer wait to hold.
    resetWait.ResetWaitFactor = 1;
    host.AddLog(QStringLiteral("Connected: ") + job.address);
    if (!job.consoleMode)
        host.SetProgress(10);
    // Serves events so the log line and the bar show before the next step.
    QCoreApplication::processEvents();
}

void UploadRun::eraseCompanions()
{
    // A failed erase clears that companion's flag, so afterwards the flag means that the companion
    // was built and its remote copy erased.
    if (companions.UpgradeMapBuilt)
        companions.UpgradeMapBuilt = eraseCompanion(QStringLiteral("ProtocolMap"),
                                                    QStringLiteral("Erasing existing Uploaded Protocol Map binary"),
                                                    QStringLiteral("Unable to erase Protocol Map binary"));
    if (companions.UpgradeLogicBuilt)
        companions.UpgradeLogicBuilt = eraseCompanion(QStringLiteral("LogicController"),
                                                      QStringLiteral("Erasing existing Uploaded Corvane Logic binary"),
                                                      QStringLiteral("Unable to erase Corvane Logic binary"));
}

bool UploadRun::eraseCompanion(const QString& base, const QString& eraseLine, const QString& failureText)
{
    // A failed change into "bin" erases nothing. Otherwise the method climbs back out whether or
    // not the erase succeeded.
    if (!client.ChangeRemoteDir(QStringLiteral("bin")))
        return false;
    const bool erased = eraseRemoteFile(base, base + QStringLiteral(".bin"), eraseLine, failureText);
    client.ChangeRemoteDir(QStringLiteral("../"));
    return erased;
}

// Deletes a remote file unless its erased entry is listed, then waits for the erase.
bool UploadRun::eraseRemoteFile(const QString& base, const QString& remoteFile, const QString& eraseLine,
                                const QString& failureText)
{
    // A cancel stops before anything is deleted. When the device already lists the erased entry
    // the delete is skipped, but EraseWait still runs.
    if (cancelled())
        return false;
    const QString erased = base + QStringLiteral("_Erased");
    if (!listed(erased)) {
        host.AddLog(eraseLine);
        if (!client.DeleteRemoteFile(remoteFile)) {
            host.ReportError(failureText, lastError());
            return false;
        }
    }
    return EraseWait(client, false, base + QStringLiteral("_Erasing_"), erased, job.noEraseWait, job.eraseOnly, job,
                     host);
}

void UploadRun::preserveDeviceConfiguration()
{
    // PreserveConfig holds the outcome of each step in turn: the change of folder, the download,
    // then the upgrade. A false at any step skips the steps after it.
    configuration.PreserveConfig = client.ChangeRemoteDir(QStringLiteral("config"));
    if (!configuration.PreserveConfig) {
        host.ReportError(QStringLiteral("Configuration Directory not found"), lastError());
        return;
    }
    // Old local copies are removed first, so a failed download cannot leave an older file behind
    // to be converted or restored.
    QFile::remove(configCurrentCopy());
    QFile::remove(configUploadCopy());
    host.AddLog(QStringLiteral("Downloading Current Configuration Restore file"));
    configuration.PreserveConfig =
        FtpDownloadFile(client, progress, 15, configuration.ConfigCurrentName + QStringLiteral(".crf"),
                        configCurrentCopy(), job, host);
    if (configuration.PreserveConfig)
        configuration.PreserveConfig = upgradeDeviceConfiguration();
    // Climbs back out of "config" whatever the outcome, once it was entered.
    client.ChangeRemoteDir(QStringLiteral("../"));
}

// Converts the downloaded device configuration for the new firmware and erases the device's
// upload area for it; true when the converted configuration waits to go up.
bool UploadRun::upgradeDeviceConfiguration()
{
    QString error;
    const std::optional<ConfigHeader> header = ReadConfigHeader(configCurrentCopy(), error);
    if (!header) {
        host.AddLog(QStringLiteral("Warning: Unable to upgrade configuration due to: ") + error);
        // The device's own configuration may be the only copy of its settings: it is kept.
        carried.originalUnconverted = true;
        return false;
    }
    const float newVersion = image.NewFirmwareVersion;
    const float currentVersion = versionOf(*header);
    const QString newText = FormatVersion(newVersion);
    const QString currentText = FormatVersion(currentVersion);
    // Both sides' bootloader flag versions come from the formatted version texts and feed
    // NeedsRestoreAfterInstall below.
    const int currentFlags = flagsVersion(currentText);
    const int newFlags = flagsVersion(newText);

    // A new version that cannot be converted, or one equal to the device's, leaves the
    // configuration alone without a warning. A lower new version, or a NaN on either side, makes
    // both tests true: with the device at 1.240 and new firmware at 1.236, the original is kept
    // with a warning.
    if (!IsConvertibleConfigVersion(newVersion))
        return false;
    if (!(newVersion > currentVersion)) {
        if (newVersion != currentVersion)
            keepUnconvertibleOriginal(QString::fromLocal8Bit(header->VersionText), currentVersion, newText);
        return false;
    }
    host.AddLog(QStringLiteral("Upgrading Current Configuration Restore to firmware ") + newText);
    if (NeedsRestoreAfterInstall(currentFlags, newFlags, newVersion, image.FirmwareV2))
        configuration.RestoreConfigAfterInstall = true;
    // The legacy choice follows the version of the device's current configuration.
    configuration.LegacyConfigFirmware = IsLegacyConfigCode(VersionCode(currentVersion));
    // The firmware goes up all the same; the device's own configuration is then kept for the user.
    if (!RegistersLibraryExists(host.RunInstallation(), currentVersion)) {
        logUnsupportedVersion(currentText);
        carried.originalUnconverted = true;
        return false;
    }
    // Converts the device's configuration into the upload copy at the new firmware's version. Any
    // failure keeps the unconverted original.
    if (!convertConfiguration(configCurrentCopy(), configUploadCopy(), newText, PreserveErrorBufferSize)) {
        carried.originalUnconverted = true;
        return false;
    }
    carried.converted = true;
    // Some version steps need twice the reset wait; waitForResetAndVerify multiplies its wait by
    // this factor.
    if (NeedsLongResetWait(newVersion, currentVersion))
        resetWait.ResetWaitFactor = 2;
    // The result now depends on erasing the device's previous upload copy, so that the converted
    // copy can take its place.
    return eraseRemoteFile(configuration.ConfigUploadName, configuration.ConfigUploadName + QStringLiteral(".crf"),
                           QStringLiteral("Erasing existing Uploaded Configuration Restore binary"),
                           QStringLiteral("Unable to erase Uploaded Configuration Restore binary"));
}

// A device configuration newer than the firmware, or with a version that cannot be ordered, is not
// converted: the firmware goes up without it and the original is kept.
void UploadRun::keepUnconvertibleOriginal(const QString& versionText, float currentVersion, const QString& newText)
{
    host.AddLog(QStringLiteral("Warning: Unable to upgrade configuration."));
    // A finite version with a nonzero VersionText::Thousandths is printed as a version and called
    // newer. Otherwise, as with a NaN, the header's raw text is printed and called incomparable.
    if (std::isfinite(currentVersion) && VersionText::Thousandths(currentVersion))
        host.AddLog(QStringLiteral("         Configuration version ") + FormatVersion(currentVersion) +
                    QStringLiteral(" is newer than firmware ") + newText + QLatin1Char('.'));
    else
        host.AddLog(QStringLiteral("         Configuration version ") + PrintableText(versionText) +
                    QStringLiteral(" cannot be compared with firmware ") + newText + QLatin1Char('.'));
    carried.originalUnconverted = true;
}

void UploadRun::convertChosenConfiguration()
{
    const QString chosenFile = job.file;
    const float fileVersion = versionOf(configuration.chosenHeader);

    // ConfigConverted holds the outcome of each step in turn, as PreserveConfig does in
    // preserveDeviceConfiguration.
    configuration.ConfigConverted = client.ChangeRemoteDir(QStringLiteral("config"));
    if (!configuration.ConfigConverted) {
        host.ReportError(QStringLiteral("Configuration Directory not found"), lastError());
    } else {
        QFile::remove(configCurrentCopy());
        QFile::remove(configUploadCopy());
        host.AddLog(QStringLiteral("Downloading Current Configuration Restore file"));
        configuration.ConfigConverted =
            FtpDownloadFile(client, progress, 15, configuration.ConfigCurrentName + QStringLiteral(".crf"),
                            configCurrentCopy(), job, host);
        if (configuration.ConfigConverted)
            configuration.ConfigConverted = convertChosenForDevice(chosenFile, fileVersion);
        client.ChangeRemoteDir(QStringLiteral("../"));
    }
    // When no converted copy will replace the chosen file, the restore decision follows the chosen
    // file's own version.
    if (!configuration.ConfigConverted && NeedsRestoreAfterInstall(-1, -1, fileVersion, image.FirmwareV2)) {
        configuration.RestoreConfigAfterInstall = true;
        configuration.LegacyConfigFirmware = IsLegacyConfigCode(VersionCode(fileVersion));
    }
}

// Converts a chosen configuration file up to the version of the device's own configuration;
// true when the converted copy is to be uploaded in place of the chosen file.
bool UploadRun::convertChosenForDevice(const QString& chosenFile, float fileVersion)
{
    QString error;
    const std::optional<ConfigHeader> device = ReadConfigHeader(configCurrentCopy(), error);
    if (!device) {
        host.AddLog(QStringLiteral("Warning: Unable to upgrade configuration due to: ") + error);
        return false;
    }
    const float deviceVersion = versionOf(*device);
    // Conversion only goes upward: a chosen file at 1.230 on a device at 1.236 is converted to
    // 1.236. An equal, older or non-convertible device version leaves the chosen file as it is.
    if (!IsConvertibleConfigVersion(deviceVersion) || !(deviceVersion > fileVersion))
        return false;
    const QString deviceText = FormatVersion(deviceVersion);
    host.AddLog(QStringLiteral("Upgrading Current Configuration Restore to firmware ") + deviceText);
    // Here the restore decision and the legacy choice follow the device's version, the version the
    // file is converted to.
    if (NeedsRestoreAfterInstall(-1, -1, deviceVersion, image.FirmwareV2)) {
        configuration.RestoreConfigAfterInstall = true;
        configuration.LegacyConfigFirmware = IsLegacyConfigCode(VersionCode(deviceVersion));
    }
    // The library checked is the one for the chosen file's version, the version the conversion
    // reads from.
    if (!RegistersLibraryExists(host.RunInstallation(), fileVersion)) {
        logUnsupportedVersion(FormatVersion(fileVersion));
        return false;
    }
    return convertConfiguration(chosenFile, configUploadCopy(), deviceText, RestoreFileErrorBufferSize);
}

int UploadRun::flagsVersion(const QString& versionText) const
{
    const QByteArray text = versionText.toLatin1();
    // First-generation targets use the firmware's bootloader flags. Other targets need a known
    // model key, and an unknown key gives 0.
    if (device.target.IsG1)
        return ConfigRegisters::GetFirmwareBootLoaderFlagsVersion(text.constData());
    if (!IsModelKey(device.TargetKey.constData()))
        return 0;
    return ConfigRegisters::GetTargetBootLoaderFlagsVersion(text.constData(), device.TargetKey.constData());
}

void UploadRun::logUnsupportedVersion(const QString& versionText)
{
    host.AddLog(QStringLiteral("Warning: Unable to upgrade configuration."));
    host.AddLog(QStringLiteral("         Firmware version ") + versionText + QStringLiteral(" is not supported."));
}

bool UploadRun::convertConfiguration(const QString& input, const QString& output, const QString& versionText,
                                     int errorBufferSize)
{
    QByteArray errorText(errorBufferSize, '\0');
    // For a target that is not first-generation and has an unknown key, a fixed reason replaces
    // the buffer and the converter is never called. Otherwise the converter fills the buffer.
    if (!device.target.IsG1 && !IsModelKey(device.TargetKey.constData()))
        errorText = "the device reports no known model";
    else if (convertWithRegisters(registers, device.target.IsG1, device.TargetKey, input, output, versionText,
                                  errorText))
        return true;
    // Both failure paths log the reason, then a hint that a newer release may be needed.
    host.AddLog(QStringLiteral("Warning: Unable to upgrade configuration due to: ") +
                QString::fromLocal8Bit(errorText.constData()));
    host.AddLog(QStringLiteral("         Newer version of Quillmark may be required."));
    return false;
}
