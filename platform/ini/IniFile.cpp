/*
 * Reads and writes one INI settings file through an IniDocument kept in memory. document() parses
 * the file on first use and serves every later read from that cache. Each write takes an
 * ExclusiveFileLock, rereads the file under it, applies its one key to that fresh document, and
 * saves it while the lock is held. The cache is then replaced by the result.
 */
#include "platform/ini/IniFile.h"

#include "platform/files/DurableFile.h"
#include "platform/ini/ExclusiveFileLock.h"

#include <QFile>

#include <utility>

namespace {

// The text is read in base 10 after trimming blanks: " 12 " gives 12, while "12abc", "0x10" and an
// empty text give nothing.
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

const IniDocument& IniFile::document() const
{
    if (!cached) {
        QFile file(filePath);
        // A file that cannot be opened reads as an empty document, and that empty document stays
        // cached until a write replaces it.
        cached = file.open(QIODevice::ReadOnly) ? IniDocument::FromBytes(file.readAll()) : IniDocument();
    }
    return *cached;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return document().Value(section, key).value_or(defaultValue);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto value = document().Value(section, key);
    if (!value)
        return defaultValue;
    return parseInteger(*value).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The default becomes 1 or 0 so that ReadInteger's fallback maps back to it: "2" reads true,
    // and "yes" gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return document().Value(section, key).has_value();
}

QStringList IniFile::ReadSection(const QString& section) const
{
    return document().Keys(section);
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // This makes sure cached is set, because the branch below changes it even when the file could
    // not be read.
    document();
    ExclusiveFileLock lock(filePath);
    const std::optional<QByteArray> onDisk = lock.ReadAll();
    if (!onDisk) {
        // Without the current content a save could undo other writers' keys: keep the value in memory only.
        cached->SetValue(section, key, value);
        writeError = lock.errorString();
        return false;
    }
    // The change is applied to the file as it is now on disk, so keys that other processes wrote
    // since the first read are kept.
    cached = IniDocument::FromBytes(*onDisk);
    cached->SetValue(section, key, value);
    const QByteArray content = cached->Bytes();
    if (content == *onDisk) {  // the key already held the value
        writeError.clear();
        return true;
    }
    return saveLocked(content);
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// This is called only while WriteString's lock is still held, so no other writer can come between
// the reread and the save.
bool IniFile::saveLocked(const QByteArray& content)
{
    DurableFile file(filePath);
    if (!file.Open() || !file.Write(content) || !file.Commit()) {
        writeError = file.ErrorString();
        return false;
    }
    writeError.clear();
    return true;
}
