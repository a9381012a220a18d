#include "network/DeviceIdentification.h"

#include "network/ImageChecks.h"
#include "run/Target.h"
#include "platform/registers/VersionText.h"

#include <QStringDecoder>

namespace {

// The lines of "SysInfo.txt" that identify the device.
struct SysInfoLabel {
    QLatin1String label;
    QString Target::*field;
};

const SysInfoLabel sysInfoLabels[] = {
    {QLatin1String("Model Name:"), &Target::ModelName},
    {QLatin1String("M4 Firmware:"), &Target::FirmwareVersion},
    {QLatin1String("Model CodeID:"), &Target::ModelCodeID},
};

// Without leading and trailing blanks and control characters.
QString trimmedValue(QStringView text)
{
    while (!text.isEmpty() && text.front().unicode() <= ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= ' ')
        text.chop(1);
    return text.toString();
}

// Appends `c`, or "\x1b" and the like for a control character other than the tab: a terminal or
// viewer that shows the log then acts on none of them (no title, colour or overwritten line).
void appendPrintable(QString& printable, QChar c)
{
    if (c.category() != QChar::Other_Control || c == QLatin1Char('\t')) {
        printable.append(c);
        return;
    }
    // Every control character lies below U+0100.
    printable.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
}

} // namespace

void ParseSysInfo(const QStringList& lines, Target& target)
{
    for (const QString& line : lines) {
        for (const SysInfoLabel& label : sysInfoLabels) {
            if (line.startsWith(label.label, Qt::CaseSensitive))
                target.*label.field = trimmedValue(QStringView(line).sliced(label.label.size()));
        }
    }
    target.IsG1 = false;
}

QStringList SysInfoLines(const QByteArray& content)
{
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(content);
    QStringDecoder decoder(marked.value_or(QStringConverter::System));
    const QString text = decoder.decode(content);

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

QString PrintableText(const QString& text)
{
    QString printable;
    printable.reserve(text.size());
    for (const QChar c : text)
        appendPrintable(printable, c);
    return printable;
}

QString PrintableLines(const QString& text)
{
    QString printable;
    printable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            printable.append(QLatin1Char('\n'));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            appendPrintable(printable, c);
        }
    }
    return printable;
}

QString ReportedFirmwareVersion(const QStringList& lines)
{
    Target target;
    ParseSysInfo(lines, target);
    const QByteArray text = target.FirmwareVersion.toUtf8();
    const std::optional<double> version = VersionText::Parse(std::string_view(text.constData(), text.size()));
    if (!version)
        return PrintableText(target.FirmwareVersion);
    return FormatVersion(static_cast<float>(*version));
}
