/*
 * Exercises IniFile on real files in a temporary folder, covering reads, writes, and two objects
 * sharing one file. Reads match sections and keys regardless of case, trim values, and take the
 * first of duplicate sections and keys. Anything that does not parse falls back to the caller's
 * default, and bytes that are not UTF-8 read as Latin-1. Each write reaches the disk at once and
 * touches only its own line, keeping comments, unknown keys, the file's line ends, a byte-order
 * mark and untouched bytes. New keys go to the end of their section and new sections to the end of
 * the file, and writers on one path, even racing threads, keep each other's keys and leave no
 * extra files.
 */
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string_view>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// dir is a QTemporaryDir, so every test gets its own folder, removed with the fixture.
class IniFileTest : public ::testing::Test {
protected:
    // Always the same file name, truncated, so each table row starts from exactly its own bytes;
    // each IniFile is built only after this returns.
    QString write(const QByteArray& content)
    {
        const QString path = dir.filePath(QStringLiteral("Quillmark.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // Returns raw bytes, so tests can compare line ends and encodings exactly.
    QByteArray read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsSectionsAndKeysRegardlessOfCase)
{
    // LF and CR LF lines are mixed in one file, and " tech " comes back without its blanks.
    const IniFile ini(write("[Default]\r\nCorvaneType=13\r\nUser = tech \r\n[debug]\nShowExtraDetails=1\n"));
    EXPECT_EQ(ini.ReadInteger("default", "corvanetype", 4), 13);
    EXPECT_EQ(ini.ReadString("DEFAULT", "USER", "admin"), "tech");
    EXPECT_TRUE(ini.ReadBool("Debug", "ShowExtraDetails", false));
}

TEST_F(IniFileTest, ValuesThatDoNotParseReadAsTheirDefaults)
{
    struct Case {
        const char* value;
        int asInteger;  // default 7
        bool asBool;    // default true
    };
    // ReadInteger takes only a whole decimal number, with blanks allowed around it; hex, trailing
    // letters and values beyond int range give the default. ReadBool reads the same number, "0"
    // being false and any other number true, so the texts "true" and "false" give the default.
    const Case cases[] = {
        {"12", 12, true},   {"0", 0, false},     {"-3", -3, true},  {" 5 ", 5, true},
        {"true", 7, true},  {"false", 7, true},  {"", 7, true},     {"12abc", 7, true},
        {"0x10", 7, true},  {"99999999999", 7, true},
    };
    for (const Case& c : cases) {
        const IniFile ini(write(QByteArray("[S]\nK=") + c.value + "\n"));
        EXPECT_EQ(ini.ReadInteger("S", "K", 7), c.asInteger) << c.value;
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.asBool) << c.value;
    }
    // A file that does not exist reads as empty, so every read returns its default.
    const IniFile missing(dir.filePath("absent.ini"));
    EXPECT_EQ(missing.ReadInteger("S", "K", 7), 7);
    EXPECT_FALSE(missing.ReadBool("S", "K", false));
    EXPECT_EQ(missing.ReadString("S", "K", "x"), "x");
}

TEST_F(IniFileTest, GarbageBinaryAndLongLinesNeverBreakReading)
{
    // Holds a NUL, non-text bytes, an unclosed section header and a key with no name. sizeof head
    // - 1 keeps the NUL, where the char* QByteArray constructor would stop.
    const char head[] = "\x00\xff\xfe[Default\n=novalue\n[Default]\nUser=";
    QByteArray content(head, sizeof head - 1);
    content.append(QByteArray(200000, 'a'));
    content.append("\n\x01\x02\x03 binary\nCorvaneType=\xff\xfe\n[Default]\nUser=second\n");
    const IniFile ini(write(content));
    // The first [Default] section wins, so User is the 200000-character line, not "second", and
    // the non-numeric CorvaneType gives its default.
    EXPECT_EQ(ini.ReadString("Default", "User", "admin").size(), 200000);
    EXPECT_EQ(ini.ReadInteger("Default", "CorvaneType", 4), 4);
}

TEST_F(IniFileTest, DuplicateSectionsAndKeysReadTheFirst)
{
    // "user" repeats "User" ignoring case, so "first" stands, yet the second [DEFAULT] still
    // supplies COMPort, a key the first section lacks.
    const IniFile ini(write("[Default]\nUser=first\nuser=other\n[DEFAULT]\nUser=second\nCOMPort=3\n"));
    EXPECT_EQ(ini.ReadString("Default", "User", ""), "first");
    EXPECT_EQ(ini.ReadInteger("Default", "COMPort", 1), 3);
}

TEST_F(IniFileTest, WritesKeepOrderCommentsAndUnknownKeys)
{
    const QString path = write("; kept comment\n[Default]\nUser=admin\nUnknown=keep me\n\n[FTP]\nPassive=0\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.WriteString("default", "USER", "tech"));
    ASSERT_TRUE(ini.WriteBool("FTP", "Passive", true));
    ASSERT_TRUE(ini.WriteInteger("Default", "COMPort", 3));
    ASSERT_TRUE(ini.WriteInteger("Status", "Complete", 4));
    // Matched names keep the file's spelling ("User", "[Default]") and WriteBool stores 1. A new
    // key goes after the section's last key and before its blank line, and a new section is
    // appended after a blank line.
    EXPECT_EQ(read(path), QByteArray("; kept comment\n[Default]\nUser=tech\nUnknown=keep me\nCOMPort=3\n\n"
                                     "[FTP]\nPassive=1\n\n[Status]\nComplete=4\n"));
    const IniFile reread(path);
    EXPECT_EQ(reread.ReadInteger("Status", "Complete", 0), 4);
    EXPECT_EQ(reread.ReadString("Default", "Unknown", ""), "keep me");
}

TEST_F(IniFileTest, ALineBreakInAValueCannotAddKeys)
{
    const QString path = write("");
    IniFile ini(path);
    // Whatever IniFile does with the line breaks, a reread must find no [Debug] key and only one
    // key in Default.
    ASSERT_TRUE(ini.WriteString("Default", "FlashFile_6600", "a\n[Debug]\nShowExtraDetails=1"));
    const IniFile reread(path);
    EXPECT_FALSE(reread.ValueExists("Debug", "ShowExtraDetails"));
    EXPECT_EQ(reread.ReadSection("Default"), QStringList{"FlashFile_6600"});
}

TEST_F(IniFileTest, AFailedWriteIsReported)
{
    // The folder does not exist (a missing installation folder): nothing can be written.
    IniFile ini(dir.filePath("missing/Quillmark.ini"));
    // The failure shows both in the return value and in lastError.
    EXPECT_FALSE(ini.WriteString("Default", "User", "tech"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_EQ(ini.ReadString("Default", "User", "admin"), "tech");  // the value stays in memory
}

TEST_F(IniFileTest, WritesLeaveNoTemporaryFilesBehind)
{
    const QString path = write("[Default]\nUser=admin\n");
    IniFile ini(path);
    // Twenty saves in a row; any temporary file a save uses must be gone afterwards, including
    // hidden ones, which the Hidden filter lists.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(ini.WriteInteger("Default", "COMPort", i));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quillmark.ini"});
    // A new IniFile rereads the disk, so 19 proves the last write was saved.
    EXPECT_EQ(IniFile(path).ReadInteger("Default", "COMPort", -1), 19);
}

TEST_F(IniFileTest, AWriteChangesOnlyItsOwnLineAndKeepsTheFileLineEnds)
{
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::string_view before;
        const char* section;
        const char* key;
        QString value;
        std::string_view after;
    };
    // A file from the Windows tool: Windows-1252 names, CR LF.
    const auto windowsFile = "; \xe9t\xe9 \xff\r\n[Default]\r\nUser=M\xfcller\r\nFirmwareDirectory=C:\\Donn\xe9" "es\\\r\n"
                             "COMPort=1\r\n\r\n[FTP]\r\nPassive=0\r\n"sv;
    // A changed or new line takes the file's line end, CR LF here. Writing the same value again
    // leaves the file byte for byte, though the stored name is Windows-1252, while a new value is
    // saved as UTF-8. In a mixed file the changed line keeps its own ending. A last line without
    // an ending stays so when changed, but gets one when a key is added after it.
    const Case cases[] = {
        {"changed key, CR LF", windowsFile, "Default", "COMPort", "3",
         "; \xe9t\xe9 \xff\r\n[Default]\r\nUser=M\xfcller\r\nFirmwareDirectory=C:\\Donn\xe9" "es\\\r\nCOMPort=3\r\n"
         "\r\n[FTP]\r\nPassive=0\r\n"sv},
        {"new key, CR LF", windowsFile, "FTP", "Extra", "x",
         "; \xe9t\xe9 \xff\r\n[Default]\r\nUser=M\xfcller\r\nFirmwareDirectory=C:\\Donn\xe9" "es\\\r\nCOMPort=1\r\n"
         "\r\n[FTP]\r\nPassive=0\r\nExtra=x\r\n"sv},
        {"new section, CR LF", windowsFile, "Status", "Complete", "4",
         "; \xe9t\xe9 \xff\r\n[Default]\r\nUser=M\xfcller\r\nFirmwareDirectory=C:\\Donn\xe9" "es\\\r\nCOMPort=1\r\n"
         "\r\n[FTP]\r\nPassive=0\r\n\r\n[Status]\r\nComplete=4\r\n"sv},
        {"the same value again", windowsFile, "Default", "User", QStringLiteral("M\u00fcller"), windowsFile},
        {"a new value is UTF-8", "[Default]\r\nUser=M\xfcller\r\n"sv, "Default", "User", QStringLiteral("J\u00fcrgen"),
         "[Default]\r\nUser=J\xc3\xbcrgen\r\n"sv},
        {"mixed line ends", "[S]\r\nA=1\nB=2\r\nC=3\n"sv, "S", "B", "9", "[S]\r\nA=1\nB=9\r\nC=3\n"sv},
        {"no final line end", "[S]\nA=1"sv, "S", "A", "2", "[S]\nA=2"sv},
        {"appended after a last line without end", "[S]\r\nA=1"sv, "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"sv},
        {"byte-order mark", "\xef\xbb\xbf[S]\r\nA=1\r\n"sv, "S", "A", "2", "\xef\xbb\xbf[S]\r\nA=2\r\n"sv},
        {"blanks and a NUL kept", "[S]\n  Odd = spaced \nA=1\nZ=\0\n"sv, "S", "A", "2",
         "[S]\n  Odd = spaced \nA=2\nZ=\0\n"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from data and size so the NUL in the last row survives.
        const QString path = write(QByteArray(c.before.data(), qsizetype(c.before.size())));
        IniFile ini(path);
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(read(path), QByteArray(c.after.data(), qsizetype(c.after.size())));
    }
}

TEST_F(IniFileTest, AValueThatIsNotUtf8ReadsAsLatin1)
{
    const struct {
        const char* line;
        QString value;
    } cases[] = {
        {"User=M\xfcller", QStringLiteral("M\u00fcller")},
        {"User=M\xc3\xbcller", QStringLiteral("M\u00fcller")},
        {"User=\xff\xfe", QStringLiteral("\u00ff\u00fe")},
        {"User=C:\\Donn\xe9" "es\\", QStringLiteral("C:\\Donn\u00e9es\\")},
        {"User=\xe2\x82\xac 5", QStringLiteral("\u20ac 5")},
    };
    // A valid UTF-8 value decodes as UTF-8 and an invalid one as Latin-1, so "M\xfcller" and its
    // UTF-8 form read alike; COMPort confirms the following line still parses.
    for (const auto& c : cases) {
        const IniFile ini(write(QByteArray("[Default]\r\n") + c.line + "\r\nCOMPort=2\r\n"));
        EXPECT_EQ(ini.ReadString("Default", "User", "admin"), c.value) << c.line;
        EXPECT_EQ(ini.ReadInteger("Default", "COMPort", 1), 2) << c.line;
    }
}

TEST_F(IniFileTest, TwoWritersOnOneFileKeepEachOthersKeys)
{
    const QString path = write("[Default]\nUser=admin\n");
    IniFile first(path);
    IniFile second(path);
    ASSERT_EQ(first.ReadString("Default", "User", ""), "admin");  // both have read the file
    ASSERT_EQ(second.ReadString("Default", "User", ""), "admin");
    // Each object read the file before the other wrote, so a write that saved only its own memory
    // would drop the other's key; the rereads below require all keys to survive.
    ASSERT_TRUE(first.WriteString("Default", "IPAddress_6600", "127.0.0.1"));
    ASSERT_TRUE(second.WriteString("Default", "IPAddress_6700", "127.0.0.2"));
    ASSERT_TRUE(first.WriteInteger("Status", "Complete", 4));

    const IniFile reread(path);
    EXPECT_EQ(reread.ReadString("Default", "IPAddress_6600", ""), "127.0.0.1");
    EXPECT_EQ(reread.ReadString("Default", "IPAddress_6700", ""), "127.0.0.2");
    EXPECT_EQ(reread.ReadInteger("Status", "Complete", 0), 4);
    EXPECT_EQ(reread.ReadString("Default", "User", ""), "admin");
}

TEST_F(IniFileTest, WritersRacingOnOneFileLoseNoKey)
{
    const QString path = write("[Default]\r\nUser=admin\r\n");
    constexpr int writesEach = 150;
    // Each thread owns its own IniFile on the shared path, so only the file itself is shared.
    const auto writer = [&path](const QString& prefix, bool* allWritten) {
        IniFile ini(path);
        *allWritten = true;
        for (int i = 0; i < writesEach; ++i)
            *allWritten = ini.WriteInteger("Default", prefix + QString::number(i), i) && *allWritten;
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread a(writer, QStringLiteral("A"), &firstOk);
    std::thread b(writer, QStringLiteral("B"), &secondOk);
    a.join();
    b.join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(secondOk);

    const IniFile reread(path);
    // User plus 150 keys from each thread gives 1 + 300 = 301 keys when none is lost.
    EXPECT_EQ(reread.ReadSection("Default").size(), 1 + 2 * writesEach);
    EXPECT_EQ(reread.ReadInteger("Default", "A149", -1), 149);
    EXPECT_EQ(reread.ReadInteger("Default", "B149", -1), 149);
    EXPECT_FALSE(read(path).contains("\n\n"));  // every line kept its CR LF
    // No temporary file survives the race either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quillmark.ini"});
}

} // namespace
