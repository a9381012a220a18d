/*
 * Keeps an INI file as its original lines, each with its bytes, its line end, its decoded text and
 * its parsed section and key, so that Bytes gives back an untouched file byte for byte. Parsing
 * carries each header's section forward to the lines after it. Section and key names match without
 * regard to case. SetValue rewrites a key's line in place, or inserts one after the last non-blank
 * line of its section, or appends a new section at the end.
 */
#include "platform/ini/IniDocument.h"

#include <QStringDecoder>

#include <utility>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decoded(const QByteArray& bytes)
{
    // Each line is decoded on its own, so one line holding Latin-1 bytes falls back to Latin-1
    // without changing how the other lines read.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

IniDocument::Line IniDocument::parsedLine(QByteArray bytes, QByteArray end, const QString& section)
{
    Line line{std::move(bytes), std::move(end), {}, section, {}, false};
    line.text = decoded(line.bytes);
    const QString trimmed = line.text.trimmed();
    // "[ Main ]" gives the section "Main", which then becomes the section of every line after it
    // up to the next header.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        line.section = trimmed.mid(1, trimmed.size() - 2).trimmed();
        line.header = true;
    } else if (!trimmed.startsWith(QLatin1Char(';'))) {
        // Only a line with text before its first "=" has a key: "=x", comment lines and lines
        // without "=" keep an empty key and are ignored by lookups.
        const qsizetype eq = line.text.indexOf(QLatin1Char('='));
        if (eq > 0)
            line.key = line.text.left(eq).trimmed();
    }
    return line;
}

IniDocument IniDocument::FromBytes(const QByteArray& content)
{
    IniDocument document;
    QString section;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        // A last line without a newline keeps an empty end, so Bytes adds no line break the file
        // did not have; a CR before LF moves into the end, keeping CRLF files as they were.
        QByteArray bytes = content.mid(start, newline < 0 ? -1 : newline - start);
        QByteArray end;
        if (newline >= 0) {
            end = QByteArrayLiteral("\n");
            if (bytes.endsWith('\r')) {
                bytes.chop(1);
                end.prepend('\r');
            }
        }
        Line line = parsedLine(std::move(bytes), std::move(end), section);
        section = line.section;
        document.lines.push_back(std::move(line));
        start = newline < 0 ? content.size() : newline + 1;
    }
    return document;
}

QByteArray IniDocument::Bytes() const
{
    QByteArray content;
    for (const Line& line : lines)
        content += line.bytes + line.end;
    return content;
}

std::optional<size_t> IniDocument::findKey(const QString& section, const QString& key) const
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        // With duplicate keys the first one wins, for both reading and writing.
        if (!line.header && !line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return std::nullopt;
}

std::optional<size_t> IniDocument::findSectionEnd(const QString& section) const
{
    std::optional<size_t> end;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.header) {
            if (inSection)
                break;
            // Only the first header of a given name opens the section; the scan stops at the next
            // header after it.
            inSection = sameName(line.section, section);
        }
        // The end lies after the last non-blank line: for "[A]", "x=1", "", "[B]" it is 2, so a
        // new key goes before the blank line that separates the sections.
        if (inSection && (line.header || !line.text.trimmed().isEmpty()))
            end = i + 1;
    }
    return end;
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const
{
    const auto index = findKey(section, key);
    if (!index)
        return std::nullopt;
    const QString& text = lines[*index].text;
    // The value is everything after the first "=", trimmed: "k = a=b " gives "a=b".
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QStringList IniDocument::Keys(const QString& section) const
{
    QStringList keys;
    for (const Line& line : lines) {
        // Each name is listed once, in the spelling of its first occurrence.
        if (!line.header && !line.key.isEmpty() && sameName(line.section, section)
            && !keys.contains(line.key, Qt::CaseInsensitive))
            keys.append(line.key);
    }
    return keys;
}

QByteArray IniDocument::newLineEnd() const
{
    // New lines copy the first line end found, so a CRLF file stays CRLF; a document with no line
    // ends at all uses LF.
    for (const Line& line : lines) {
        if (!line.end.isEmpty())
            return line.end;
    }
    return QByteArrayLiteral("\n");
}

void IniDocument::insertLine(size_t index, const QByteArray& bytes, const QString& section)
{
    const QByteArray end = newLineEnd();
    // A previous line that was the file's last, without an end, gets one so the inserted line
    // starts on a line of its own.
    if (index > 0 && lines[index - 1].end.isEmpty())
        lines[index - 1].end = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), parsedLine(bytes, end, section));
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    // Line breaks in a value would split it into lines of their own.
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    if (const auto index = findKey(section, key)) {
        Line& line = lines[*index];
        // An unchanged value leaves the line's bytes as they were, spacing included.
        if (Value(section, key) == flat)
            return;
        // The key as read, in UTF-8 like the value: a key read as Latin-1 beside a UTF-8 value
        // would make the whole line read as Latin-1 again.
        line = parsedLine(line.key.toUtf8() + '=' + flat.toUtf8(), line.end, line.section);
    } else if (const auto end = findSectionEnd(section)) {
        // The section is taken from the line before the end, so the inserted line carries the
        // section name as the file spells it.
        insertLine(*end, key.toUtf8() + '=' + flat.toUtf8(), lines[*end - 1].section);
    } else {
        // A blank line separates the new section from the last one, unless the document is empty
        // or already ends with a blank line.
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            insertLine(lines.size(), QByteArray(), lines.back().section);
        insertLine(lines.size(), '[' + section.toUtf8() + ']', section);
        insertLine(lines.size(), key.toUtf8() + '=' + flat.toUtf8(), section);
    }
}
