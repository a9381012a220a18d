#include "network/FileHeaders.h"

#include "platform/registers/VersionText.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <bit>

namespace {

constexpr qsizetype ImageVersionOffset = 4;
constexpr qsizetype ImageModelIdOffset = 24;

struct TextField {
    qsizetype offset;
    qsizetype size;
    const char* name;
};

constexpr TextField ConfigModelField{9, 20, "model name"};
constexpr TextField ConfigVersionField{29, 21, "version"};

QString tooShort(qsizetype size, int headerSize, const char* what)
{
    return QStringLiteral("The file is %1 bytes long, shorter than the %2-byte %3 header")
        .arg(size)
        .arg(headerSize)
        .arg(QLatin1String(what));
}

std::optional<QByteArray> textOf(QByteArrayView data, const TextField& field, QString& error)
{
    const QByteArrayView bytes = data.sliced(field.offset, field.size);
    const qsizetype end = bytes.indexOf('\0');
    if (end < 0) {
        error = QStringLiteral("The %1 in the configuration header does not end within its %2 bytes")
                    .arg(QLatin1String(field.name))
                    .arg(field.size);
        return std::nullopt;
    }
    return bytes.first(end).toByteArray();
}

// A version the run can work with: a number whose thousandths fit an int.
bool isUsableVersion(float version)
{
    return VersionText::Code(version).has_value();
}

bool isUsableVersionText(const QByteArray& text)
{
    const std::optional<double> version = VersionText::Parse(std::string_view(text.constData(), text.size()));
    return version && isUsableVersion(static_cast<float>(*version));
}

// Why a header's version rules it out; empty when the run can work with it.
QString unusableImageVersion(const ImageHeader& header)
{
    if (isUsableVersion(header.Version))
        return QString();
    return QStringLiteral("The image version is not a valid version: ") +
           QString::fromStdString(VersionText::Format(header.Version));
}

QString unusableConfigVersion(const ConfigHeader& header)
{
    if (isUsableVersionText(header.VersionText))
        return QString();
    return QStringLiteral("The configuration version is not a valid version: ") +
           QString::fromLocal8Bit(header.VersionText);
}

// Reads the header at the start of the file and checks its version. A file that cannot be read is
// refused with the file system's reason; a refused header's reason is put after the file's name.
template <typename Header>
std::optional<Header> readHeader(const QString& path, std::optional<Header> (*parse)(QByteArrayView, QString&),
                                 QString (*unusableVersion)(const Header&), QString& error)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    QByteArray start;
    if (file.open(QIODevice::ReadOnly))
        start = file.read(Header::Size);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Unable to read ") + fileName + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    std::optional<Header> header = parse(start, error);
    if (header) {
        const QString reason = unusableVersion(*header);
        if (!reason.isEmpty()) {
            error = reason;
            header.reset();
        }
    }
    if (!header)
        error = fileName + QStringLiteral(": ") + error;
    return header;
}

} // namespace

std::optional<ImageHeader> ParseImageHeader(QByteArrayView data, QString& error)
{
    if (data.size() < ImageHeader::Size) {
        error = tooShort(data.size(), ImageHeader::Size, "firmware image");
        return std::nullopt;
    }
    ImageHeader header;
    header.Version = std::bit_cast<float>(qFromLittleEndian<quint32>(data.data() + ImageVersionOffset));
    header.ModelId = qFromLittleEndian<qint32>(data.data() + ImageModelIdOffset);
    return header;
}

std::optional<ConfigHeader> ParseConfigHeader(QByteArrayView data, QString& error)
{
    if (data.size() < ConfigHeader::Size) {
        error = tooShort(data.size(), ConfigHeader::Size, "configuration");
        return std::nullopt;
    }
    std::optional<QByteArray> model = textOf(data, ConfigModelField, error);
    if (!model)
        return std::nullopt;
    std::optional<QByteArray> version = textOf(data, ConfigVersionField, error);
    if (!version)
        return std::nullopt;
    return ConfigHeader{std::move(*model), std::move(*version)};
}

std::optional<ImageHeader> ReadImageHeader(const QString& path, QString& error)
{
    return readHeader<ImageHeader>(path, ParseImageHeader, unusableImageVersion, error);
}

std::optional<ConfigHeader> ReadConfigHeader(const QString& path, QString& error)
{
    return readHeader<ConfigHeader>(path, ParseConfigHeader, unusableConfigVersion, error);
}
