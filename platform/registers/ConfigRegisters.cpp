/*
 * Rewrites the version in the 50-byte header of a configuration file and tells which boot-loader
 * flags version a version uses. The C-style entry points return 1 or 0 and copy a failure reason
 * into a caller's buffer. convert() checks the arguments, reads the file, and requires the
 * register map for the header's version. It then puts the target version into the header field and
 * saves the result durably.
 */
#include "platform/registers/ConfigRegisters.h"

#include "platform/files/DurableFile.h"
#include "platform/registers/VersionText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The header that every configuration restore file and archive begins with.
constexpr qsizetype HeaderSize = 50;
// The version field is the header's last 21 bytes (29 + 21 = 50) and holds text that ends in a
// NUL.
constexpr qsizetype VersionOffset = 29;
constexpr qsizetype VersionSize = 21;

constexpr int FlagsChangedFirst = 1236;   // version code
constexpr int FlagsChangedSecond = 2000;  // version code

QString quoted(const QByteArray& text)
{
    return QLatin1Char('"') + QString::fromLocal8Bit(text) + QLatin1Char('"');
}

std::optional<int> versionCodeOf(const QByteArray& text)
{
    const std::optional<double> version = VersionText::Parse(std::string_view(text.constData(), text.size()));
    if (!version)
        return std::nullopt;
    // The parsed number goes through float before Thousandths. A code below zero or above INT_MAX
    // counts as no version.
    const std::optional<long long> code = VersionText::Thousandths(static_cast<float>(*version));
    if (!code || *code < 0 || *code > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*code);
}

int flagsVersionOf(int versionCode)
{
    // A code below 1236 gives 1, a code from 1236 to 1999 gives 2, and 2000 or above gives 3.
    if (versionCode < FlagsChangedFirst)
        return 1;
    return versionCode < FlagsChangedSecond ? 2 : 3;
}

// The header's version text: up to the first NUL byte of its field.
std::optional<QByteArray> headerVersionText(const QByteArray& content)
{
    const QByteArray field = content.mid(VersionOffset, VersionSize);
    // A 21-byte field without any NUL has no end, so it is rejected rather than read as 21
    // characters.
    const qsizetype end = field.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    return field.left(end);
}

int fail(const QString& reason, char* errorText, size_t errorSize)
{
    if (errorText && errorSize > 0) {
        const QByteArray text = reason.toLocal8Bit();
        // This leaves room for the NUL: with errorSize 8, a 20-byte reason keeps only its first 7
        // bytes.
        const size_t length = std::min(static_cast<size_t>(text.size()), errorSize - 1);
        std::memcpy(errorText, text.constData(), length);
        errorText[length] = '\0';
    }
    return 0;
}

} // namespace

bool IsModelKey(const char* key)
{
    // Only ASCII letters and digits pass. A null or empty key, or any other character such as a
    // blank or '-', gives false.
    if (!key || !*key)
        return false;
    for (const char* c = key; *c; ++c) {
        const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
        if (!letter && !(*c >= '0' && *c <= '9'))
            return false;
    }
    return true;
}

ConfigRegisters::ConfigRegisters(QString installFolder) : folder(std::move(installFolder)) {}

QString ConfigRegisters::RegisterMapName(int versionCode)
{
    // Code 1236 names "Registers/C6x00_FR1236.so", relative to the installation folder.
    return QStringLiteral("Registers/C6x00_FR") + QString::number(versionCode) + QStringLiteral(".so");
}

int ConfigRegisters::GetFirmwareBootLoaderFlagsVersion(const char* versionText)
{
    const std::optional<int> code = versionText ? versionCodeOf(versionText) : std::nullopt;
    // 0 stands for a null or unreadable version, apart from the 1 to 3 of a readable one.
    return code ? flagsVersionOf(*code) : 0;
}

