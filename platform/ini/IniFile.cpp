#include "platform/ini/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<int> parseInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

IniFile::IniFile(QString path) : filePath(std::move(path)) {}

void IniFile::loadOnce() const
{
    if (loaded)
        return;
    loaded = true;
    lines.clear();

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString content = decoder.decode(file.readAll());

    QString section;
    for (QString text : content.split(QLatin1Char('\n'))) {
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        Line line{text, section, {}, false};
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.section = section;
            line.header = true;
        } else if (!trimmed.startsWith(QLatin1Char(';'))) {
            const qsizetype eq = text.indexOf(QLatin1Char('='));
            if (eq > 0)
                line.key = text.left(eq).trimmed();
        }
        lines.push_back(std::move(line));
    }
    // A final line break leaves one empty line behind; it is written again on save.
    if (!lines.empty() && lines.back().text.isEmpty() && lines.back().key.isEmpty())
        lines.pop_back();
}

std::optional<size_t> IniFile::findKey(const QString& section, const QString& key) const
{
    loadOnce();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (!line.header && !line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::findSectionEnd(const QString& section) const
{
    loadOnce();
    std::optional<size_t> end;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.header) {
            if (inSection)
                break;
            inSection = sameName(line.section, section);
        }
        if (inSection && (line.header || !line.text.trimmed().isEmpty()))
            end = i + 1;
    }
    return end;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto index = findKey(section, key);
    if (!index)
        return defaultValue;
    const QString& text = lines[*index].text;
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    if (!ValueExists(section, key))
        return defaultValue;
    return parseInteger(ReadString(section, key, {})).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return findKey(section, key).has_value();
}

QStringList IniFile::ReadSection(const QString& section) const
{
    loadOnce();
    QStringList keys;
    for (const Line& line : lines) {
        if (!line.header && !line.key.isEmpty() && sameName(line.section, section)
            && !keys.contains(line.key, Qt::CaseInsensitive))
            keys.append(line.key);
    }
    return keys;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Line breaks in a value would split it into lines of their own.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    if (const auto index = findKey(section, key)) {
        Line& line = lines[*index];
        line.text = line.key + QLatin1Char('=') + flat;
    } else if (const auto end = findSectionEnd(section)) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*end),
                     Line{key + QLatin1Char('=') + flat, lines[*end - 1].section, key, false});
    } else {
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            lines.push_back(Line{QString(), lines.back().section, {}, false});
        lines.push_back(Line{QLatin1Char('[') + section + QLatin1Char(']'), section, {}, true});
        lines.push_back(Line{key + QLatin1Char('=') + flat, section, key, false});
    }
    return save();
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::save()
{
    QString content;
    for (const Line& line : lines)
        content += line.text + QLatin1Char('\n');

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        writeError = file.errorString();
        return false;
    }
    file.write(content.toUtf8());
    if (!file.commit()) {
        writeError = file.errorString();
        return false;
    }
    writeError.clear();
    return true;
}
