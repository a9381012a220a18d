#pragma once

#include <QString>

#include <optional>

// Enciphers the stored device password: AES-128 in CBC mode with a zero IV and PKCS#7 padding,
// as upper-case hexadecimal text. The key is given as 64 hexadecimal digits of which the first
// 32 (16 bytes) form the AES key.
class PasswordCipher {
public:
    // An invalid key (fewer than 32 hexadecimal digits at its start) makes every call fail.
    explicit PasswordCipher(const QString& keyHex);

    bool valid() const { return keyValid; }

    // Empty when the cipher cannot run (invalid key).
    QString EncryptStringENC(const QString& plainText) const;
    // Nothing when the text is not the cipher text of a UTF-8 text under this key.
    std::optional<QString> DecryptStringENC(const QString& cipherHex) const;

private:
    unsigned char key[16] = {};
    bool keyValid = false;
};
