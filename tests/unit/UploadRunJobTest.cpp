// The network upload run with a recording host against the simulated device: preparation,
// transfer, reset wait, verification, configuration saving and clean-up, as the run reports them
// to its host; and the whole chain as "&Begin" runs it, with its restore run and its verification
// through the dispatch. What the window makes of a run is in tests/gui/UploadRunTest.cpp.

#include "dispatch/RunDispatch.h"
#include "models/DeviceTypes.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "network/UploadRun.h"
#include "network/ImageChecks.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/FullDisk.h"
#include "support/LogLines.h"
#include "support/HeaderFixtures.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"
#include "support/ToolStandIn.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

const QString password = QStringLiteral("Run_pw7");

class UploadRunJobTest : public ::testing::Test {
protected:
    QJsonObject scenario(QJsonObject more = {}) const { return RestartingDeviceScenario(password, std::move(more)); }

    void startDevice(const QJsonObject& deviceScenario)
    {
        ASSERT_TRUE(StartDevice(device, deviceScenario));
        deviceReturns = DeviceReturnsAfterReset(deviceScenario);
    }

    // A fresh host (its settings hold the short reset wait) and a job for the model and file,
    // pointed at the device.
    void startJob(int modelId, const QString& file)
    {
        host = std::make_unique<RecordingHost>();
        // The reset wait: fifteen short passes, long enough for the simulated restart.
        setSetting("Default", "C6x00ResetTimeout", "15");
        host->sleeper.realMilliseconds = 40;
        if (deviceReturns)
            host->sleeper.deviceRestartCheck = AwaitRestartInResetWaits(*device, [this] { return logText(); });
        job = UploadJob{};
        job.file = file;
        job.modelId = modelId;
        PointJobAtDevice(job, *device, password);
        job.ftpIdleTimeoutMs = 2000;
        job.ftpShortIdleTimeoutMs = 2000;
    }

    void setSetting(const char* section, const char* key, const QString& value)
    {
        host->settings.WriteString(QLatin1String(section), QLatin1String(key), value);
    }

    QString fwPath(const QString& name) const { return firmware.filePath(name); }
    QString writeImage(const QString& name, float version, int32_t modelId)
    {
        const QString path = fwPath(name);
        EXPECT_TRUE(fixtures::writeFile(path, fixtures::imageBytes(version, modelId, fixtures::patternBody(4000))));
        return path;
    }
    QString writeConfig(const QString& name, const QByteArray& model, const QByteArray& version)
    {
        const QString path = fwPath(name);
        EXPECT_TRUE(fixtures::writeFile(path, fixtures::configBytes(model, version)));
        return path;
    }
    void installRegisterMap(int versionCode) const
    {
        QDir().mkpath(host->installation.filePath(QStringLiteral("Registers")));
        QFile map(host->installation.filePath(QString("Registers/C6x00_FR%1.so").arg(versionCode)));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("map");
    }

    void run()
    {
        UploadRun upload(*host, job, host->Chained());
        upload.Run();
        convertedFile = upload.ConvertedFile();
    }

    // The log as the window's memo holds it.
    QString logText() const { return host->log.join(QLatin1Char('\n')); }
    // The log's lines with measured transfer times replaced by "<t>".
    QStringList memo() const { return WithTransferTimesMasked(logText().split(QLatin1Char('\n'))); }
    // "folder/name" of every stored file, in order.
    QStringList stored() const { return device->FilePaths("stor"); }
    QStringList deleted() const { return device->FilePaths("dele"); }
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const auto& [text, detail] : host->errors)
            texts.append(text);
        return texts;
    }
    QString workFolder() const { return host->workFolder.path() + QLatin1Char('/'); }
    QStringList workFiles() const { return QDir(workFolder()).entryList(QDir::Files); }
    int caption() const { return host->captions.isEmpty() ? rcResultsLog : host->captions.last(); }
    // The last result sound: true for the good one.
    bool lastSoundOk() const
    {
        EXPECT_FALSE(host->sounds.empty());
        return !host->sounds.empty() && host->sounds.back();
    }

    QTemporaryDir firmware;
    std::unique_ptr<DeviceSimulator> device;
    bool deviceReturns = true;
    std::unique_ptr<RecordingHost> host;
    UploadJob job;
    QString convertedFile;  // the last run's
};

TEST_F(UploadRunJobTest, OlderFirmwareSendsSixTriggersInEqualSteps)
{
    startDevice(scenario({{"firmware_version", "1.900"}}));
    startJob(4, writeImage("C6600_1900.BIN", 1.9f, 0x66000001));
    run();

    EXPECT_EQ(stored(), (QStringList{"/bin/BootImage.bin", "/bin/ExecuteBootLoad.M4", "/bin/ExecuteBootLoad.WEB",
                                     "/bin/ExecuteBootLoad.BLD", "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
                                     "/bin/ExecuteBootLoad.ARF", "/bin/SoftReset.exe"}));
    const QList<int> triggerSteps = {0, 14, 28, 42, 56, 70, 84};
    const QList<int>& percents = host->progressChanges;
    EXPECT_NE(std::search(percents.begin(), percents.end(), triggerSteps.begin(), triggerSteps.end()), percents.end());
    EXPECT_THAT(memo(), Contains("Valid Firmware Options Set"));  // UpdateFlags_09800D00
    EXPECT_EQ(host->errorFlags, 0);
}

