#pragma once

#include "platform/ini/IniDocument.h"

#include <QString>
#include <QStringList>

// A settings file in the classic INI form (see IniDocument for the form, the encodings and what a
// write keeps). The file is read once on first access. Each write changes one key of the file as
// it is on disk at that moment: it takes an exclusive lock on the file, reads it again, applies its
// one change and saves the file atomically (a temporary file in the same folder, then a rename),
// so that processes sharing the file do not undo each other's keys.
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

    // False when the file could not be written (see lastError()); the value is kept in memory then.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    QString lastError() const { return writeError; }

private:
    const IniDocument& document() const;
    bool saveLocked(const QByteArray& content);

    QString filePath;
    mutable std::optional<IniDocument> cached;
    QString writeError;
};
