// The start's scan of the work folders that ended processes left: configuration copies are named
// and kept, the program's own scratch files go, and a folder goes only when nothing is left in it.

#include "models/DeviceTypes.h"
#include "platform/workfolder/WorkFolders.h"
#include "support/HeaderFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class EndedRunScanTest : public ::testing::Test {
protected:
    QString root() const { return folder.path() + QLatin1Char('/'); }
    QStringList entries(const QString& path) const
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A work folder holding the four scratch files a protocol-map and a logic build leave, with
    // content as the builds write it.
    void makeBuildFolder(const QString& name) const
    {
        ASSERT_TRUE(QDir(root()).mkpath(name));
        for (const QString& file : ScratchFileNames)
            ASSERT_TRUE(fixtures::writeFile(root() + name + "/" + file, "built by " + file.toUtf8() + "\r\n"));
    }
    QStringList scan() const { return ConfigurationCopiesOfEndedRuns(root(), ScratchFileNames); }

    QTemporaryDir folder;
};

TEST_F(EndedRunScanTest, AFolderHoldingOnlyScratchFilesGoesWithItsLock)
{
    const QString name = "{5d0c1a8e-0a4b-4f8e-9a51-1c2d3e4f5a01}";
    makeBuildFolder(name);
    ASSERT_TRUE(fixtures::writeFile(root() + name + ".lock", {}));  // released by the process that ended
    EXPECT_EQ(scan(), QStringList{});
    EXPECT_EQ(entries(root()), QStringList{});
}

TEST_F(EndedRunScanTest, AConfigurationCopyBesideTheScratchFilesIsNamedAndKeepsItsFolder)
{
    const QString name = "{5d0c1a8e-0a4b-4f8e-9a51-1c2d3e4f5a02}";
    makeBuildFolder(name);
    ASSERT_TRUE(fixtures::writeFile(root() + name + "/C6600_Config_Upload.crf", "the device's settings"));
    ASSERT_TRUE(fixtures::writeFile(root() + name + "/SoftReset.exe", {}));
    ASSERT_TRUE(fixtures::writeFile(root() + name + ".lock", {}));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(scan(), QStringList{root() + name + "/C6600_Config_Upload.crf"});
        EXPECT_EQ(entries(root() + name), QStringList{"C6600_Config_Upload.crf"});
        EXPECT_EQ(fixtures::readFile(root() + name + "/C6600_Config_Upload.crf"), "the device's settings");
    }
}

TEST_F(EndedRunScanTest, TheScratchFilesOfARunThatStillGoesOnStay)
{
    const QString name = "{5d0c1a8e-0a4b-4f8e-9a51-1c2d3e4f5a03}";
    WorkFolderClaim running;  // its lock is held, as another process's would be
    QString error;
    ASSERT_TRUE(running.Create(root() + name, &error)) << error.toStdString();
    for (const QString& file : ScratchFileNames)
        ASSERT_TRUE(fixtures::writeFile(root() + name + "/" + file, "in use"));
    EXPECT_EQ(scan(), QStringList{});
    EXPECT_EQ(entries(root() + name).size(), ScratchFileNames.size());
    for (const QString& file : ScratchFileNames)
        QFile::remove(root() + name + "/" + file);
}

} // namespace