int ConfigRegisters::GetTargetBootLoaderFlagsVersion(const char* versionText, const char* modelKey)
{
    if (!IsModelKey(modelKey))
        return 0;
    return GetFirmwareBootLoaderFlagsVersion(versionText);
}

int ConfigRegisters::ConvertToFirmwareVersion(const char* inputPath, const char* outputPath, const char* versionText,
                                              char* errorText, size_t errorSize) const
{
    const QString reason = convert(inputPath, outputPath, versionText);
    return reason.isEmpty() ? 1 : fail(reason, errorText, errorSize);
}

int ConfigRegisters::ConvertToTargetVersion(const char* inputPath, const char* outputPath, const char* versionText,
                                            const char* modelKey, char* errorText, size_t errorSize) const
{
    // The model key is only checked for its characters; after that, the conversion is the same as
    // for the firmware version.
    if (!IsModelKey(modelKey)) {
        return fail(QStringLiteral("Model key ") + quoted(modelKey ? modelKey : "") +
                        QStringLiteral(" is not a model name of letters and digits"),
                    errorText, errorSize);
    }
    return ConvertToFirmwareVersion(inputPath, outputPath, versionText, errorText, errorSize);
}

// The reason of a failure, or empty on success.
QString ConfigRegisters::convert(const char* inputPath, const char* outputPath, const char* versionText) const
{
    if (!inputPath || !*inputPath || !outputPath || !*outputPath || !versionText)
        return QStringLiteral("Conversion called without an input path, an output path or a version");

    const QByteArray targetVersion(versionText);
    // The target must parse as a version and stay under 21 bytes, so that the field still ends in
    // a NUL. Its code is not used further.
    if (!versionCodeOf(targetVersion) || targetVersion.size() >= VersionSize)
        return QStringLiteral("Target version ") + quoted(targetVersion) + QStringLiteral(" is not a version number");

    const QString inputName = QFile::decodeName(inputPath);
    QFile input(inputName);
    if (!input.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to read configuration ") + inputName + QStringLiteral(": ") + input.errorString();
    QByteArray content = input.readAll();
    // readAll reports no failure by itself, so the device error is checked after it.
    if (input.error() != QFileDevice::NoError)
        return QStringLiteral("Unable to read configuration ") + inputName + QStringLiteral(": ") + input.errorString();
    if (content.size() < HeaderSize) {
        return QStringLiteral("Configuration ") + inputName + QStringLiteral(" is ") + QString::number(content.size()) +
               QStringLiteral(" bytes long, shorter than its ") + QString::number(HeaderSize) +
               QStringLiteral("-byte header");
    }

    const std::optional<QByteArray> sourceVersion = headerVersionText(content);
    if (!sourceVersion)
        return QStringLiteral("The version in the header of configuration ") + inputName + QStringLiteral(" has no end");
    const std::optional<int> sourceCode = versionCodeOf(*sourceVersion);
    if (!sourceCode) {
        return QStringLiteral("The version ") + quoted(*sourceVersion) + QStringLiteral(" of configuration ") +
               inputName + QStringLiteral(" is not a version number");
    }

    const QString mapName = RegisterMapName(*sourceCode);
    // The register map is looked up for the source version, not the target version.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + mapName)) {
        return QStringLiteral("Register map ") + mapName + QStringLiteral(" for version ") +
               QString::fromLocal8Bit(*sourceVersion) + QStringLiteral(" is not installed");
    }

    QByteArray versionField = targetVersion;  // shorter than the field: it keeps a NUL
    // A 4-byte target gets 17 NULs, so replace swaps exactly 21 bytes and the file keeps its
    // length.
    versionField.append(VersionSize - versionField.size(), '\0');
    content.replace(VersionOffset, VersionSize, versionField);

    const QString outputName = QFile::decodeName(outputPath);
    DurableFile output(outputName);
    if (!output.Open() || !output.Write(content) || !output.Commit())
        return QStringLiteral("Unable to write configuration ") + outputName + QStringLiteral(": ") + output.ErrorString();
    return {};
}
