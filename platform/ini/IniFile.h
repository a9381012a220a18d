#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A settings file in the classic INI form: "[Section]" headers and "Key=Value" lines.
// Sections and keys compare case-insensitively; unknown lines, keys and their order are kept.
// The file is read once on first access; every write saves the whole file atomically
// (a temporary file in the same folder, then a rename).
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return filePath; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal integer; a missing key or a value that is not a number gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // True for any non-zero number; a missing key or a value that is not a number gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const;

    // Each write saves the whole file; false when the file could not be written (see lastError()).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    QString lastError() const { return writeError; }

private:
    struct Line {
        QString text;      // the line as read, or as written for a changed key
        QString section;   // section the line belongs to (empty before the first header)
        QString key;       // key of a "Key=Value" line; empty otherwise
        bool header = false;
    };

    void loadOnce() const;
    std::optional<size_t> findKey(const QString& section, const QString& key) const;
    std::optional<size_t> findSectionEnd(const QString& section) const;
    bool save();

    QString filePath;
    mutable bool loaded = false;
    mutable std::vector<Line> lines;
    QString writeError;
};
