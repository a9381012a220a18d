#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

// Writers of the two file headers for tests: firmware images (68-byte header) and configuration
// restore files or archives (50-byte header).
namespace fixtures {

inline QByteArray patternBody(int size)
{
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return body;
}

inline void putLittleEndian(QByteArray& data, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline QByteArray imageBytes(float version, int32_t modelId, const QByteArray& body = patternBody(64))
{
    QByteArray header(68, '\0');
    uint32_t bits = 0;
    std::memcpy(&bits, &version, sizeof bits);
    putLittleEndian(header, 4, bits);
    putLittleEndian(header, 24, static_cast<uint32_t>(modelId));
    return header + body;
}

// A text shorter than its field ends with NUL bytes; one that fills the field has none.
inline QByteArray textField(const QByteArray& text, int size)
{
    QByteArray field = text.left(size);
    field.append(size - field.size(), '\0');
    return field;
}

inline QByteArray configBytes(const QByteArray& modelText, const QByteArray& versionText,
                              const QByteArray& body = patternBody(64))
{
    return QByteArray("LEAD-9-BY") + textField(modelText, 20) + textField(versionText, 21) + body;
}

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace fixtures
