#pragma once

#include <QString>

#include <cstddef>

// The configuration-register library: converts a device configuration (a configuration restore
// file or archive) from the firmware version it was saved under to another version, and tells
// which firmware versions share their bootloader flags.
//
// Texts are 8-bit strings in the locale's encoding: paths are full local paths, versions have
// "." as decimal mark (the caller passes three decimals, "2.152"), a model key is a model name
// without its "-" (letters and digits only, "C6700G2").
//
// To read a configuration the library needs the register map of the configuration's version,
// "Registers/C6x00_FR<version code>.so" in the installation folder (version code: the version in
// thousandths, 2152 for 2.152). The maker's register maps are not available here, so a map only
// has to exist: the conversion carries every register value over unchanged and writes the new
// version into the header.
//
// Bootloader-flags versions: the flags changed with firmware 1.236 and 2.000, so a version below
// 1.236 gives 1, a version below 2.000 gives 2 and any later one 3; the same holds for every
// second-generation model. A text that is not a version (or a model key that is not one) gives 0.
class ConfigRegisters {
public:
    // The folder that holds "Registers" (the executable's folder).
    explicit ConfigRegisters(QString installFolder);

    // The register map of a version code, relative to the installation folder.
    static QString RegisterMapName(int versionCode);

    // First-generation devices.
    static int GetFirmwareBootLoaderFlagsVersion(const char* versionText);
    // Second-generation devices, per model.
    static int GetTargetBootLoaderFlagsVersion(const char* versionText, const char* modelKey);

    // Converts the configuration at inputPath for the firmware versionText and writes it to
    // outputPath. Non-zero on success; 0 on failure, with a NUL-terminated reason in errorText,
    // cut to errorSize bytes (NUL included).
    int ConvertToFirmwareVersion(const char* inputPath, const char* outputPath, const char* versionText,
                                 char* errorText, size_t errorSize) const;
    // The same for second-generation devices of the model modelKey.
    int ConvertToTargetVersion(const char* inputPath, const char* outputPath, const char* versionText,
                               const char* modelKey, char* errorText, size_t errorSize) const;

private:
    QString convert(const char* inputPath, const char* outputPath, const char* versionText) const;

    QString folder;
};

// A model key as the library takes it: ASCII letters and digits, at least one.
bool IsModelKey(const char* key);
