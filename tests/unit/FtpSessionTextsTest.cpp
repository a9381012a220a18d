/*
 * Checks the text helpers of the FTP session and the file that SaveSessionLog writes.
 * FtpConnectFailText turns a connect failure code into a reason, and gives "Error Code: n" for any
 * code it does not name. TransferTimeText formats milliseconds as seconds below one minute and as
 * minutes from one minute on. SaveSessionLog writes sessionLog.txt into the current folder as
 * Latin-1, readable by the user alone.
 */
#include "app/FrmMain.h"
#include "network/FtpSession.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>

namespace {

TEST(FtpConnectFailText, NamesEveryReason)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {1, "Empty hostname"},
        {2, "DNS lookup failed"},
        {3, "DNS timeout"},
        {4, "Aborted by application"},
        {5, "Internal failure"},
        {6, "Connect Timed Out"},
        {7, "Connect Rejected"},
        {200, "Connected, but failed to receive greeting"},
        {201, "Failed to do AUTH"},
        {300, "asynch op in progress"},
        {301, "Login failure"},
        {0, "Error Code: 0"},
        {8, "Error Code: 8"},
        {202, "Error Code: 202"},
        {-1, "Error Code: -1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FtpConnectFailText(c.code), QString::fromLatin1(c.text)) << c.code;
    }
}

TEST(TransferTimeText, SecondsBelowAMinuteThenMinutes)
{
    // Worked numbers: 59500 ms is 59.50 seconds, 60000 ms switches to minutes as 1.00, and 75000
    // ms is 75 / 60 = 1.25 minutes.
    const struct {
        qint64 milliseconds;
        const char* text;
    } cases[] = {
        {0, "Transfer Time: 0.00 seconds"},
        {1234, "Transfer Time: 1.23 seconds"},
        {59500, "Transfer Time: 59.50 seconds"},
        {60000, "Transfer Time: 1.00 minutes"},
        {75000, "Transfer Time: 1.25 minutes"},
        {3600000, "Transfer Time: 60.00 minutes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferTimeText(c.milliseconds), QString::fromLatin1(c.text)) << c.milliseconds;
    }
}

TEST(TransferTimeText, KeepsThePointInACommaLocale)
{
    // Both the Qt default locale and the C library's numeric locale are switched to German and
    // restored afterwards, because a decimal comma could come from either one.
    const QLocale saved;
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the Qt default covers the rest
    EXPECT_EQ(TransferTimeText(59500), QStringLiteral("Transfer Time: 59.50 seconds"));
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
    QLocale::setDefault(saved);
}

// Runs in a temporary current folder, as "sessionLog.txt" lands in the process's current folder.
class SessionLogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    static mode_t mode()
    {
        struct stat info {};
        EXPECT_EQ(::stat("sessionLog.txt", &info), 0);
        // Masking keeps only the permission bits, so the file type bits do not enter the
        // comparison with 0600.
        return info.st_mode & 07777;
    }

    QTemporaryDir folder;
    QString previous;
};

TEST_F(SessionLogFile, IsReadableByTheUserOnlyAndLatin1)
{
    ASSERT_TRUE(SaveSessionLog(QStringLiteral("USER admin\r\nPASS ****\r\n250 caf\u00e9\r\n")));
    EXPECT_EQ(mode(), 0600u);
    QFile file(QStringLiteral("sessionLog.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The "é" is stored as the single Latin-1 byte 0xE9.
    EXPECT_EQ(file.readAll(), QByteArray("USER admin\r\nPASS ****\r\n250 caf\xe9\r\n"));
}

TEST_F(SessionLogFile, NarrowsAnOlderFileAndReplacesIt)
{
    QFile older(QStringLiteral("sessionLog.txt"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older and much longer session log\r\n");
    older.close();
    // The older file is first made readable by group and others. After the save it must be 0600
    // and hold only the new text, with nothing of the longer old content left at its end.
    ASSERT_EQ(::chmod("sessionLog.txt", 0644), 0);

    ASSERT_TRUE(SaveSessionLog(QStringLiteral("new\r\n")));
    EXPECT_EQ(mode(), 0600u);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("new\r\n"));
}

TEST_F(SessionLogFile, DoesNotFollowALink)
{
    const QString target = folder.filePath(QStringLiteral("elsewhere.txt"));
    // sessionLog.txt is a symbolic link to a file that does not exist. The save must fail rather
    // than create that file through the link.
    ASSERT_TRUE(QFile::link(target, QStringLiteral("sessionLog.txt")));
    EXPECT_FALSE(SaveSessionLog(QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
