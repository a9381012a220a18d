#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// Model IDs of network-family images and devices.
constexpr int32_t ModelIdC6600G1 = 0x66000001;
constexpr int32_t ModelIdDisplayG1 = 0x66000100;
constexpr int32_t ModelIdC6700G2 = 0x67000002;
constexpr int32_t ModelIdC6800G2 = 0x68000002;
constexpr int32_t ModelIdAnyG1 = -1;  // an image for either first-generation model

// The first 68 bytes of a firmware image (little-endian).
struct ImageHeader {
    static constexpr int Size = 68;
    float Version = 0.0f;   // offset 4
    int32_t ModelId = 0;    // offset 24
};

// The first 50 bytes of a configuration restore file or archive.
struct ConfigHeader {
    static constexpr int Size = 50;
    QByteArray ModelText;    // offset 9, up to 20 bytes, ends at the first NUL
    QByteArray VersionText;  // offset 29, up to 21 bytes, ends at the first NUL
};

// The readers never look past the bytes they were given: data shorter than the header, or a text
// field with no NUL byte inside it, is refused with a reason in `error`.
std::optional<ImageHeader> ParseImageHeader(QByteArrayView data, QString& error);
std::optional<ConfigHeader> ParseConfigHeader(QByteArrayView data, QString& error);

// The header at the start of a file; a file that cannot be read, or whose version is not a number
// with a version code (a NaN image version, a configuration version "2,100"), is refused with its
// reason too.
std::optional<ImageHeader> ReadImageHeader(const QString& path, QString& error);
std::optional<ConfigHeader> ReadConfigHeader(const QString& path, QString& error);