TEST_F(UploadRunJobTest, SecondGenerationImageSendsTheAaoTrigger)
{
    startDevice(scenario({{"model_name", "C6700-G2"}, {"model_code_id", "67000002"}}));
    startJob(13, writeImage("C6700_2152.BIN", 2.152f, 0x67000002));
    run();

    EXPECT_THAT(stored(), Contains("/bin/ExecuteBootLoad.AAO"));
    EXPECT_THAT(stored(), Not(Contains("/bin/ExecuteBootLoad.AAC")));
    EXPECT_THAT(device->FilePaths("retr"), Contains("/config/Config_Current.crf"));
    EXPECT_THAT(memo(), Contains("Valid Firmware Options Set"));
    EXPECT_EQ(host->errorFlags, 0);
}

TEST_F(UploadRunJobTest, TheConvertedConfigurationGoesUpWithTheFirmware)
{
    startDevice(scenario({{"config_version", "2.100"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(2100);
    run();

    EXPECT_THAT(memo(), IsSupersetOf({QString("Upgrading Current Configuration Restore to firmware 2.152"),
                                      QString("Erasing existing Uploaded Configuration Restore binary"),
                                      QString("Uploading Configuration Restore binary"),
                                      QString("Valid Upgraded Configuration File Uploaded"),
                                      QString("Valid Firmware Options Set")}));
    const QStringList files = stored();
    ASSERT_GE(files.size(), 3);
    EXPECT_EQ(files.mid(0, 2), (QStringList{"/bin/BootImage.bin", "/config/C6600_Config_Upload.crf"}));
    EXPECT_EQ(files.mid(files.size() - 2), (QStringList{"/config/ExecuteBootLoad.CFG", "/bin/SoftReset.exe"}));
    EXPECT_EQ(device->Events("mask").back()["entry"].toString(), "UpdateFlags_09800DA0");
    EXPECT_TRUE(device->Events("reset").front()["installed_config"].toBool());
    EXPECT_EQ(device->Events("reset").front()["config_version"].toString(), "2.152");
    EXPECT_EQ(host->errorFlags, 0);
}

// The device restarts with default settings: its own configuration is saved, and the run is no success.
TEST_F(UploadRunJobTest, WithoutTheRegisterMapTheFirmwareGoesUpAlone)
{
    startDevice(scenario({{"config_version", "2.100"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("Warning: Unable to upgrade configuration."),
                                      QString("         Firmware version 2.100 is not supported.")}));
    EXPECT_THAT(stored(), Contains("/bin/BootImage.bin"));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
    EXPECT_EQ(fixtures::readFile(fwPath("C6600_Config_Current_2152.crf")).mid(29, 5), QByteArray("2.100"));
    EXPECT_EQ(host->errorFlags, efVerification);
}

TEST_F(UploadRunJobTest, StoredTimeoutsAndTheLongWaitFactor)
{
    struct Case {
        const char* name;
        const char* timeout;
        const char* configVersion;
        float firmware;
        int passes;
        QList<int> bar;  // the bar during the wait
    };
    const Case cases[] = {
        {"stored timeout", "3", "2.152", 2.152f, 3, {33, 66, 100}},
        {"doubled above 2.201 over a configuration below 2.202", "3", "2.100", 2.300f, 6, {16, 33, 50, 66, 83, 100}},
        {"a timeout of 0 ends after one pass", "0", "2.152", 2.152f, 1, {100}},
        {"a negative timeout too", "-5", "2.152", 2.152f, 1, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario({{"config_version", c.configVersion}, {"reset_downtime", "forever"}}));
        startJob(4, writeImage("C6600_fw.BIN", c.firmware, 0x66000001));
        setSetting("Default", "C6x00ResetTimeout", c.timeout);
        installRegisterMap(2100);
        auto waiting = [&] { return logText().endsWith("Waiting to verify version."); };
        int passes = 0;
        QList<int> bar;
        host->sleeper.afterSleep = [&](int) { passes += waiting() ? 1 : 0; };
        host->onProgressChanged = [&](int value) {
            if (waiting() && value > 0)
                bar.append(value);
        };
        run();
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(bar, c.bar);
    }
}

TEST_F(UploadRunJobTest, ADeviceThatNeverComesBackGetsItsConfigurationSavedBesideTheFirmware)
{
    startDevice(scenario({{"config_version", "1.900"}, {"reset_downtime", "forever"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    setSetting("Default", "C6x00ResetTimeout", "2");
    setSetting("Debug", "PreserveConfigFiles", "1");
    installRegisterMap(1900);
    run();

    const QString saved = fwPath("C6600_Config_Upload_2152.crf");
    const QStringList lines = memo();
    const qsizetype retry = lines.indexOf("Verification Failed - Trying Again");
    ASSERT_GE(retry, 0);
    const QStringList warning = {"", "*** VERIFICATION WARNING: Unabled to upload old configuration", "",
                                 "Please check IP Address and then manually attempt to upload configuration file at: ",
                                 saved};
    const qsizetype block = lines.indexOf(warning[1]);
    ASSERT_GT(block, retry);
    EXPECT_EQ(lines.mid(block - 1, 5), warning);
    EXPECT_EQ(fixtures::readFile(saved), fixtures::readFile(workFolder() + "C6600_Config_Upload.crf"));
    EXPECT_EQ(fixtures::readFile(saved).mid(29, 5), QByteArray("2.152"));
    EXPECT_THAT(memo(), Not(Contains("Upload Old Configuration")));
    EXPECT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(QFile::exists(workFolder() + "C6600_Config_Current.crf"));  // kept by PreserveConfigFiles
}

TEST_F(UploadRunJobTest, APendingRestoreIsSavedWhenTheRunDoesNotWait)
{
    startDevice(scenario({{"config_version", "1.900"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    job.noEraseWait = true;
    run();
    EXPECT_THAT(memo(), Contains("*** VERIFICATION WARNING: Unabled to upload old configuration"));
    EXPECT_TRUE(QFile::exists(fwPath("C6600_Config_Upload_2152.crf")));
    EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
    // The device restarts with default settings: no success.
    EXPECT_EQ(host->errorFlags, efVerification);
    EXPECT_FALSE(lastSoundOk());
}

TEST_F(UploadRunJobTest, SavedConfigurationsNeverReplaceEachOther)
{
    const QStringList names = {"C6600_Config_Upload_2152.crf", "C6600_Config_Upload_2152_2.crf",
                               "C6600_Config_Upload_2152_3.crf"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        startDevice(scenario({{"config_version", "1.900"}}));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        installRegisterMap(1900);
        job.noEraseWait = true;
        run();
        EXPECT_THAT(memo(), Contains(fwPath(name)));
    }
    QStringList saved = QDir(firmware.path()).entryList({"*.crf"}, QDir::Files, QDir::Name);
    EXPECT_EQ(saved, names);
}

TEST_F(UploadRunJobTest, AConfigurationThatMayNotBeOnTheDeviceIsSavedBesideTheFirmware)
{
    struct Case {
        const char* name;
        const char* configVersion;  // of the device's configuration
        bool registerMap;           // for version 2.100
        QJsonObject more;           // scenario
        bool blockConversion;       // a folder stands where the converted copy is written
        QStringList lines;          // logged before the save
        const char* savedName;
        const char* savedVersion;
    };
    const QString fw = "         Configuration version ";
    const Case cases[] = {
        {"the device does not list the upload as valid", "2.100", true,
         {{"expected_sizes", QJsonObject{{"C6600_Config_Upload.crf", 1}}}}, false,
         {"Uploading Configuration Restore binary"}, "C6600_Config_Upload_2152.crf", "2.152"},
        {"the device refuses the configuration trigger", "2.100", true,
         {{"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "ExecuteBootLoad.CFG"}})}}}, false,
         {"Valid Upgraded Configuration File Uploaded"}, "C6600_Config_Upload_2152.crf", "2.152"},
        {"no register map for the configuration's version", "2.100", false, {}, false,
         {"Warning: Unable to upgrade configuration.", "         Firmware version 2.100 is not supported."},
         "C6600_Config_Current_2152.crf", "2.100"},
        {"the conversion fails", "2.100", true, {}, true, {"         Newer version of Quillmark may be required."},
         "C6600_Config_Current_2152.crf", "2.100"},
        {"a configuration newer than the image", "2.300", false, {}, false,
         {"Warning: Unable to upgrade configuration.", fw + "2.300 is newer than firmware 2.152."},
         "C6600_Config_Current_2152.crf", "2.300"},
        {"a configuration version that cannot be ordered", "1e40", false, {}, false,
         {"Warning: Unable to upgrade configuration due to: C6600_Config_Current.crf: "
          "The configuration version is not a valid version: 1e40"},
         "C6600_Config_Current_2152.crf", "1e40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject more = c.more;
        more.insert("config_version", c.configVersion);
        startDevice(scenario(more));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        if (c.registerMap)
            installRegisterMap(2100);
        const QString blocker = workFolder() + "C6600_Config_Upload.crf";
        if (c.blockConversion)
            QDir().mkpath(blocker);
        run();
        QDir(blocker).removeRecursively();

        const QString saved = fwPath(c.savedName);
        const QStringList lines = memo();
        EXPECT_THAT(lines, IsSupersetOf(c.lines)) << lines.join('\n').toStdString();
        const QStringList warning = {"", "*** VERIFICATION WARNING: Unabled to upload old configuration", "",
                                     "Please check IP Address and then manually attempt to upload configuration file at: ",
                                     saved};
        const qsizetype block = lines.indexOf(warning[1]);
        EXPECT_GT(block, 0) << lines.join('\n').toStdString();
        if (block > 0) {
            EXPECT_EQ(lines.mid(block - 1, 5), warning);
        }
        const QByteArray version(c.savedVersion);
        EXPECT_EQ(fixtures::readFile(saved).mid(29, version.size() + 1), version + '\0');
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
        // The configuration was not carried over: a failed verification, whatever the device said.
        EXPECT_EQ(host->errorFlags, efVerification);
        EXPECT_EQ(caption(), rcDoneVerifyFailed);
        EXPECT_FALSE(lastSoundOk());
        QFile::remove(saved);
    }
}

TEST_F(UploadRunJobTest, AFirmwareTheDeviceDidNotInstallFailsTheVerification)
{
    struct Case {
        const char* name;
        const char* deviceFirmware;  // before the upload
        float image;
        bool installs;  // the device counts "ExecuteBootLoad.M4"
        bool verified;
    };
    const Case cases[] = {
        {"installed", "2.100", 2.152f, true, true},
        {"not installed", "2.100", 2.152f, false, false},
        {"not installed, but the same version in other digits", "2.15", 2.150f, false, true},
        {"not installed, and no number", "v2", 2.152f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The configuration is of the image's version: nothing to carry over.
        QJsonObject more = {{"firmware_version", c.deviceFirmware}, {"config_version", FormatVersion(c.image)}};
        if (!c.installs)
            more.insert("faults", QJsonArray{SimulatorFault("ignore_trigger", {{"name", "ExecuteBootLoad.M4"}})});
        startDevice(scenario(more));
        startJob(4, writeImage("C6600_fw.BIN", c.image, 0x66000001));
        run();
        const QString warning = QString("*** WARNING: The device reports firmware %1, the uploaded image is %2")
                                    .arg(c.deviceFirmware, FormatVersion(c.image));
        EXPECT_EQ(memo().contains(warning), !c.verified) << memo().join('\n').toStdString();
        EXPECT_EQ(memo().contains("Firmware flash complete - verify version above"), c.verified);
        EXPECT_EQ(caption(), c.verified ? rcDone : rcDoneVerifyFailed);
        EXPECT_EQ(host->errorFlags, c.verified ? 0 : efVerification);
        EXPECT_EQ(lastSoundOk(), c.verified);
    }
}

TEST_F(UploadRunJobTest, ARestoreCopyThatCannotBeMadeSkipsTheNestedRun)
{
    startDevice(scenario({{"config_version", "1.900"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    // A folder takes the name of the copy that the nested run would upload.
    host->sleeper.afterSleep = [&](int) {
        if (logText().endsWith("Waiting to verify version."))
            QDir().mkpath(workFolder() + "C6600_Config_Upload_Tmp.crf");
    };
    run();
    QDir(workFolder() + "C6600_Config_Upload_Tmp.crf").removeRecursively();

    const QStringList lines = memo();
    const qsizetype restore = lines.indexOf("Upload Old Configuration");
    ASSERT_GE(restore, 0) << lines.join('\n').toStdString();
    ASSERT_GT(lines.size(), restore + 1);
    EXPECT_TRUE(lines[restore + 1].startsWith("Error: Due to: ")) << lines[restore + 1].toStdString();
    EXPECT_EQ(device->Events("reset").size(), 1u);  // no nested run
    EXPECT_TRUE(host->nestedJobs.empty());
    EXPECT_TRUE(host->errorBoxes.isEmpty()) << host->errorBoxes.join('\n').toStdString();
    EXPECT_THAT(lines, Contains(fwPath("C6600_Config_Upload_2152.crf")));
    EXPECT_EQ(fixtures::readFile(fwPath("C6600_Config_Upload_2152.crf")).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(host->errorFlags, efFlashing | efVerification);
    EXPECT_FALSE(lastSoundOk());
}

TEST_F(UploadRunJobTest, EraseOnlyRunsUploadNothing)
{
    for (const bool noWait : {false, true}) {
        SCOPED_TRACE(noWait ? "erase only, no wait" : "erase only");
        startDevice(scenario({{"erase_seconds", noWait ? 5.0 : 0.1}}));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        job.eraseOnly = true;
        job.noEraseWait = noWait;
        run();
        const QStringList lines = memo();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  (QStringList{"", noWait ? "Erase Started" : "Erase Successful", "Disconnected"}));
        EXPECT_EQ(deleted(), QStringList{"/bin/BootImage.bin"});
        EXPECT_TRUE(stored().isEmpty());
        // The window's caption says "Processing" from the busy state on: the run ends without one of its own.
        EXPECT_EQ(host->busyStates, (std::vector<bool>{true, false}));
        EXPECT_TRUE(host->captions.isEmpty()) << host->captions.size();
        EXPECT_EQ(host->errorFlags, 0);
    }
}

TEST_F(UploadRunJobTest, ImagesWithoutResetGoToTheirAreas)
{
    struct Case {
        const char* file;
        const char* stored;
        const char* validLine;
    };
    const Case cases[] = {
        {"site.webi", "/bin/WebImage.bin", "Valid Web Image File Uploaded"},
        {"ProtocolMap.BIN", "/bin/ProtocolMap.bin", "Valid Protocol Map File Uploaded"},
        {"custom.PMAP", "/bin/ProtocolMap.bin", "Valid Protocol Map File Uploaded"},
        {"tables.ttab", "/bin/ThermoTables.bin", "Valid Thermo Tables File Uploaded"},
        {"program.clbin", "/bin/LogicController.bin", "Valid Corvane Logic File Uploaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        startDevice(scenario());
        startJob(4, writeImage(c.file, 2.152f, 0x66000001));
        run();
        EXPECT_EQ(stored(), QStringList{c.stored});
        EXPECT_THAT(memo(), Contains(c.validLine));
        EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
        EXPECT_EQ(caption(), rcDone);
        EXPECT_EQ(host->errorFlags, 0);
    }
}

// A refusal is reported as an error: in the window that adds the communication flag.
TEST_F(UploadRunJobTest, DevicesAcceptedByEachModel)
{
    struct Case {
        const char* name;
        int model;
        const char* deviceName;
        const char* deviceId;
        int32_t imageId;
        bool accepted;
    };
    const Case cases[] = {
        {"6600 takes a device without an ID", 4, "C6600-G1", "FFFFFFFF", -1, true},
        {"the display too", ModelQkDisplay, "QkMeterKT-G1", "FFFFFFFF", -1, true},
        {"an image of the 6600 fits no device without an ID", 4, "C6600-G1", "FFFFFFFF", 0x66000001, false},
        {"6700 refuses a 6800 with its own image", 13, "C6800-G2", "68000002", 0x68000002, false},
        {"the display takes its own device", ModelQkDisplay, "QkMeterKT-G1", "66000100", 0x66000100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario({{"model_name", c.deviceName}, {"model_code_id", c.deviceId}}));
        startJob(c.model, writeImage("image.bin", 2.152f, c.imageId));
        job.showExtraDetails = c.model == 13;
        run();
        EXPECT_EQ(host->errorFlags == 0 && host->errors.empty(), c.accepted) << memo().join('\n').toStdString();
        EXPECT_EQ(stored().contains("/bin/BootImage.bin"), c.accepted);
    }
    // The last refusal with extra details names the device.
    startDevice(scenario({{"model_name", "C6800-G2"}, {"model_code_id", "68000002"}}));
    startJob(13, writeImage("image.bin", 2.152f, 0x68000002));
    job.showExtraDetails = true;
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("Device ID:   0x68000002"), QString("Device Name: C6800-G2"),
                                      QString("           Selected Model Corvane 6700 does not support uploading "
                                              "files to target Model C6800-G2")}));
}

TEST_F(UploadRunJobTest, WithoutConfigurationUpgradesNothingIsReadFromConfig)
{
    startDevice(scenario());
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    setSetting("Default", "C6x00UpgradeConfig", "0");
    run();
    for (const QJsonObject& event : device->Events("retr"))
        EXPECT_NE(event["folder"].toString(), "/config");
    EXPECT_THAT(memo(), Not(Contains("Downloading Current Configuration Restore file")));
    EXPECT_EQ(host->errorFlags, 0);
}

TEST_F(UploadRunJobTest, ARejectedImageKeepsTheConvertedConfiguration)
{
    startDevice(scenario({{"config_version", "2.100"}, {"expected_sizes", QJsonObject{{"BootImage.bin", 99}}}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(2100);
    run();
    // The configuration still went up, but no trigger installs it: it is saved beside the firmware.
    EXPECT_THAT(stored(), Contains("/config/C6600_Config_Upload.crf"));
    EXPECT_THAT(stored(), Not(Contains("/config/ExecuteBootLoad.CFG")));
    EXPECT_TRUE(QFile::exists(fwPath("C6600_Config_Upload_2152.crf")));
    EXPECT_EQ(host->errorFlags, efFlashing | efVerification);
}

TEST_F(UploadRunJobTest, AnEraseOnlyRunKeepsNoConfiguration)
{
    startDevice(scenario({{"config_version", "2.100"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(2100);
    job.eraseOnly = true;
    run();
    EXPECT_THAT(memo(), Not(Contains("*** VERIFICATION WARNING: Unabled to upload old configuration")));
    EXPECT_FALSE(QFile::exists(fwPath("C6600_Config_Upload_2152.crf")));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunJobTest, AnOverridePlanLeavesNoLocalTriggerFiles)
{
    startDevice(scenario());
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    for (const char* key : {"override", "ExecuteBootLoad_LOG", "ExecuteBootLoad_TAB", "ExecuteBootLoad_MAP"})
        setSetting("C6600_OPTIONS", key, "1");
    QStringList filesDuringRun;
    host->sleeper.afterSleep = [&](int) {
        if (filesDuringRun.isEmpty())
            filesDuringRun = workFiles();
    };
    run();
    EXPECT_THAT(filesDuringRun, IsSupersetOf({QString("ExecuteBootLoad.LOG"), QString("ExecuteBootLoad.TAB")}));
    EXPECT_THAT(stored(), IsSupersetOf({QString("/bin/ExecuteBootLoad.LOG"), QString("/bin/ExecuteBootLoad.TAB")}));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// The builds' settings files and binaries go when the run that built and sent them ends, also
// when a tool failed.
TEST_F(UploadRunJobTest, TheBuildsScratchFilesGoWhenTheRunEnds)
{
    for (const bool mapToolFails : {false, true}) {
        SCOPED_TRACE(mapToolFails ? "map tool fails" : "both built");
        startDevice(scenario());
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        RegisterStandInTools(host->installFolder.path());
        job.upgradeMap = job.upgradeLogic = true;
        job.mapSource = fwPath("map.tbq");
        job.logicSource = fwPath("prog.clogic");
        ASSERT_TRUE(fixtures::writeFile(job.mapSource, mapToolFails ? "exit=3\n" : ""));
        ASSERT_TRUE(fixtures::writeFile(job.logicSource, {}));
        QStringList filesDuringRun;
        host->sleeper.afterSleep = [&](int) {
            if (filesDuringRun.isEmpty())
                filesDuringRun = workFiles();
        };
        run();
        EXPECT_THAT(stored(), Contains(QString("/bin/LogicController.bin")));
        EXPECT_THAT(filesDuringRun, IsSupersetOf({QString("Quillmark_PMAP.ini"), QString("Quillmark_CLBIN.ini"),
                                                  QString("LogicController.bin")}));
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    }
}

TEST_F(UploadRunJobTest, AnAlreadyErasedImageIsNotDeletedAgain)
{
    startDevice(scenario({{"areas", QJsonObject{{"BootImage", "erased"}}}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_TRUE(deleted().isEmpty());
    EXPECT_THAT(memo(), Not(Contains("Erasing existing Firmware binary")));
    EXPECT_EQ(stored().front(), "/bin/BootImage.bin");
    EXPECT_EQ(host->errorFlags, 0);
}

TEST_F(UploadRunJobTest, ARejectedImageSendsNoTrigger)
{
    startDevice(scenario({{"expected_sizes", QJsonObject{{"BootImage.bin", 99}}}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), Contains("*** ERROR: Invalid Firmware File"));
    EXPECT_EQ(stored(), QStringList{"/bin/BootImage.bin"});
    EXPECT_EQ(caption(), rcError);
    EXPECT_EQ(host->errorFlags, efFlashing);
    EXPECT_FALSE(lastSoundOk());
    EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
}

TEST_F(UploadRunJobTest, AConfigurationRestoreFileGoesToConfig)
{
    startDevice(scenario());
    startJob(4, writeConfig("saved.crf", "C6600-G1", "2.152"));
    run();
    EXPECT_EQ(stored(), (QStringList{"/config/C6600_Config_Upload.crf", "/config/ExecuteBootLoad.CFG", "/bin/SoftReset.exe"}));
    EXPECT_THAT(memo(), Not(Contains("Configuring Options")));
    EXPECT_THAT(memo(), Contains("Valid Configuration Restore Options Set"));
    EXPECT_EQ(caption(), rcDone);
    EXPECT_EQ(host->errorFlags, 0);
}

TEST_F(UploadRunJobTest, AnArchiveIsConvertedBesideItselfAndUploaded)
{
    startDevice(scenario());
    startJob(4, writeConfig("data.CDF", "C6600-G1", "2.152"));
    installRegisterMap(2152);
    run();
    EXPECT_THAT(memo(), Contains("Successful Conversion to Configuration (*.CRF) Format"));
    EXPECT_TRUE(QFile::exists(fwPath("data.crf")));
    EXPECT_EQ(convertedFile, fwPath("data.crf"));
    EXPECT_EQ(device->Events("stor").front()["name"].toString(), "C6600_Config_Upload.crf");
    EXPECT_EQ(host->errorFlags, 0) << memo().join('\n').toStdString();
}

TEST_F(UploadRunJobTest, CancelDuringTheResetWaitStartsNoRestore)
{
    startDevice(scenario({{"config_version", "1.900"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    int passesSeen = 0;
    // Late enough in the wait that the device is back for the verification that still follows.
    host->sleeper.afterSleep = [&](int) {
        if (logText().endsWith("Waiting to verify version.") && ++passesSeen == 6)
            host->cancelled = true;
    };
    run();
    ASSERT_EQ(passesSeen, 6);
    EXPECT_THAT(memo(), Contains("System Information - 127.0.0.1"));
    EXPECT_THAT(memo(), Not(Contains("Upload Old Configuration")));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
    EXPECT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(host->nestedJobs.empty());
    // The configuration that was not restored is kept beside the firmware.
    EXPECT_EQ(fixtures::readFile(fwPath("C6600_Config_Upload_2152.crf")).mid(29, 5), QByteArray("2.152"));
    EXPECT_FALSE(lastSoundOk());
}

// The device's own configuration cannot be converted then; that is a warning, not an exception.
TEST_F(UploadRunJobTest, ADeviceConfigurationVersionThatIsNotANumberIsNotConverted)
{
    startDevice(scenario({{"config_version", "2,100"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(2100);
    run();
    EXPECT_THAT(memo(), Contains("Warning: Unable to upgrade configuration due to: C6600_Config_Current.crf: "
                                 "The configuration version is not a valid version: 2,100"));
    EXPECT_THAT(memo(), Not(Contains("Upgrading Current Configuration Restore to firmware 2.152")));
    const QStringList lines = memo();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith("Error: Due to: "); }));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
}

TEST_F(UploadRunJobTest, CleanUpKeepsTheConfigurationCopiesOnlyWhenAsked)
{
    for (const int preserve : {0, 1}) {
        SCOPED_TRACE(preserve);
        startDevice(scenario({{"config_version", "2.100"}}));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        setSetting("Debug", "PreserveConfigFiles", QString::number(preserve));
        installRegisterMap(2100);
        run();
        const QStringList expected = preserve ? QStringList{"C6600_Config_Current.crf", "C6600_Config_Upload.crf"} : QStringList{};
        EXPECT_EQ(workFiles(), expected);
    }
}

TEST_F(UploadRunJobTest, AConfigurationThatCannotBeSavedStaysInTheWorkFolder)
{
    startDevice(scenario({{"config_version", "1.900"}, {"reset_downtime", "forever"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    // The firmware's folder is gone when the copy is saved beside the firmware, after the retried
    // verification.
    host->onLog = [&] {
        const QString text = logText();
        if (text.contains("Verification Failed - Trying Again") && text.endsWith("Please check IP Address and click verify."))
            QDir(firmware.path()).removeRecursively();
    };
    run();
    const QStringList lines = memo();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith("Error: Due to: "); }));
    const QString kept = workFolder() + "C6600_Config_Upload.crf";
    EXPECT_THAT(lines, Contains("Warning: The configuration is kept at: " + kept));
    EXPECT_EQ(fixtures::readFile(kept).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(host->errorFlags, efVerification);
}

// A copy that did not reach the disk whole gets no name beside the firmware: the configuration
// stays in the work folder, where the log says it is, and the run fails.
TEST_F(UploadRunJobTest, ACopyTheDiskCannotHoldIsNotNamedAndStaysInTheWorkFolder)
{
    for (const BrokenDisk& c : BrokenDisks(100)) {
        SCOPED_TRACE(c.name);
        startDevice(scenario({{"config_version", "1.900"}}));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        installRegisterMap(1900);
        job.noEraseWait = true;  // the restore never happens: the converted configuration is saved at once
        const FullDisk disk(c.room, c.syncError);
        UploadRun upload(*host, job, host->Chained(), disk);
        upload.Run();

        const QStringList lines = memo();
        const QString kept = workFolder() + "C6600_Config_Upload.crf";
        const qsizetype block = lines.indexOf("*** VERIFICATION WARNING: Unabled to upload old configuration");
        ASSERT_GT(block, 0) << lines.join('\n').toStdString();
        ASSERT_GT(lines.size(), block + 3);
        EXPECT_TRUE(lines[block + 2].startsWith("Error: Due to: ")) << lines[block + 2].toStdString();
        EXPECT_TRUE(lines[block + 2].endsWith(c.reason)) << lines[block + 2].toStdString();
        EXPECT_EQ(lines[block + 3], "Warning: The configuration is kept at: " + kept);
        EXPECT_THAT(lines, Not(Contains(QString("Please check IP Address and then manually attempt to upload "
                                                "configuration file at: "))));
        EXPECT_EQ(QDir(firmware.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"C6600_2152.BIN"});
        EXPECT_EQ(fixtures::readFile(kept).mid(29, 5), QByteArray("2.152"));
        EXPECT_EQ(host->errorFlags, efVerification);
        EXPECT_FALSE(lastSoundOk());
    }
}

// An erase whose entry stays the same for the limit ends the wait as a failure; one that keeps
// moving is awaited however long it takes in all. The run reports the stall as errors; the window
// shows each as an "*** ERROR: " line with the "ERROR!" caption and adds the communication flag.
TEST_F(UploadRunJobTest, AStalledEraseEndsTheWait)
{
    struct Case {
        const char* name;
        QJsonObject scenario;
        QString stallError;  // empty: the erase finishes
    };
    const QJsonArray stuck{SimulatorFault("erase_never_ends", {{"name", "BootImage"}})};
    const QJsonArray stuckWithoutDigits{SimulatorFault("erase_never_ends", {{"name", "BootImage"}}),
                                        SimulatorFault("bad_erase_progress", {{"name", "BootImage"}})};
    const Case cases[] = {
        {"stuck at one percentage", {{"erase_steps", 2}, {"faults", stuck}},
         "The device made no erase progress in 0.7 seconds: BootImage_Erasing_50"},
        {"stuck at a progress without digits", {{"faults", stuckWithoutDigits}},
         "The device made no erase progress in 0.7 seconds: BootImage_Erasing_xx"},
        {"slow but moving", {{"erase_seconds", 1.5}, {"erase_steps", 6}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario(c.scenario));
        startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        job.eraseStallTimeoutMs = 700;
        // Without a limit the wait would never end: "&Cancel" after a while lets the test fail.
        int passes = 0;
        bool cancelled = false;
        host->sleeper.afterSleep = [&](int) {
            if (++passes == 500)
                cancelled = host->cancelled = true;
        };
        run();

        EXPECT_FALSE(cancelled);
        if (c.stallError.isEmpty()) {
            EXPECT_THAT(stored(), Contains("/bin/BootImage.bin"));
            EXPECT_EQ(host->errorFlags, 0);
            EXPECT_TRUE(host->errors.empty());
            continue;
        }
        EXPECT_THAT(errorTexts(), IsSupersetOf({c.stallError, QString("Unable to complete Firmware binary erase")}));
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_EQ(host->errorFlags, efFlashing);
        // The window's caption says "ERROR!" from the first report on: no caption of the run's follows.
        EXPECT_TRUE(host->captions.isEmpty()) << host->captions.size();
        EXPECT_EQ(host->retryProgressText, "Failed");
    }
}

// The run reports the failed identification as an error: the window shows it as an "*** ERROR: "
// line and adds the communication flag.
TEST_F(UploadRunJobTest, AnIdentificationThatFailsUploadsNothing)
{
    startDevice(scenario({{"sysinfo_text", "Model Name: C6600-G1\r\nModel CodeID: 66000001\r\n"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(errorTexts(), Contains("Unable to determine target"));
    EXPECT_EQ(host->errorFlags, efFlashing);
    EXPECT_EQ(device->Events("login").size(), 1u);
}

// The whole chain without a window: RunJob runs the upload, and the upload's nested restore run and
// its verification after the reset go back through RunJob and Verify.
class DispatchChainTest : public UploadRunJobTest {
protected:
    RunResult runThroughDispatch()
    {
        FamilyWorkflows workflows;
        workflows.uploadViaFtp = [this](RunHost& runHost, const UploadJob& runJob, const ChainedRuns& chained,
                                        UploadOutcome& outcome) {
            networkJobs.push_back(runJob);
            UploadViaFtp(runHost, runJob, chained, outcome);
        };
        return RunJob(*host, job, workflows);
    }
    std::vector<UploadJob> networkJobs;  // every network run the dispatch started, in order
};

TEST_F(DispatchChainTest, ARestoreAfterInstallRunsNestedThroughTheDispatch)
{
    startDevice(scenario({{"config_version", "1.900"}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    const RunResult result = runThroughDispatch();

    EXPECT_EQ(result.refused, Refusal::None);
    EXPECT_TRUE(result.upload.ok);
    ASSERT_EQ(networkJobs.size(), 2u);
    EXPECT_EQ(networkJobs[1].file, workFolder() + "C6600_Config_Upload_Tmp.crf");
    EXPECT_EQ(networkJobs[1].resetWaitCount, 8);  // one trigger more than the firmware's seven
    EXPECT_EQ(networkJobs[1].address, job.address);
    EXPECT_EQ(host->runsStarted, 2);
    EXPECT_EQ(host->runDepth, 0);
    EXPECT_EQ(host->hourglassDepth, 0);
    EXPECT_TRUE(host->nestedJobs.empty()) << "the host's own stand-in for the chain is not used";
    // The firmware went up without its configuration; the nested run sent it after the restart.
    EXPECT_EQ(stored(), RestoreAfterInstallStores);
    ASSERT_EQ(device->Events("reset").size(), 2u);
    EXPECT_TRUE(device->Events("reset").back()["installed_config"].toBool());
    EXPECT_EQ(device->Events("reset").back()["config_version"].toString(), "2.152");
    // The nested run cleared the log: its own lines are what remains.
    EXPECT_THAT(memo(), Contains("Checking for existing Configuration Restore binary"));
    EXPECT_EQ(host->errorFlags, 0);
    EXPECT_TRUE(lastSoundOk());
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(DispatchChainTest, ARestoreTheDeviceDropsFailsTheRunAndKeepsTheConfiguration)
{
    startDevice(scenario({{"config_version", "1.900"},
                          {"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "C6600_Config_Upload.crf"}})}}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    const RunResult result = runThroughDispatch();

    EXPECT_EQ(networkJobs.size(), 2u);
    EXPECT_THAT(memo(), Contains("*** VERIFICATION WARNING: Unabled to upload old configuration"));
    const QString saved = fwPath("C6600_Config_Upload_2152.crf");
    EXPECT_THAT(memo(), Contains(saved));
    EXPECT_EQ(fixtures::readFile(saved).mid(29, 5), QByteArray("2.152"));
    EXPECT_TRUE(host->errorFlags & efFlashing);
    EXPECT_TRUE(host->errorFlags & efVerification);
    EXPECT_FALSE(lastSoundOk());
    EXPECT_EQ(host->runDepth, 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// The verification after the reset asks the device for the firmware the run uploaded: a device that
// did not install it fails the run, and no restore follows.
TEST_F(DispatchChainTest, TheVerificationExpectsTheUploadedFirmware)
{
    startDevice(scenario({{"firmware_version", "2.100"},
                          {"config_version", "1.900"},
                          {"faults", QJsonArray{SimulatorFault("ignore_trigger", {{"name", "ExecuteBootLoad.M4"}})}}}));
    startJob(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    installRegisterMap(1900);
    runThroughDispatch();

    EXPECT_THAT(memo(), Contains("*** WARNING: The device reports firmware 2.100, the uploaded image is 2.152"));
    EXPECT_EQ(networkJobs.size(), 1u);
    EXPECT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(host->errorFlags & efVerification);
    EXPECT_FALSE(lastSoundOk());
    EXPECT_THAT(memo(), Contains(fwPath("C6600_Config_Upload_2152.crf")));  // the pending restore, saved
}

// A job the dispatch refuses shows its box and starts nothing; Verify flags the verification,
// RunJob the flashing.
TEST_F(DispatchChainTest, RefusedJobsStartNothing)
{
    struct Case {
        const char* name;
        int modelId;
        const char* file;  // "" for the written image, else a path inside the firmware folder
        const char* address;
        Refusal refusal;
        const char* box;
    };
    const QString missingFile = "File Does not exist. Please select\nan existing file and try again.";
    const QString invalidAddress = "Invalid IP Address\nPlease enter a valid address.";
    const Case cases[] = {
        {"no such file", 4, "none.BIN", "127.0.0.1", Refusal::MissingFile, "file"},
        {"a folder", 4, "folder", "127.0.0.1", Refusal::MissingFile, "file"},
        {"no such file for an adapter model", 0, "none.BIN", "127.0.0.1", Refusal::MissingFile, "file"},
        {"an incomplete address", 4, "", "127.0.0.", Refusal::InvalidAddress, "address"},
        {"the address zero", 13, "", "0.0.0.0", Refusal::InvalidAddress, "address"},
    };
    QDir().mkpath(fwPath("folder"));
    const QString image = writeImage("C6600_2152.BIN", 2.152f, 0x66000001);
    for (const Case& c : cases) {
        for (const bool verify : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (verify ? ", Verify" : ", RunJob"));
            host = std::make_unique<RecordingHost>();
            job = UploadJob{};
            job.modelId = c.modelId;
            job.file = *c.file ? fwPath(c.file) : image;
            job.address = c.address;
            int calls = 0;
            FamilyWorkflows workflows;
            workflows.uploadViaFtp = [&](RunHost&, const UploadJob&, const ChainedRuns&, UploadOutcome&) { ++calls; };
            workflows.flashViaAdapter = [&](RunHost&, const UploadJob&) { ++calls; };
            const Refusal refused = verify ? Verify(*host, job, {true, {}}, workflows).refused
                                           : RunJob(*host, job, workflows).refused;
            EXPECT_EQ(refused, c.refusal);
            EXPECT_EQ(host->errorBoxes, QStringList{QString(c.box) == "file" ? missingFile : invalidAddress});
            EXPECT_EQ(host->errorFlags, verify ? efVerification : (c.refusal == Refusal::MissingFile ? 0 : efFlashing));
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(host->runsStarted, 0);
            EXPECT_TRUE(host->log.isEmpty());
        }
    }
}

// A workflow left by an exception ends as a failed run, and the run's scope and hourglass close.
TEST_F(DispatchChainTest, AnExceptionEndsTheRunAsAFailedOne)
{
    host = std::make_unique<RecordingHost>();
    job = UploadJob{};
    job.modelId = 0;
    job.file = writeImage("C5500.BIN", 2.152f, 0x55000001);
    host->isBusy = true;
    FamilyWorkflows workflows;
    workflows.flashViaAdapter = [](RunHost&, const UploadJob&) { throw std::runtime_error("the adapter went away"); };
    const RunResult result = RunJob(*host, job, workflows);
    EXPECT_EQ(result.refused, Refusal::None);
    EXPECT_THAT(host->log, Contains("Error: Due to: the adapter went away"));
    EXPECT_EQ(host->captions.last(), rcError);
    EXPECT_EQ(host->errorFlags, efFlashing);
    EXPECT_FALSE(lastSoundOk());
    EXPECT_FALSE(host->isBusy);
    EXPECT_EQ(host->runsStarted, 1);
    EXPECT_EQ(host->runDepth, 0);
    EXPECT_EQ(host->hourglassDepth, 0);
}

} // namespace
