#pragma once

#include <QByteArray>

#include <cstdint>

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
