// A settings file as another tool or an older version left it, and one write into it: the file
// reads back byte for byte, the written key holds its value, and every line the write did not
// change comes back byte-equal. The input is "section\nkey\nvalue\n" followed by the file.
#include "FuzzCheck.h"

#include "platform/ini/IniDocument.h"

#include <QByteArrayList>

#include <algorithm>

namespace {

// A section or key name as the program writes them: no blanks around it, nothing that would make
// its line a header, a comment or another key.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name != name.trimmed())
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QLatin1Char('[') || c == QLatin1Char(']') ||
               c == QLatin1Char('=') || c == QLatin1Char(';');
    });
}

// The lines of `content`, each with its own line end.
QByteArrayList linesOf(const QByteArray& content)
{
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        const qsizetype end = newline < 0 ? content.size() : newline + 1;
        lines.append(content.sliced(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzBytes(data, size);
    QByteArrayList fields = input.split('\n');
    if (fields.size() < 4)
        return 0;
    const QString section = QString::fromUtf8(fields[0]);
    const QString key = QString::fromUtf8(fields[1]);
    const QString value = QString::fromUtf8(fields[2]);
    if (!isPlainName(section) || !isPlainName(key))
        return 0;
    const QByteArray file = input.sliced(fields[0].size() + fields[1].size() + fields[2].size() + 3);

    IniDocument document = IniDocument::FromBytes(file);
    FUZZ_CHECK(document.Bytes() == file);
    const std::optional<QString> before = document.Value(section, key);

    document.SetValue(section, key, value);
    const QByteArray written = document.Bytes();
    QString flat = value;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    FUZZ_CHECK(IniDocument::FromBytes(written).Value(section, key) == flat.trimmed());
    if (before == flat) {
        FUZZ_CHECK(written == file);
        return 0;
    }

    // Apart from a common head and tail of whole lines, the write changed one line in place or
    // added up to three (blank line, header, key), giving a last line without a line end one.
    const QByteArrayList old = linesOf(file);
    const QByteArrayList now = linesOf(written);
    qsizetype head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const qsizetype oldChanged = old.size() - head - tail;
    const qsizetype nowChanged = now.size() - head - tail;
    if (before) {
        FUZZ_CHECK(oldChanged == 1 && nowChanged == 1);
    } else {
        FUZZ_CHECK(oldChanged <= 1 && nowChanged >= 1 && nowChanged <= oldChanged + 3);
        if (oldChanged == 1) {
            FUZZ_CHECK(!old[head].endsWith('\n'));
            const QByteArray added = now[head].sliced(std::min(old[head].size(), now[head].size()));
            FUZZ_CHECK(now[head].startsWith(old[head]) && (added == "\n" || added == "\r\n"));
        }
    }
    return 0;
}
