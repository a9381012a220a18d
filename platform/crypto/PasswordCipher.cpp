#include "platform/crypto/PasswordCipher.h"

#include <QByteArray>
#include <QStringDecoder>

#include <openssl/evp.h>

#include <memory>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool isHexText(const QString& text)
{
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

std::optional<QByteArray> runCipher(const unsigned char* key, const QByteArray& input, bool encrypt)
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const unsigned char iv[16] = {};
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;

    QByteArray output(input.size() + 16, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    output.resize(written + finalWritten);
    return output;
}

} // namespace

PasswordCipher::PasswordCipher(const QString& keyHex)
{
    const QString keyDigits = keyHex.trimmed().left(32);
    if (keyDigits.size() != 32 || !isHexText(keyDigits))
        return;
    const QByteArray bytes = QByteArray::fromHex(keyDigits.toLatin1());
    std::copy(bytes.begin(), bytes.end(), key);
    keyValid = true;
}

QString PasswordCipher::EncryptStringENC(const QString& plainText) const
{
    if (!keyValid)
        return {};
    const auto cipherText = runCipher(key, plainText.toUtf8(), true);
    if (!cipherText)
        return {};
    return QString::fromLatin1(cipherText->toHex().toUpper());
}

std::optional<QString> PasswordCipher::DecryptStringENC(const QString& cipherHex) const
{
    const QString digits = cipherHex.trimmed();
    if (!keyValid || digits.isEmpty() || digits.size() % 32 != 0 || !isHexText(digits))
        return std::nullopt;
    const auto plain = runCipher(key, QByteArray::fromHex(digits.toLatin1()), false);
    if (!plain)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*plain);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
