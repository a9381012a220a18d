#include "network/ImageChecks.h"

#include "network/DeviceIdentification.h"
#include "run/RunHost.h"
#include "platform/install/Installation.h"
#include "network/FileHeaders.h"
#include "run/Target.h"
#include "platform/registers/ConfigRegisters.h"
#include "platform/registers/VersionText.h"

#include <QFileInfo>

#include <charconv>
#include <stdexcept>

namespace {

// The decimal thresholds are double constants; a float version is widened before the comparison.
constexpr double ConvertibleConfigAbove = 1.235;
constexpr double LongResetFirmwareAbove = 2.201;
constexpr double LongResetConfigBelow = 2.202;
constexpr int LegacyConfigCodeBelow = 1236;
constexpr int FirmwareV2CodeFrom = 2000;

const QString detailIndent = QStringLiteral("           ");

// The images the tool knows, with the name a mismatch line gives them.
struct ImageModel {
    int32_t id;
    bool firstGeneration;
    const char* name;
};

const ImageModel imageModels[] = {
    {ModelIdC6600G1, true, "Model C6600-G1"},  {ModelIdDisplayG1, true, "Model QkMeterKT-G1"},
    {ModelIdC6700G2, false, "Model C6700-G2"}, {ModelIdC6800G2, false, "Model C6800-G2"},
    {ModelIdAnyG1, true, "Model C6600-G1"},
};

const ImageModel* imageModelOf(int32_t id)
{
    for (const ImageModel& model : imageModels) {
        if (model.id == id)
            return &model;
    }
    return nullptr;
}

bool isFirstGenerationDevice(int deviceId)
{
    return deviceId == ModelIdC6600G1 || deviceId == ModelIdDisplayG1;
}

// Without leading and trailing blanks and control characters.
QString trimmedText(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= ' ')
        ++start;
    while (end > start && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.sliced(start, end - start);
}

} // namespace

bool CheckFirmwareModel(Target& target, ImageHeader header, bool& targetIsG2, RunHost& host)
{
    const int deviceId = DeviceModelId(target);
    const ImageModel* image = imageModelOf(header.ModelId);

    bool match = header.ModelId == deviceId;
    if (image && !image->firstGeneration)
        targetIsG2 = true;
    if (header.ModelId == ModelIdAnyG1 && isFirstGenerationDevice(deviceId))
        match = true;
    if (!match) {
        host.ReportError(QStringLiteral("Firmware Binary is not supported on device"), QString());
        const QString imageName =
            image ? QString::fromLatin1(image->name)
                  : QStringLiteral("ModelID ") +
                        QString::number(static_cast<quint32>(header.ModelId), 16).toUpper().rightJustified(8, QLatin1Char('0'));
        host.AddLog(detailIndent + QStringLiteral("Target Model ") + PrintableText(target.ModelName) +
                    QStringLiteral(" does not support uploading binaries from ") + imageName);
    }
    if (image && image->firstGeneration)
        target.IsG1 = true;
    return match;
}

bool CheckConfigurationModel(Target& target, ConfigHeader header, RunHost& host)
{
    const QString modelText = trimmedText(QString::fromLocal8Bit(header.ModelText));
    const bool match = modelText == target.ModelName;
    if (match) {
        if (isFirstGenerationDevice(DeviceModelId(target)))
            target.IsG1 = true;
    } else {
        host.ReportError(QStringLiteral("Configuration File is not supported on device"), QString());
        host.AddLog(detailIndent + QStringLiteral("Target Model ") + PrintableText(target.ModelName) +
                    QStringLiteral(" does not support uploading configuration files from Model ") +
                    PrintableText(modelText));
    }
    return match;
}

int VersionCode(float version)
{
    const std::optional<int> code = VersionText::Code(version);
    if (!code)
        throw std::invalid_argument("'" + VersionText::Format(version) + "' has no version code");
    return *code;
}

// Parses with "." as decimal mark and leaves every process-wide setting alone: the version texts
// this program writes are formatted locale-independently (FormatVersion).
double VersionToFloat(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::optional<double> version = VersionText::Parse(std::string_view(bytes.constData(), bytes.size()));
    if (!version)
        throw std::invalid_argument("'" + PrintableText(text).toStdString() + "' is not a valid floating point value");
    return *version;
}

bool RegistersLibraryExists(const Installation& install, float version)
{
    return QFileInfo::exists(install.filePath(ConfigRegisters::RegisterMapName(VersionCode(version))));
}

bool NeedsRestoreAfterInstall(int flagsVersionA, int flagsVersionB, float version, bool& firmwareV2)
{
    const int code = VersionCode(version);
    firmwareV2 = IsFirmwareV2Code(code);
    return flagsVersionA != flagsVersionB || IsLegacyConfigCode(code);
}

QString FormatVersion(float version)
{
    return QString::fromStdString(VersionText::Format(version));
}

std::optional<int> ParseModelCodeId(const QString& digits)
{
    const QByteArray text = digits.toLatin1();
    unsigned long long value = 0;
    const auto parsed = std::from_chars(text.constData(), text.constData() + text.size(), value, 16);
    if (text.isEmpty() || parsed.ec != std::errc() || parsed.ptr != text.constData() + text.size() ||
        value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<int>(static_cast<uint32_t>(value));
}

int DeviceModelId(const Target& target)
{
    const std::optional<int> id = ParseModelCodeId(target.ModelCodeID);
    if (!id) {
        throw std::invalid_argument("'0x" + PrintableText(target.ModelCodeID).toStdString() +
                                    "' is not a valid integer value");
    }
    return *id;
}

bool IsConvertibleConfigVersion(float version)
{
    return static_cast<double>(version) > ConvertibleConfigAbove;
}

bool IsLegacyConfigCode(int versionCode)
{
    return versionCode < LegacyConfigCodeBelow;
}

bool IsFirmwareV2Code(int versionCode)
{
    return versionCode >= FirmwareV2CodeFrom;
}

bool NeedsLongResetWait(float newFirmware, float currentConfig)
{
    return static_cast<double>(newFirmware) > LongResetFirmwareAbove &&
           static_cast<double>(currentConfig) < LongResetConfigBelow;
}
