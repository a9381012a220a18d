#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property every input must keep. A failed check aborts, so that libFuzzer keeps the input and
// the replay test fails on it.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

inline QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input as text the way the program gets text from a device, a file or a field: UTF-8, NUL
// bytes included.
inline QString FuzzText(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// True when the text holds no control character but the tab and, where allowed, the line feed.
inline bool HasOnlyPrintable(const QString& text, bool lineFeedsAllowed)
{
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control || c == QLatin1Char('\t'))
            continue;
        if (lineFeedsAllowed && c == QLatin1Char('\n'))
            continue;
        return false;
    }
    return true;
}
