#pragma once

#include <QString>

// The installation folder (the executable's folder unless a caller names another) and the
// settings of the installation itself in "Installation.ini", which the program never writes.
class Installation {
public:
    static constexpr const char* DefaultCipherKey =
        "9C4E21B07FA35D8E6B12C09A47F3E85D20B6A9C14E7F03D58A2C61B9E04F7D36";

    explicit Installation(QString folder);

    // The folder without a trailing separator.
    const QString& folder() const { return installFolder; }
    // A file or folder beside the executable.
    QString filePath(const QString& name) const;
    bool folderExists() const;

    // [Security] CipherKey: 64 hexadecimal digits.
    QString cipherKey() const;
    // [Security] FallbackPassword: fills the password field when none is stored.
    QString fallbackPassword() const;
    // [FileTypes] <fileType>: the open command registered for a kind of file, for example `TBQ.File`.
    QString openCommand(const QString& fileType) const;

private:
    QString readSetting(const QString& section, const QString& key, const QString& defaultValue) const;

    QString installFolder;
};
