// The network upload run with a recording host against the simulated device: what the run sends,
// shows and asks of its host, with no window.

#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "network/UploadRun.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::Contains;

const QString password = QStringLiteral("Run_host1");
const QStringList firmwareStored = {"/bin/BootImage.bin",       "/bin/ExecuteBootLoad.M4",  "/bin/ExecuteBootLoad.WEB",
                                    "/bin/ExecuteBootLoad.BLD", "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
                                    "/bin/ExecuteBootLoad.ARF", "/bin/ExecuteBootLoad.AAC", "/bin/SoftReset.exe"};

class UploadRunHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset wait: fifteen short passes, long enough for the simulated restart.
        host.settings.WriteInteger(QStringLiteral("Default"), QStringLiteral("C6x00ResetTimeout"), 15);
        host.sleeper.realMilliseconds = 40;
    }

    void startDevice(QJsonObject more = {})
    {
        ASSERT_TRUE(StartDevice(device, RestartingDeviceScenario(password, std::move(more))));
        job.modelId = 4;
        PointJobAtDevice(job, *device, password);
        job.ftpIdleTimeoutMs = 2000;
        job.ftpShortIdleTimeoutMs = 2000;
        job.file = firmware.filePath(QStringLiteral("C6600_2152.BIN"));
        ASSERT_TRUE(fixtures::writeFile(job.file, fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(4000))));
        host.sleeper.deviceRestartCheck =
            AwaitRestartInResetWaits(*device, [this] { return host.log.join(QLatin1Char('\n')); });
    }

    bool run()
    {
        UploadRun upload(host, job, host.Chained());
        const bool ok = upload.Run();
        convertedFile = upload.ConvertedFile();
        return ok;
    }

    // "folder/name" of every stored file, in order.
    QStringList stored() const { return device->FilePaths("stor"); }
    QStringList workFiles() { return QDir(host.RunWorkFolder()).entryList(QDir::Files); }

    RecordingHost host;
    QTemporaryDir firmware;
    std::unique_ptr<DeviceSimulator> device;
    UploadJob job;
    QString convertedFile;  // the last run's
};

TEST_F(UploadRunHostTest, AFirmwareRunReportsEverythingThroughItsHost)
{
    startDevice();
    EXPECT_TRUE(run());

    EXPECT_EQ(stored(), firmwareStored);
    ASSERT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(device->Events("reset").front()["installed_firmware"].toBool());
    EXPECT_THAT(host.log, Contains(QStringLiteral("Valid Firmware File Uploaded")));
    EXPECT_THAT(host.log, Contains(QStringLiteral("Firmware flash complete - verify version above")));
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.errorFlags, 0);
    EXPECT_EQ(host.verifiedVersions, QStringList{"2.152"});
    EXPECT_EQ(host.captions.last(), rcDone);
    EXPECT_EQ(host.sounds.back(), true);
    EXPECT_EQ(host.completionSteps, 1);
    EXPECT_EQ(host.busyStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.progress, 100);
    EXPECT_TRUE(host.nestedJobs.empty());
    EXPECT_TRUE(convertedFile.isEmpty()) << "the file field changes only for a converted archive";
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// A configuration older than the new firmware's goes back after the install in a nested run that
// the host starts with a job of its own.
TEST_F(UploadRunHostTest, TheRestoreAfterTheInstallIsANewJobForTheHost)
{
    const struct {
        const char* name;
        bool nestedRunSucceeds;
    } cases[] = {{"restored", true}, {"not restored", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        host.nestedJobs.clear();
        host.sounds.clear();
        host.nestedJobResult = c.nestedRunSucceeds;
        QDir().mkpath(host.installation.filePath(QStringLiteral("Registers")));
        QFile map(host.installation.filePath(QStringLiteral("Registers/C6x00_FR1900.so")));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.close();
        startDevice({{"config_version", "1.900"}});

        EXPECT_TRUE(run());

        ASSERT_EQ(host.nestedJobs.size(), 1u);
        const UploadJob& nested = host.nestedJobs.front();
        EXPECT_EQ(nested.file, host.RunWorkFolder() + "C6600_Config_Upload_Tmp.crf");
        EXPECT_EQ(nested.resetWaitCount, 8);  // the firmware's seven triggers and one more
        EXPECT_EQ(nested.address, job.address);
        EXPECT_EQ(nested.ftpPort, job.ftpPort);
        EXPECT_EQ(nested.modelId, job.modelId);
        const QString saved = firmware.filePath(QStringLiteral("C6600_Config_Upload_2152.crf"));
        EXPECT_EQ(QFile::exists(saved), !c.nestedRunSucceeds);
        EXPECT_EQ(host.sounds.back(), c.nestedRunSucceeds);
        // The nested run reports its own failure; this run warns and keeps the configuration.
        EXPECT_EQ(host.log.contains(QStringLiteral("*** VERIFICATION WARNING: Unabled to upload old configuration")),
                  !c.nestedRunSucceeds);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
        QFile::remove(saved);
    }
}

} // namespace
