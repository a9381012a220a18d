// Files that take their name only when they hold every byte: settings, configuration copies, logs.

#include "platform/files/DurableFile.h"
#include "platform/ini/IniFile.h"
#include "platform/registers/ConfigRegisters.h"
#include "support/FullDisk.h"
#include "support/HeaderFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

class DurableFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir folder;
};

TEST_F(DurableFileTest, TheTargetIsReplacedWholeAndKeepsItsPermissions)
{
    ASSERT_TRUE(fixtures::writeFile(path("Quillmark.ini"), "old"));
    ASSERT_TRUE(QFile::setPermissions(path("Quillmark.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    DurableFile file(path("Quillmark.ini"));
    ASSERT_TRUE(file.Open()) << file.ErrorString().toStdString();
    ASSERT_TRUE(file.Write(QByteArray(100000, 'n')));
    EXPECT_EQ(fixtures::readFile(path("Quillmark.ini")), "old") << "the target changes only at the commit";
    ASSERT_TRUE(file.Commit()) << file.ErrorString().toStdString();
    EXPECT_EQ(fixtures::readFile(path("Quillmark.ini")), QByteArray(100000, 'n'));
    const QFile::Permissions ownerGroupOther = QFile::Permissions(0x7077);
    EXPECT_EQ(QFile::permissions(path("Quillmark.ini")) & ownerGroupOther,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(entries(), QStringList{"Quillmark.ini"});
}

TEST_F(DurableFileTest, ALinkedTargetIsReplacedAndTheLinkStays)
{
    ASSERT_TRUE(fixtures::writeFile(path("real.ini"), "old"));
    ASSERT_TRUE(QFile::link(path("real.ini"), path("Quillmark.ini")));
    DurableFile file(path("Quillmark.ini"));
    ASSERT_TRUE(file.Open() && file.Write("new") && file.Commit()) << file.ErrorString().toStdString();
    EXPECT_TRUE(QFileInfo(path("Quillmark.ini")).isSymLink());
    EXPECT_EQ(fixtures::readFile(path("real.ini")), "new");
}

TEST_F(DurableFileTest, ABrokenWriteLeavesTheTargetAsItWasAndNoOtherFile)
{
    for (const BrokenDisk& c : BrokenDisks(1000)) {
        SCOPED_TRACE(c.name);
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(targetExists ? "over a file" : "a new file");
            QFile::remove(path("saved.crf"));
            if (targetExists) {
                ASSERT_TRUE(fixtures::writeFile(path("saved.crf"), "old"));
            }
            const FullDisk disk(c.room, c.syncError);
            DurableFile file(path("saved.crf"), disk);
            ASSERT_TRUE(file.Open());
            const bool written = file.Write(QByteArray(5000, 'x'));
            EXPECT_FALSE(written && file.Commit());
            EXPECT_TRUE(file.ErrorString().endsWith(c.reason)) << file.ErrorString().toStdString();
            file.Cancel();
            EXPECT_EQ(entries(), targetExists ? QStringList{"saved.crf"} : QStringList{});
            if (targetExists) {
                EXPECT_EQ(fixtures::readFile(path("saved.crf")), "old");
            }
        }
    }
}

TEST_F(DurableFileTest, ANewNameNeverReplacesAFile)
{
    ASSERT_TRUE(fixtures::writeFile(path("copy.crf"), "someone else's"));
    DurableFile file(path("copy.crf"));
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write("configuration"));
    EXPECT_FALSE(file.CommitNew(path("copy.crf")));
    EXPECT_TRUE(file.NameTaken());
    ASSERT_TRUE(file.CommitNew(path("copy_2.crf"))) << file.ErrorString().toStdString();
    EXPECT_FALSE(file.NameTaken());
    EXPECT_EQ(fixtures::readFile(path("copy.crf")), "someone else's");
    EXPECT_EQ(fixtures::readFile(path("copy_2.crf")), "configuration");
    EXPECT_EQ(entries(), (QStringList{"copy.crf", "copy_2.crf"}));
}

// Orders of calls that no caller makes today: while a file is open, and once it is committed,
// cancelled or failed, a further open, write or commit is refused with the reason; no bytes reach a
// name after that, and no temporary file stays.
TEST_F(DurableFileTest, ACallOutOfOrderIsRefusedAndLeavesNoTemporaryFile)
{
    const QString target = path("saved.crf");
    struct Order {
        const char* name;
        std::function<bool(DurableFile&)> calls;  // the result of the last call, which is refused
        QString reason;                           // a part of the error it leaves
        QStringList entries;                      // the folder's files once the object is gone
        QByteArray content;                       // the target's content then, when there is one
    };
    const auto openAndWrite = [](DurableFile& file) {
        EXPECT_TRUE(file.Open()) << file.ErrorString().toStdString();
        EXPECT_TRUE(file.Write("one")) << file.ErrorString().toStdString();
    };
    const auto takeAName = [&](DurableFile& file) {
        EXPECT_TRUE(fixtures::writeFile(path("taken.crf"), "someone else's"));
        openAndWrite(file);
        EXPECT_FALSE(file.CommitNew(path("taken.crf")));
        EXPECT_TRUE(file.NameTaken());
    };
    const auto failACommit = [&](DurableFile& file) {
        openAndWrite(file);
        EXPECT_TRUE(QDir(folder.path()).mkdir("saved.crf"));  // a folder is not replaced by a file
        EXPECT_FALSE(file.Commit());
        EXPECT_TRUE(QDir(folder.path()).rmdir("saved.crf"));
    };
    const auto commit = [&](DurableFile& file) {
        openAndWrite(file);
        EXPECT_TRUE(file.Commit()) << file.ErrorString().toStdString();
    };
    const Order orders[] = {
        {"open twice",
         [&](DurableFile& file) {
             openAndWrite(file);
             return file.Open();
         },
         "already open", {}, {}},
        {"write after a new name that is taken",
         [&](DurableFile& file) {
             takeAName(file);
             return file.Write("two");
         },
         "already finished", {"taken.crf"}, {}},
        {"a new name after a write after a new name that is taken",
         [&](DurableFile& file) {
             takeAName(file);
             EXPECT_FALSE(file.Write("two"));
             return file.CommitNew(path("other.crf"));
         },
         "already finished", {"taken.crf"}, {}},
        {"commit after a failed commit",
         [&](DurableFile& file) {
             failACommit(file);
             return file.Commit();
         },
         "Is a directory", {}, {}},
        {"write after a failed commit",
         [&](DurableFile& file) {
             failACommit(file);
             return file.Write("two");
         },
         "Is a directory", {}, {}},
        {"a new name after a failed commit",
         [&](DurableFile& file) {
             failACommit(file);
             return file.CommitNew(path("other.crf"));
         },
         "Is a directory", {}, {}},
        {"a new name after a failed new name",
         [&](DurableFile& file) {
             openAndWrite(file);
             EXPECT_FALSE(file.CommitNew(path("missing/other.crf")));
             EXPECT_FALSE(file.NameTaken());
             return file.CommitNew(path("other.crf"));
         },
         "No such file or directory", {}, {}},
        {"write after a commit",
         [&](DurableFile& file) {
             commit(file);
             return file.Write("two");
         },
         "already committed", {"saved.crf"}, "one"},
        {"commit after a commit",
         [&](DurableFile& file) {
             commit(file);
             return file.Commit();
         },
         "already committed", {"saved.crf"}, "one"},
        {"open after a commit",
         [&](DurableFile& file) {
             commit(file);
             return file.Open();
         },
         "already committed", {"saved.crf"}, "one"},
        {"write before the open", [&](DurableFile& file) { return file.Write("one"); }, "not open", {}, {}},
        {"open after a write before the open",
         [&](DurableFile& file) {
             EXPECT_FALSE(file.Write("one"));
             return file.Open();
         },
         "not open", {}, {}},
        {"commit before the open", [&](DurableFile& file) { return file.Commit(); }, "not open", {}, {}},
        {"write after a cancel",
         [&](DurableFile& file) {
             openAndWrite(file);
             file.Cancel();
             return file.Write("two");
         },
         "cancelled", {}, {}},
        {"open after a cancel",
         [&](DurableFile& file) {
             openAndWrite(file);
             file.Cancel();
             return file.Open();
         },
         "cancelled", {}, {}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        {
            DurableFile file(target);
            EXPECT_FALSE(order.calls(file));
            EXPECT_TRUE(file.ErrorString().contains(order.reason)) << file.ErrorString().toStdString();
            // Nothing goes on after a refusal.
            EXPECT_FALSE(file.Write("more"));
            EXPECT_FALSE(file.Commit());
            EXPECT_FALSE(file.CommitNew(path("more.crf")));
            EXPECT_FALSE(file.NameTaken());
            EXPECT_FALSE(file.ErrorString().isEmpty());
        }
        EXPECT_EQ(entries(), order.entries);
        if (!order.content.isNull()) {
            EXPECT_EQ(fixtures::readFile(target), order.content);
        }
        for (const QString& name : entries())
            QFile::remove(path(name));
    }
}

TEST_F(DurableFileTest, AFileThatIsNeverCommittedLeavesNothing)
{
    {
        DurableFile file(path("never.crf"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("bytes"));
        EXPECT_EQ(entries().size(), 1) << "the temporary file";
    }
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
}

TEST_F(DurableFileTest, ACopyHoldsEveryByteOfItsSourceOrLeavesTheTargetAlone)
{
    const QByteArray content = fixtures::patternBody(300000);
    ASSERT_TRUE(fixtures::writeFile(path("source.crf"), content));
    QString error;
    ASSERT_TRUE(CopyFileDurably(path("source.crf"), path("copy.crf"), &error)) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(path("copy.crf")), content);

    EXPECT_FALSE(CopyFileDurably(path("missing.crf"), path("copy.crf"), &error));
    EXPECT_TRUE(error.contains("missing.crf")) << error.toStdString();
    EXPECT_FALSE(CopyFileDurably(path("source.crf"), path("copy.crf"), &error, FullDisk(1000)));
    EXPECT_TRUE(error.endsWith("No space left on device")) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(path("copy.crf")), content);
    EXPECT_EQ(entries(), (QStringList{"copy.crf", "source.crf"}));
}

// The settings file and a converted configuration are written by the system's own write calls:
// here the process may not make files longer than a limit, which fails those calls as a full
// disk does.
TEST_F(DurableFileTest, TheSettingsAndAConvertedConfigurationAreNotCutByAFullDisk)
{
    const QByteArray settings = "[Default]\r\nUser=admin\r\n";
    ASSERT_TRUE(fixtures::writeFile(path("Quillmark.ini"), settings));
    IniFile ini(path("Quillmark.ini"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("Registers"));
    ASSERT_TRUE(fixtures::writeFile(path("Registers/C6x00_FR2100.so"), {}));
    const QByteArray input = QFile::encodeName(path("current.crf"));
    ASSERT_TRUE(fixtures::writeFile(path("current.crf"), fixtures::configBytes("C6600-G1", "2.100")));
    const ConfigRegisters registers(folder.path());
    char error[500] = {};
    bool iniWritten = true;
    int converted = 1;
    {
        const FileSizeLimit limit(100);
        iniWritten = ini.WriteString("Default", "FirmwareDirectory", QString(200, 'd'));
        converted = registers.ConvertToFirmwareVersion(input, QFile::encodeName(path("upload.crf")), "2.152", error,
                                                       sizeof error);
    }
    EXPECT_FALSE(iniWritten);
    EXPECT_TRUE(ini.lastError().endsWith("File too large")) << ini.lastError().toStdString();
    EXPECT_EQ(fixtures::readFile(path("Quillmark.ini")), settings);
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(error).endsWith("File too large")) << error;
    EXPECT_FALSE(QFile::exists(path("upload.crf")));
    EXPECT_EQ(entries(), (QStringList{"Quillmark.ini", "current.crf"}));
}

} // namespace
