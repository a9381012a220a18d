#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString write(const QByteArray& content)
    {
        const QString path = dir.filePath(QStringLiteral("Quillmark.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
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
    const IniFile missing(dir.filePath("absent.ini"));
    EXPECT_EQ(missing.ReadInteger("S", "K", 7), 7);
    EXPECT_FALSE(missing.ReadBool("S", "K", false));
    EXPECT_EQ(missing.ReadString("S", "K", "x"), "x");
}

TEST_F(IniFileTest, GarbageBinaryAndLongLinesNeverBreakReading)
{
    const char head[] = "\x00\xff\xfe[Default\n=novalue\n[Default]\nUser=";
    QByteArray content(head, sizeof head - 1);
    content.append(QByteArray(200000, 'a'));
    content.append("\n\x01\x02\x03 binary\nCorvaneType=\xff\xfe\n[Default]\nUser=second\n");
    const IniFile ini(write(content));
    EXPECT_EQ(ini.ReadString("Default", "User", "admin").size(), 200000);
    EXPECT_EQ(ini.ReadInteger("Default", "CorvaneType", 4), 4);
}

TEST_F(IniFileTest, DuplicateSectionsAndKeysReadTheFirst)
{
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
    ASSERT_TRUE(ini.WriteString("Default", "FlashFile_6600", "a\n[Debug]\nShowExtraDetails=1"));
    const IniFile reread(path);
    EXPECT_FALSE(reread.ValueExists("Debug", "ShowExtraDetails"));
    EXPECT_EQ(reread.ReadSection("Default"), QStringList{"FlashFile_6600"});
}

TEST_F(IniFileTest, AFailedWriteIsReported)
{
    // The folder does not exist (a missing installation folder): nothing can be written.
    IniFile ini(dir.filePath("missing/Quillmark.ini"));
    EXPECT_FALSE(ini.WriteString("Default", "User", "tech"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_EQ(ini.ReadString("Default", "User", "admin"), "tech");  // the value stays in memory
}

TEST_F(IniFileTest, WritesLeaveNoTemporaryFilesBehind)
{
    const QString path = write("[Default]\nUser=admin\n");
    IniFile ini(path);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(ini.WriteInteger("Default", "COMPort", i));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quillmark.ini"});
    EXPECT_EQ(IniFile(path).ReadInteger("Default", "COMPort", -1), 19);
}

} // namespace
