/*
 * Finds files in the installation folder and reads its settings from Installation.ini there. Each
 * read builds a fresh IniFile, so the file is read again on every call, and a missing file or key
 * gives the default.
 */
#include "platform/install/Installation.h"

#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

// cleanPath removes a trailing separator (except on a root), so the single '/' that filePath adds
// does not double up.
Installation::Installation(QString folder) : installFolder(QDir::cleanPath(std::move(folder))) {}

QString Installation::filePath(const QString& name) const
{
    return installFolder + QLatin1Char('/') + name;
}

bool Installation::folderExists() const
{
    return QFileInfo(installFolder).isDir();
}

QString Installation::readSetting(const QString& section, const QString& key, const QString& defaultValue) const
{
    const IniFile settings(filePath(QStringLiteral("Installation.ini")));
    return settings.ReadString(section, key, defaultValue);
}

QString Installation::cipherKey() const
{
    return readSetting(QStringLiteral("Security"), QStringLiteral("CipherKey"), QLatin1String(DefaultCipherKey));
}

QString Installation::fallbackPassword() const
{
    return readSetting(QStringLiteral("Security"), QStringLiteral("FallbackPassword"), QString());
}

QString Installation::openCommand(const QString& fileType) const
{
    return readSetting(QStringLiteral("FileTypes"), fileType, QString());
}
