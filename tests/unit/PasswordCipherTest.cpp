/*
 * Checks the hex text that PasswordCipher stores for passwords. Each result must be upper-case hex
 * made of 32-digit groups, and it must decrypt back to its input. It must also equal the openssl
 * command's AES-128-CBC output when that command uses the first 16 key bytes and a zero IV. Other
 * cases check that a wrong key or a damaged entry decrypts to no value, and that an invalid key
 * encrypts to empty text.
 */
#include "platform/crypto/PasswordCipher.h"
#include "platform/install/Installation.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Every test except the last builds its cipher from the key the installation defines, so the
// openssl comparison checks that same key.
const QString defaultKey = QLatin1String(Installation::DefaultCipherKey);

TEST(PasswordCipherTest, RoundTripsAsUpperCaseHexInWholeBlocks)
{
    const PasswordCipher cipher(defaultKey);
    ASSERT_TRUE(cipher.valid());
    // The inputs are the empty text, a single character, exactly 16 characters (a whole block, so
    // padding adds another), and non-ASCII text that must also survive the round trip.
    for (const QString& password : {QString(), QStringLiteral("a"), QStringLiteral("Admin_123"),
                                    QStringLiteral("exactly16chars__"), QStringLiteral("pässwörd")}) {
        const QString stored = cipher.EncryptStringENC(password);
        EXPECT_TRUE(QRegularExpression("^([0-9A-F]{32})+$").match(stored).hasMatch()) << stored.toStdString();
        EXPECT_EQ(cipher.DecryptStringENC(stored), password);
    }
    EXPECT_EQ(cipher.EncryptStringENC(QString()).size(), 32);  // the empty text still fills one block
    EXPECT_EQ(cipher.EncryptStringENC(QStringLiteral("exactly16chars__")).size(), 64);
}

TEST(PasswordCipherTest, MatchesOpenSslWithTheFirstSixteenKeyBytesAndAZeroIv)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl command not installed";
    QProcess process;
    // -K and -iv take hex. left(32) is 32 hex digits, which is 16 bytes, the AES-128 key length.
    // Thirty-two zeros make a 16-byte zero IV. openssl enc pads by default, so equal outputs need
    // the cipher to pad the same way.
    process.start(openssl, {"enc", "-aes-128-cbc", "-K", defaultKey.left(32), "-iv", QString(32, QLatin1Char('0'))});
    ASSERT_TRUE(process.waitForStarted());
    process.write("Admin_123");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished());
    const QString expected = QString::fromLatin1(process.readAllStandardOutput().toHex().toUpper());
    // Nine input bytes pad to one 16-byte block, which is 32 hex digits; a shorter output means
    // the command failed.
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(PasswordCipher(defaultKey).EncryptStringENC(QStringLiteral("Admin_123")), expected);
}

TEST(PasswordCipherTest, UndecipherableEntriesGiveNothing)
{
    const PasswordCipher cipher(defaultKey);
    const QString good = cipher.EncryptStringENC(QStringLiteral("secret"));
    // Only the first 32 hex digits differ, the part the openssl test shows the cipher uses, so
    // this key decrypts differently.
    const PasswordCipher otherKey(QStringLiteral("00112233445566778899AABBCCDDEEFF") + defaultKey.mid(32));
    struct Case {
        const char* name;
        QString entry;
        const PasswordCipher* with;
    };
    // 31 digits do not make whole bytes, and 30 digits make 15 bytes, which is not a block. The
    // bad-padding entry keeps 8 real bytes and adds 8 zero bytes, making a whole block whose
    // decrypted padding is expected to fail.
    const Case cases[] = {
        {"other key", good, &otherKey},
        {"odd length", good.left(31), &cipher},
        {"not a whole block", good.left(30), &cipher},
        {"not hex", QString(good).replace(0, 2, QStringLiteral("ZZ")), &cipher},
        {"bad padding", good.left(16) + QString(16, QLatin1Char('0')), &cipher},
        {"blank", QStringLiteral("   "), &cipher},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.with->DecryptStringENC(c.entry).has_value()) << c.name;
    // Decryption accepts lower-case hex, even though encryption writes upper case.
    EXPECT_EQ(cipher.DecryptStringENC(good.toLower()), QStringLiteral("secret"));
}

TEST(PasswordCipherTest, AnInvalidKeyEnciphersNothing)
{
    // The keys are empty, four hex digits, and 64 characters that are not hex.
    for (const QString& key : {QString(), QStringLiteral("1234"), QString(64, QLatin1Char('G'))}) {
        const PasswordCipher cipher(key);
        EXPECT_FALSE(cipher.valid());
        EXPECT_TRUE(cipher.EncryptStringENC(QStringLiteral("x")).isEmpty());
    }
}

} // namespace
