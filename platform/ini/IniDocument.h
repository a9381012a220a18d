#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The content of a settings file in the classic INI form: "[Section]" headers and "Key=Value"
// lines. Sections and keys compare case-insensitively. The document keeps every line as the bytes
// it was read with, its own line end included, so Bytes() gives back the input unchanged except for
// the lines that SetValue() changed or added.
//
// Each line is decoded on its own: as UTF-8 when it is valid UTF-8, otherwise as Latin-1 (files
// written by older tools in a Windows code page). Changed and added lines are written in UTF-8
// and end as the file's first line does (LF in an empty file).
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument FromBytes(const QByteArray& content);
    QByteArray Bytes() const;

    // The value of the first such key, trimmed; nothing when the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // The keys of a section (all headers of that name), first spelling of each.
    QStringList Keys(const QString& section) const;
    // Replaces the value of the first such key, or adds the key at the end of its section (a new
    // section at the end of the document). A key that already holds the value keeps its line as
    // it is. Line breaks in the value become blanks.
    void SetValue(const QString& section, const QString& key, const QString& value);

private:
    struct Line {
        QByteArray bytes;  // without its line end
        QByteArray end;    // "\r\n", "\n", or empty for a last line without one
        QString text;      // decoded bytes
        QString section;   // section the line belongs to (empty before the first header)
        QString key;       // key of a "Key=Value" line; empty otherwise
        bool header = false;
    };

    static Line parsedLine(QByteArray bytes, QByteArray end, const QString& section);
    std::optional<size_t> findKey(const QString& section, const QString& key) const;
    std::optional<size_t> findSectionEnd(const QString& section) const;
    void insertLine(size_t index, const QByteArray& bytes, const QString& section);
    QByteArray newLineEnd() const;

    std::vector<Line> lines;
};
