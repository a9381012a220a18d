// The network upload run against the simulated device: preparation, transfer, reset wait,
// verification, configuration restore and clean-up.

#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "platform/sleeper/Sleeper.h"
#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

const QString password = QStringLiteral("Run_pw7");

// Sleeps a short real time, so that the device's erase and reset move on, then runs a hook.
class ShortSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override
    {
        ++calls;
        QThread::msleep(static_cast<unsigned long>(std::min(milliseconds, realMilliseconds)));
        if (deviceRestartCheck)
            deviceRestartCheck();
        if (afterSleep)
            afterSleep(calls);
    }
    int calls = 0;
    int realMilliseconds = 40;
    std::function<void()> deviceRestartCheck;  // set by the fixture, whatever the test sets below
    std::function<void(int)> afterSleep;
};

// A main window that keeps the jobs of the nested runs it is asked for.
class NestedJobForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    bool RunNestedJob(const UploadJob& job) override
    {
        nestedJobs.push_back(job);
        return TMainForm::RunNestedJob(job);
    }
    std::vector<UploadJob> nestedJobs;
};

class UploadRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        // The reset wait: eight short passes, long enough for the simulated restart.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=15\n");
        QDir().mkpath(installation.path("fw"));
    }

    QJsonObject scenario(QJsonObject more = {}) const
    {
        auto set = [&](const char* key, const QJsonValue& value) {
            if (!more.contains(QLatin1String(key)))
                more.insert(QLatin1String(key), value);
        };
        set("user", "admin");
        set("password", password);
        set("erase_seconds", 0.1);
        set("erase_steps", 2);
        set("reset_delay", 0.05);
        set("reset_downtime", 0.1);
        return more;
    }

    void startDevice(const QJsonObject& deviceScenario)
    {
        device = std::make_unique<DeviceSimulator>(deviceScenario);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        awaitRestartInResetWaits(deviceScenario.value("reset_downtime").toString() != "forever");
    }

    // However loaded the machine, a device that restarts is back before the first pass of a reset
    // wait ends, as a real device is back within the wait's many seconds.
    void awaitRestartInResetWaits(bool deviceReturns)
    {
        resetWaitsSeen = 0;
        resetWaitMemo.clear();
        if (!deviceReturns) {
            sleeper->deviceRestartCheck = nullptr;
            return;
        }
        sleeper->deviceRestartCheck = [this] {
            const QString memoNow = form->ui->redStatus->toPlainText();
            if (!memoNow.endsWith("Waiting to verify version.") || memoNow == resetWaitMemo)
                return;
            resetWaitMemo = memoNow;
            EXPECT_TRUE(device->WaitForEvents("up", static_cast<size_t>(++resetWaitsSeen), 20000));
        };
    }

    // A main window with the model chosen and pointed at the device.
    template <typename Form = TMainForm>
    void startForm(int modelId, const QString& file)
    {
        form = StartForm<Form>(installation);
        form->Context.sleeper = sleeper;
        form->FtpIdleTimeoutMs = 2000;
        form->FtpShortIdleTimeoutMs = 2000;
        SetComboValue(form->ui->cbCorvaneType, QString::number(modelId));
        form->cbCorvaneTypeChange();
        form->ui->edtIPAddress->setText("127.0.0.1");
        form->ui->edtFTPPort->setText(QString::number(device->Port()));
        form->ui->edtUserName->setText("admin");
        form->ui->edtPassword->setText(password);
        form->ui->edFlashFile->setText(file);
    }

    QString writeImage(const QString& name, float version, int32_t modelId)
    {
        const QString path = installation.path("fw/" + name);
        EXPECT_TRUE(fixtures::writeFile(path, fixtures::imageBytes(version, modelId, fixtures::patternBody(4000))));
        return path;
    }
    QString writeConfig(const QString& name, const QByteArray& model, const QByteArray& version)
    {
        const QString path = installation.path("fw/" + name);
        EXPECT_TRUE(fixtures::writeFile(path, fixtures::configBytes(model, version)));
        return path;
    }
    void installRegisterMap(int versionCode) const
    {
        installation.writeFile(QString("Registers/C6x00_FR%1.so").arg(versionCode), "map");
    }

    void run() { form->btnBeginClick(form->ui->btnBegin); }

    // The memo's lines with measured transfer times replaced by "<t>".
    QStringList memo() const
    {
        static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d (seconds|minutes)$"));
        QStringList lines = form->ui->redStatus->toPlainText().split(QLatin1Char('\n'));
        for (QString& line : lines) {
            if (time.match(line).hasMatch())
                line = QStringLiteral("Transfer Time: <t>");
        }
        return lines;
    }
    // "folder/name" of every stored file, in order.
    QStringList stored() const
    {
        QStringList names;
        for (const QJsonObject& event : device->Events("stor"))
            names.append(event["folder"].toString() + "/" + event["name"].toString());
        return names;
    }
    QStringList deleted() const
    {
        QStringList names;
        for (const QJsonObject& event : device->Events("dele"))
            names.append(event["folder"].toString() + "/" + event["name"].toString());
        return names;
    }
    QStringList workFiles() const { return QDir(form->WorkFolder).entryList(QDir::Files); }
    QString caption() const { return form->ui->gbxResults->title(); }

    TestInstallation installation;
    std::shared_ptr<ShortSleeper> sleeper = std::make_shared<ShortSleeper>();
    std::unique_ptr<DeviceSimulator> device;
    std::unique_ptr<TMainForm> form;
    int resetWaitsSeen = 0;
    QString resetWaitMemo;
};


const QString begin = QStringLiteral("Connected: 127.0.0.1");
const QStringList cancelLines = {"*** Process Cancelled", "\tFirmware may not be properly loaded and device may not run",
                                 "\tReload firmware again"};

QStringList systemInformation(const QString& version)
{
    return {"System Information - 127.0.0.1", QString(34, '='), "", "Model Name: C6600-G1", "M4 Firmware: " + version,
            "Model CodeID: 66000001", QString(34, '=')};
}

TEST_F(UploadRunTest, FirmwareWithTheBuiltInPlan)
{
    startDevice(scenario());
    const QString image = writeImage("C6600_2152.BIN", 2.152f, 0x66000001);
    startForm(4, image);
    run();

    QStringList expected = {begin,
                            "Downloading Current Configuration Restore file",
                            "Checking for existing Firmware binary",
                            "Erasing existing Firmware binary",
                            "Uploading Firmware binary",
                            "Transfer Time: <t>",
                            "Valid Firmware File Uploaded",
                            "Configuring Options",
                            "Valid Firmware Options Set",
                            "Corvane Resetting",
                            "Disconnected",
                            "",
                            "Waiting to verify version.",
                            ""};
    expected += systemInformation("2.152");
    expected += QStringList{"", "Firmware flash complete - verify version above"};
    EXPECT_EQ(memo(), expected);
    EXPECT_EQ(stored(), (QStringList{"/bin/BootImage.bin", "/bin/ExecuteBootLoad.M4", "/bin/ExecuteBootLoad.WEB",
                                     "/bin/ExecuteBootLoad.BLD", "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
                                     "/bin/ExecuteBootLoad.ARF", "/bin/ExecuteBootLoad.AAC", "/bin/SoftReset.exe"}));
    EXPECT_EQ(device->Events("mask").back()["entry"].toString(), "UpdateFlags_09800D80");
    ASSERT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(device->Events("reset").front()["installed_firmware"].toBool());
    EXPECT_EQ(caption(), " Upload Status - Done ");
    EXPECT_EQ(form->ErrorFlags, 0);
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_EQ(installation.sound->played.last(), "SystemExclamation");
    EXPECT_TRUE(form->ui->redReminder->toPlainText().contains("Browser to the Corvane's IP Address to set Date/Time"));
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_EQ(form->ui->btnBegin->text(), "&Begin");
    EXPECT_EQ(form->ui->edFlashFile->text(), image);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, OlderFirmwareSendsSixTriggersInEqualSteps)
{
    startDevice(scenario({{"firmware_version", "1.900"}}));
    startForm(4, writeImage("C6600_1900.BIN", 1.9f, 0x66000001));
    QList<int> percents;
    QObject::connect(form->ui->ProgressBar, &QProgressBar::valueChanged, [&](int value) { percents.append(value); });
    run();

    EXPECT_EQ(stored(), (QStringList{"/bin/BootImage.bin", "/bin/ExecuteBootLoad.M4", "/bin/ExecuteBootLoad.WEB",
                                     "/bin/ExecuteBootLoad.BLD", "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
                                     "/bin/ExecuteBootLoad.ARF", "/bin/SoftReset.exe"}));
    const QList<int> triggerSteps = {0, 14, 28, 42, 56, 70, 84};
    EXPECT_NE(std::search(percents.begin(), percents.end(), triggerSteps.begin(), triggerSteps.end()), percents.end());
    EXPECT_THAT(memo(), Contains("Valid Firmware Options Set"));  // UpdateFlags_09800D00
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, SecondGenerationImageSendsTheAaoTrigger)
{
    startDevice(scenario({{"model_name", "C6700-G2"}, {"model_code_id", "67000002"}}));
    startForm(13, writeImage("C6700_2152.BIN", 2.152f, 0x67000002));
    run();

    EXPECT_THAT(stored(), Contains("/bin/ExecuteBootLoad.AAO"));
    EXPECT_THAT(stored(), Not(Contains("/bin/ExecuteBootLoad.AAC")));
    QStringList downloaded;
    for (const QJsonObject& event : device->Events("retr"))
        downloaded.append(event["folder"].toString() + "/" + event["name"].toString());
    EXPECT_THAT(downloaded, Contains("/config/Config_Current.crf"));
    EXPECT_THAT(memo(), Contains("Valid Firmware Options Set"));
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, TheConvertedConfigurationGoesUpWithTheFirmware)
{
    installRegisterMap(2100);
    startDevice(scenario({{"config_version", "2.100"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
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
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, WithoutTheRegisterMapTheFirmwareGoesUpAlone)
{
    startDevice(scenario({{"config_version", "2.100"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("Warning: Unable to upgrade configuration."),
                                      QString("         Firmware version 2.100 is not supported.")}));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, ARestoreAfterInstallRunsNestedThroughBegin)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}}));
    const QString image = writeImage("C6600_2152.BIN", 2.152f, 0x66000001);
    startForm<NestedJobForm>(4, image);
    QStringList filesDuringWaits;
    sleeper->afterSleep = [&](int) { filesDuringWaits.append(form->ui->edFlashFile->text()); };
    run();

    // The nested run uploads a copy of the converted configuration; the file field keeps the firmware.
    const QString restoreCopy = form->WorkFolder + "C6600_Config_Upload_Tmp.crf";
    const auto& nestedJobs = static_cast<NestedJobForm&>(*form).nestedJobs;
    ASSERT_EQ(nestedJobs.size(), 1u);
    EXPECT_EQ(nestedJobs.front().file, restoreCopy);
    EXPECT_THAT(filesDuringWaits, Each(image));
    EXPECT_EQ(form->ui->edFlashFile->text(), image);
    // The firmware went up without its configuration; the nested run sent it after the restart.
    EXPECT_EQ(stored(), (QStringList{"/bin/BootImage.bin", "/bin/ExecuteBootLoad.M4", "/bin/ExecuteBootLoad.WEB",
                                     "/bin/ExecuteBootLoad.BLD", "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
                                     "/bin/ExecuteBootLoad.ARF", "/bin/ExecuteBootLoad.AAC", "/bin/SoftReset.exe",
                                     "/config/C6600_Config_Upload.crf", "/config/ExecuteBootLoad.CFG",
                                     "/bin/SoftReset.exe"}));
    ASSERT_EQ(device->Events("reset").size(), 2u);
    EXPECT_TRUE(device->Events("reset").back()["installed_config"].toBool());
    EXPECT_EQ(device->Events("reset").back()["config_version"].toString(), "2.152");
    // The nested run cleared the memo: its own log is what remains.
    EXPECT_THAT(memo(), Contains("Checking for existing Configuration Restore binary"));
    EXPECT_EQ(caption(), " Upload Status - Done ");
    EXPECT_EQ(form->ErrorFlags, 0);
    EXPECT_EQ(installation.sound->played.last(), "SystemExclamation");
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    // The nested run waits for one trigger more than the firmware's seven; the window's next job
    // waits for its own plan's count again.
    EXPECT_EQ(nestedJobs.front().resetWaitCount, 8);
    EXPECT_EQ(form->JobFromControls().resetWaitCount, 0);
}

TEST_F(UploadRunTest, ResetWaitLengthFollowsTheTriggerCount)
{
    // No stored timeout: 40 one-second passes per trigger; the nested run waits for one more.
    installation.writeFile("Quillmark.ini", "");
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}, {"reset_delay", 0.02}, {"reset_downtime", 0.05}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    // A reset wait logs nothing while it lasts: its passes are the sleeps that see the same memo.
    // They are short; every other sleep keeps its real time, so the device's erase moves on as
    // it would.
    QList<int> passes;
    QString memoOfThisWait;
    sleeper->afterSleep = [&](int) {
        const QString memoNow = form->ui->redStatus->toPlainText();
        const bool waiting = memoNow.endsWith("Waiting to verify version.");
        sleeper->realMilliseconds = waiting ? 1 : 40;
        if (!waiting)
            return;
        if (memoNow != memoOfThisWait) {
            passes.append(0);
            // However long the machine takes, the device is back before the wait ends: the
            // verification finds it, and the nested run follows.
            EXPECT_TRUE(device->WaitForEvents("up", static_cast<size_t>(passes.size()), 20000));
        }
        memoOfThisWait = memoNow;
        ++passes.last();
    };
    run();
    EXPECT_EQ(passes, (QList<int>{280, 320})) << memo().join('\n').toStdString();
}

TEST_F(UploadRunTest, StoredTimeoutsAndTheLongWaitFactor)
{
    struct Case {
        const char* name;
        QByteArray timeout;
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
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=" + c.timeout + "\n");
        installRegisterMap(2100);
        startDevice(scenario({{"config_version", c.configVersion}, {"reset_downtime", "forever"}}));
        startForm(4, writeImage("C6600_fw.BIN", c.firmware, 0x66000001));
        auto waiting = [&] { return form->ui->redStatus->toPlainText().endsWith("Waiting to verify version."); };
        int passes = 0;
        QList<int> bar;
        sleeper->afterSleep = [&](int) { passes += waiting() ? 1 : 0; };
        QObject::connect(form->ui->ProgressBar, &QProgressBar::valueChanged, [&](int value) {
            if (waiting() && value > 0)
                bar.append(value);
        });
        run();
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(bar, c.bar);
        sleeper->afterSleep = nullptr;
    }
}

TEST_F(UploadRunTest, AFailedVerificationKeepsItsCaption)
{
    startDevice(scenario({{"reset_downtime", "forever"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("*** POSSIBLE ERROR: Unable to Connect to Corvane."),
                                      QString("Upload appeared to succeed but verification failed.")}));
    EXPECT_EQ(caption(), " Upload Status - Done / Verification - FAILED! ");
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
    EXPECT_TRUE(form->ui->redReminder->toPlainText().contains("Completion Steps"));
    EXPECT_EQ(form->ErrorFlags, efVerification | efCommunication);
}

TEST_F(UploadRunTest, ADeviceThatNeverComesBackGetsItsConfigurationSavedBesideTheFirmware)
{
    installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=2\n[Debug]\nPreserveConfigFiles=1\n");
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}, {"reset_downtime", "forever"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();

    const QString saved = installation.path("fw/C6600_Config_Upload_2152.crf");
    const QStringList lines = memo();
    const qsizetype retry = lines.indexOf("Verification Failed - Trying Again");
    ASSERT_GE(retry, 0);
    const QStringList warning = {"", "*** VERIFICATION WARNING: Unabled to upload old configuration", "",
                                 "Please check IP Address and then manually attempt to upload configuration file at: ",
                                 saved};
    const qsizetype block = lines.indexOf(warning[1]);
    ASSERT_GT(block, retry);
    EXPECT_EQ(lines.mid(block - 1, 5), warning);
    EXPECT_EQ(fixtures::readFile(saved), fixtures::readFile(form->WorkFolder + "C6600_Config_Upload.crf"));
    EXPECT_EQ(fixtures::readFile(saved).mid(29, 5), QByteArray("2.152"));
    EXPECT_THAT(memo(), Not(Contains("Upload Old Configuration")));
    EXPECT_EQ(device->Events("reset").size(), 1u);
    EXPECT_TRUE(QFile::exists(form->WorkFolder + "C6600_Config_Current.crf"));  // kept by PreserveConfigFiles
    QDir(form->WorkFolder).removeRecursively();
}

TEST_F(UploadRunTest, APendingRestoreIsSavedWhenTheRunDoesNotWait)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    form->NoEraseWait = true;
    run();
    EXPECT_THAT(memo(), Contains("*** VERIFICATION WARNING: Unabled to upload old configuration"));
    EXPECT_TRUE(QFile::exists(installation.path("fw/C6600_Config_Upload_2152.crf")));
    EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
    // The device restarts with default settings: no success.
    EXPECT_EQ(form->ErrorFlags, efFlashing);
}

TEST_F(UploadRunTest, SavedConfigurationsNeverReplaceEachOther)
{
    installRegisterMap(1900);
    const QStringList names = {"C6600_Config_Upload_2152.crf", "C6600_Config_Upload_2152_2.crf",
                               "C6600_Config_Upload_2152_3.crf"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        startDevice(scenario({{"config_version", "1.900"}}));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        form->NoEraseWait = true;
        run();
        EXPECT_THAT(memo(), Contains(installation.path("fw/" + name)));
    }
    QStringList saved = QDir(installation.path("fw")).entryList({"*.crf"}, QDir::Files, QDir::Name);
    EXPECT_EQ(saved, names);
}

TEST_F(UploadRunTest, AFailedNestedRestoreKeepsTheConfiguration)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"},
                          {"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "C6600_Config_Upload.crf"}})}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), Contains("*** VERIFICATION WARNING: Unabled to upload old configuration"));
    const QString saved = installation.path("fw/C6600_Config_Upload_2152.crf");
    ASSERT_TRUE(QFile::exists(saved));
    EXPECT_EQ(fixtures::readFile(saved).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
    EXPECT_TRUE(form->ErrorFlags & efFlashing);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, AConfigurationThatMayNotBeOnTheDeviceIsSavedBesideTheFirmware)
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
        QDir(installation.path("Registers")).removeRecursively();
        if (c.registerMap)
            installRegisterMap(2100);
        QJsonObject more = c.more;
        more.insert("config_version", c.configVersion);
        startDevice(scenario(more));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        if (form->WorkFolder.isEmpty())
            form->CreateWorkFolder();
        const QString blocker = form->WorkFolder + "C6600_Config_Upload.crf";
        if (c.blockConversion)
            QDir().mkpath(blocker);
        run();
        QDir(blocker).removeRecursively();

        const QString saved = installation.path(QString("fw/") + c.savedName);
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
        QFile::remove(saved);
    }
}

TEST_F(UploadRunTest, AFirmwareTheDeviceDidNotInstallFailsTheVerification)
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
        QJsonObject more = {{"firmware_version", c.deviceFirmware}, {"config_version", "2.152"}};
        if (!c.installs)
            more.insert("faults", QJsonArray{SimulatorFault("ignore_trigger", {{"name", "ExecuteBootLoad.M4"}})});
        startDevice(scenario(more));
        startForm(4, writeImage("C6600_fw.BIN", c.image, 0x66000001));
        run();
        const QString warning = QString("*** WARNING: The device reports firmware %1, the uploaded image is %2")
                                    .arg(c.deviceFirmware, FormatVersion(c.image));
        EXPECT_EQ(memo().contains(warning), !c.verified) << memo().join('\n').toStdString();
        EXPECT_EQ(memo().contains("Firmware flash complete - verify version above"), c.verified);
        EXPECT_EQ(caption(), c.verified ? " Upload Status - Done " : " Upload Status - Done / Verification - FAILED! ");
        EXPECT_EQ(form->ErrorFlags, c.verified ? 0 : efVerification);
        EXPECT_EQ(installation.sound->played.last(), c.verified ? "SystemExclamation" : "SystemHand");
    }
}

TEST_F(UploadRunTest, ANestedRestoreWhoseTriggerIsRefusedSavesTheConfiguration)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"},
                          {"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "ExecuteBootLoad.CFG"}})}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(stored(), Contains("/config/ExecuteBootLoad.CFG"));  // sent by the nested run
    const QString saved = installation.path("fw/C6600_Config_Upload_2152.crf");
    EXPECT_THAT(memo(), IsSupersetOf({QString("*** VERIFICATION WARNING: Unabled to upload old configuration"), saved}));
    EXPECT_EQ(fixtures::readFile(saved).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, ARestoreCopyThatCannotBeMadeSkipsTheNestedRun)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    // A folder takes the name of the copy that the nested run would upload.
    sleeper->afterSleep = [&](int) {
        if (form->ui->redStatus->toPlainText().endsWith("Waiting to verify version."))
            QDir().mkpath(form->WorkFolder + "C6600_Config_Upload_Tmp.crf");
    };
    run();
    sleeper->afterSleep = nullptr;
    QDir(form->WorkFolder + "C6600_Config_Upload_Tmp.crf").removeRecursively();

    const QStringList lines = memo();
    const qsizetype restore = lines.indexOf("Upload Old Configuration");
    ASSERT_GE(restore, 0) << lines.join('\n').toStdString();
    ASSERT_GT(lines.size(), restore + 1);
    EXPECT_TRUE(lines[restore + 1].startsWith("Error: Due to: ")) << lines[restore + 1].toStdString();
    EXPECT_EQ(device->Events("reset").size(), 1u);  // no nested run
    EXPECT_TRUE(installation.prompts->errorBoxes.isEmpty()) << installation.prompts->errorBoxes.join('\n').toStdString();
    EXPECT_THAT(lines, Contains(installation.path("fw/C6600_Config_Upload_2152.crf")));
    EXPECT_EQ(fixtures::readFile(installation.path("fw/C6600_Config_Upload_2152.crf")).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(form->ErrorFlags, efFlashing);
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
}

TEST_F(UploadRunTest, AWebImageNeedsNoWait)
{
    startDevice(scenario());
    startForm(4, writeImage("site.webi", 2.152f, 0x66000001));
    run();
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_EQ(installation.sound->played.last(), "SystemExclamation");
    EXPECT_TRUE(form->ui->redReminder->toPlainText().contains("Completion Steps"));
}

TEST_F(UploadRunTest, EraseOnlyRunsUploadNothing)
{
    for (const bool noWait : {false, true}) {
        SCOPED_TRACE(noWait ? "erase only, no wait" : "erase only");
        startDevice(scenario({{"erase_seconds", noWait ? 5.0 : 0.1}}));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        form->EraseOnly = true;
        form->NoEraseWait = noWait;
        run();
        const QStringList lines = memo();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  (QStringList{"", noWait ? "Erase Started" : "Erase Successful", "Disconnected"}));
        EXPECT_EQ(deleted(), QStringList{"/bin/BootImage.bin"});
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_EQ(caption(), " Upload Status - Processing: please wait ");
        EXPECT_EQ(form->ErrorFlags, 0);
    }
}

TEST_F(UploadRunTest, ImagesWithoutResetGoToTheirAreas)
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
        startForm(4, writeImage(c.file, 2.152f, 0x66000001));
        run();
        EXPECT_EQ(stored(), QStringList{c.stored});
        EXPECT_THAT(memo(), Contains(c.validLine));
        EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
        EXPECT_EQ(caption(), " Upload Status - Done ");
        EXPECT_EQ(form->ErrorFlags, 0);
    }
}

TEST_F(UploadRunTest, DevicesAcceptedByEachModel)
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
        startForm(c.model, writeImage("image.bin", 2.152f, c.imageId));
        form->ShowExtraDetails = c.model == 13;
        run();
        EXPECT_EQ(form->ErrorFlags == 0, c.accepted) << memo().join('\n').toStdString();
        EXPECT_EQ(stored().contains("/bin/BootImage.bin"), c.accepted);
    }
    // The last refusal with extra details names the device.
    startDevice(scenario({{"model_name", "C6800-G2"}, {"model_code_id", "68000002"}}));
    startForm(13, writeImage("image.bin", 2.152f, 0x68000002));
    form->ShowExtraDetails = true;
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("Device ID:   0x68000002"), QString("Device Name: C6800-G2"),
                                      QString("           Selected Model Corvane 6700 does not support uploading "
                                              "files to target Model C6800-G2")}));
}

TEST_F(UploadRunTest, WithoutConfigurationUpgradesNothingIsReadFromConfig)
{
    installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=15\nC6x00UpgradeConfig=0\n");
    startDevice(scenario());
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    for (const QJsonObject& event : device->Events("retr"))
        EXPECT_NE(event["folder"].toString(), "/config");
    EXPECT_THAT(memo(), Not(Contains("Downloading Current Configuration Restore file")));
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, ALegacyConfigurationIsRestoredAfterTheInstall)
{
    installRegisterMap(1200);
    startDevice(scenario({{"firmware_version", "1.200"}, {"config_version", "1.200"}}));
    startForm(4, writeImage("C6600_1235.BIN", 1.235f, 0x66000001));
    run();
    // 1.235 is above the conversion threshold; its version code 1235 is below 1236.
    EXPECT_THAT(memo(), Contains("Checking for existing Configuration Restore binary"));  // the nested run
    ASSERT_EQ(device->Events("reset").size(), 2u);
    EXPECT_EQ(device->Events("reset").back()["config_version"].toString(), "1.235");
    EXPECT_THAT(memo(), Contains("Valid Configuration Restore Options Set"));  // UpdateFlags_00001000
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, ARejectedImageKeepsTheConvertedConfiguration)
{
    installRegisterMap(2100);
    startDevice(scenario({{"config_version", "2.100"}, {"expected_sizes", QJsonObject{{"BootImage.bin", 99}}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    // The configuration still went up, but no trigger installs it: it is saved beside the firmware.
    EXPECT_THAT(stored(), Contains("/config/C6600_Config_Upload.crf"));
    EXPECT_THAT(stored(), Not(Contains("/config/ExecuteBootLoad.CFG")));
    EXPECT_TRUE(QFile::exists(installation.path("fw/C6600_Config_Upload_2152.crf")));
    EXPECT_EQ(form->ErrorFlags, efFlashing);
}

TEST_F(UploadRunTest, AnEraseOnlyRunKeepsNoConfiguration)
{
    installRegisterMap(2100);
    startDevice(scenario({{"config_version", "2.100"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    form->EraseOnly = true;
    run();
    EXPECT_THAT(memo(), Not(Contains("*** VERIFICATION WARNING: Unabled to upload old configuration")));
    EXPECT_FALSE(QFile::exists(installation.path("fw/C6600_Config_Upload_2152.crf")));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, AConfigurationThatCannotBeSavedStaysInTheWorkFolder)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}, {"reset_downtime", "forever"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    // The firmware's folder is gone when the copy is saved beside the firmware, after the retried
    // verification.
    QObject::connect(form->ui->redStatus, &QPlainTextEdit::textChanged, form.get(), [&] {
        const QString text = form->ui->redStatus->toPlainText();
        if (text.contains("Verification Failed - Trying Again") && text.endsWith("Please check IP Address and click verify."))
            QDir(installation.path("fw")).removeRecursively();
    });
    run();
    const QStringList lines = memo();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith("Error: Due to: "); }));
    const QString kept = form->WorkFolder + "C6600_Config_Upload.crf";
    EXPECT_THAT(lines, Contains("Warning: The converted configuration is kept at: " + kept));
    EXPECT_EQ(fixtures::readFile(kept).mid(29, 5), QByteArray("2.152"));
    QDir(form->WorkFolder).removeRecursively();
}

TEST_F(UploadRunTest, AnOverridePlanLeavesNoLocalTriggerFiles)
{
    installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=15\n[C6600_OPTIONS]\noverride=1\n"
                                            "ExecuteBootLoad_LOG=1\nExecuteBootLoad_TAB=1\nExecuteBootLoad_MAP=1\n");
    startDevice(scenario());
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    QStringList filesDuringRun;
    sleeper->afterSleep = [&](int) {
        if (filesDuringRun.isEmpty())
            filesDuringRun = workFiles();
    };
    run();
    EXPECT_THAT(filesDuringRun, IsSupersetOf({QString("ExecuteBootLoad.LOG"), QString("ExecuteBootLoad.TAB")}));
    EXPECT_THAT(stored(), IsSupersetOf({QString("/bin/ExecuteBootLoad.LOG"), QString("/bin/ExecuteBootLoad.TAB")}));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, AnAlreadyErasedImageIsNotDeletedAgain)
{
    startDevice(scenario({{"areas", QJsonObject{{"BootImage", "erased"}}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_TRUE(deleted().isEmpty());
    EXPECT_THAT(memo(), Not(Contains("Erasing existing Firmware binary")));
    EXPECT_EQ(stored().front(), "/bin/BootImage.bin");
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, ARejectedImageSendsNoTrigger)
{
    startDevice(scenario({{"expected_sizes", QJsonObject{{"BootImage.bin", 99}}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), Contains("*** ERROR: Invalid Firmware File"));
    EXPECT_EQ(stored(), QStringList{"/bin/BootImage.bin"});
    EXPECT_EQ(caption(), " Upload Status - ERROR! ");
    EXPECT_EQ(form->ErrorFlags, efFlashing);
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
    EXPECT_THAT(memo(), Not(Contains("Waiting to verify version.")));
}

TEST_F(UploadRunTest, AConfigurationRestoreFileGoesToConfig)
{
    startDevice(scenario());
    startForm(4, writeConfig("saved.crf", "C6600-G1", "2.152"));
    run();
    EXPECT_EQ(stored(), (QStringList{"/config/C6600_Config_Upload.crf", "/config/ExecuteBootLoad.CFG", "/bin/SoftReset.exe"}));
    EXPECT_THAT(memo(), Not(Contains("Configuring Options")));
    EXPECT_THAT(memo(), Contains("Valid Configuration Restore Options Set"));
    EXPECT_EQ(caption(), " Upload Status - Done ");
    EXPECT_EQ(form->ErrorFlags, 0);
}

TEST_F(UploadRunTest, AnArchiveIsConvertedBesideItselfAndUploaded)
{
    installRegisterMap(2152);
    startDevice(scenario());
    startForm(4, writeConfig("data.CDF", "C6600-G1", "2.152"));
    run();
    EXPECT_THAT(memo(), Contains("Successful Conversion to Configuration (*.CRF) Format"));
    EXPECT_TRUE(QFile::exists(installation.path("fw/data.crf")));
    EXPECT_EQ(device->Events("stor").front()["name"].toString(), "C6600_Config_Upload.crf");
    EXPECT_EQ(form->ErrorFlags, 0) << memo().join('\n').toStdString();
}

TEST_F(UploadRunTest, AnArchiveThatCannotBeConvertedEndsIdleWithoutConnecting)
{
    startDevice(scenario());
    startForm(4, writeConfig("data.CDF", "C6600-G1", "2.152"));  // no register map
    run();
    EXPECT_TRUE(device->Events("connect").empty());
    const QStringList lines = memo();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Converting File: data.CDF to Configuration (*.CRF) Format");
    EXPECT_TRUE(lines[1].startsWith("Error: ") && lines[1].contains("C6x00_FR2152")) << lines[1].toStdString();
    EXPECT_FALSE(QFile::exists(installation.path("fw/data.crf")));
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

TEST_F(UploadRunTest, TheSelectedModelMustAcceptTheDevice)
{
    startDevice(scenario());
    startForm(13, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_EQ(memo(), (QStringList{"*** ERROR: File not supported by Selected Model",
                                   "           Selected Model Corvane 6700 does not support uploading files to target Model C6600-G1",
                                   "           Change Selected Model to Target Model and try again."}));
    EXPECT_EQ(device->Events("login").size(), 1u);  // only the identification
    EXPECT_EQ(form->ErrorFlags, efCommunication | efFlashing);
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

TEST_F(UploadRunTest, AccessDeniedOnTheEraseIsExplained)
{
    startDevice(scenario({{"faults", QJsonArray{SimulatorFault("deny", {{"command", "DELE"}})}}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), IsSupersetOf({QString("*** ERROR: Unable to erase Firmware binary"),
                                      QString("*** ERROR: Insufficient Access Level"),
                                      QString("           - Login as a different user or remove configuration lock")}));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(form->ErrorFlags, efCommunication | efFlashing);
    EXPECT_EQ(caption(), " Upload Status - ERROR! ");
}

TEST_F(UploadRunTest, CancelStopsTheRunAtItsNextStep)
{
    struct Case {
        const char* name;
        QJsonObject scenario;
        QString cancelAfterLine;  // "&Cancel" is pressed when this line is logged
        bool resetSent;
        int flags;
        bool verified;
        int waitPasses;  // one-second passes seen with that line before "&Cancel" is pressed
    };
    const Case cases[] = {
        {"erase wait", {{"faults", QJsonArray{SimulatorFault("erase_never_ends", {{"name", "BootImage"}})}}},
         "Erasing existing Firmware binary", false, efFlashing | efCommunication, false, 0},
        // Pressed before the transfer starts: nothing is sent, so no transfer fails either.
        {"image upload", {}, "Uploading Firmware binary", false, efFlashing, false, 0},
        {"triggers", {}, "*** Uploading - ExecuteBootLoad.BLD", false, efFlashing, false, 0},
        // Late enough in the wait that the device is back for the verification that still follows.
        {"reset wait", {}, "Waiting to verify version.", true, 0, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario(c.scenario));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        form->ShowOptionDetails = true;
        bool pressed = false;
        int passesSeen = 0;
        auto pressCancel = [&](bool afterSleep) {
            if (pressed || !form->ui->redStatus->toPlainText().endsWith(c.cancelAfterLine))
                return;
            if (afterSleep && ++passesSeen <= c.waitPasses)
                return;
            if (!afterSleep && c.waitPasses > 0)
                return;
            pressed = true;
            form->ui->btnCancel->click();
        };
        QObject::connect(form->ui->redStatus, &QPlainTextEdit::textChanged, form.get(), [&] { pressCancel(false); },
                         Qt::QueuedConnection);
        sleeper->afterSleep = [&](int) { pressCancel(true); };
        run();
        sleeper->afterSleep = nullptr;

        ASSERT_TRUE(pressed);
        EXPECT_TRUE(form->ui->redStatus->toPlainText().contains(cancelLines.join('\n')));
        EXPECT_EQ(stored().contains("/bin/SoftReset.exe"), c.resetSent);
        EXPECT_EQ(form->ErrorFlags, c.flags);
        EXPECT_EQ(form->ui->redStatus->toPlainText().contains("System Information - 127.0.0.1"), c.verified);
        EXPECT_FALSE(form->ui->btnCancel->isEnabled());
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
    }
}

// Once "&Cancel" is pressed, the run deletes, uploads and triggers nothing more: it disconnects and
// ends cancelled.
TEST_F(UploadRunTest, NothingReachesTheDeviceAfterCancel)
{
    struct Case {
        const char* name;
        QJsonObject scenario;
        QString cancelAfterLine;
        int waitPasses;  // one-second passes seen with that line before "&Cancel" is pressed; 0: at once
        QStringList deleted;
        QStringList storedAtMost;  // the files that may have been (partly) stored
    };
    const QJsonObject withConfiguration{{"config_version", "2.100"}};
    QJsonObject stalledConfigurationErase = withConfiguration;
    stalledConfigurationErase.insert("faults", QJsonArray{SimulatorFault("erase_never_ends", {{"name", "C6600_Config_Upload"}})});
    const Case cases[] = {
        {"configuration area erase", stalledConfigurationErase, "Erasing existing Uploaded Configuration Restore binary", 2,
         {"/config/C6600_Config_Upload.crf"}, {}},
        {"configuration download", withConfiguration, "Downloading Current Configuration Restore file", 0, {}, {}},
        {"image upload with the configuration waiting", withConfiguration, "Uploading Firmware binary", 0,
         {"/config/C6600_Config_Upload.crf", "/bin/BootImage.bin"}, {"/bin/BootImage.bin"}},
        {"between the option check and the reset", {}, "Valid Firmware Options Set", 0, {"/bin/BootImage.bin"},
         {"/bin/BootImage.bin", "/bin/ExecuteBootLoad.M4", "/bin/ExecuteBootLoad.WEB", "/bin/ExecuteBootLoad.BLD",
          "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC", "/bin/ExecuteBootLoad.ARF", "/bin/ExecuteBootLoad.AAC"}},
    };
    installRegisterMap(2100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario(c.scenario));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        bool pressed = false;
        int passesSeen = 0;
        auto pressCancel = [&](bool afterSleep) {
            if (pressed || !form->ui->redStatus->toPlainText().endsWith(c.cancelAfterLine))
                return;
            if (afterSleep != (c.waitPasses > 0) || (afterSleep && ++passesSeen < c.waitPasses))
                return;
            pressed = true;
            form->ui->btnCancel->click();
        };
        QObject::connect(form->ui->redStatus, &QPlainTextEdit::textChanged, form.get(), [&] { pressCancel(false); },
                         Qt::QueuedConnection);
        sleeper->afterSleep = [&](int) { pressCancel(true); };
        run();
        sleeper->afterSleep = nullptr;

        ASSERT_TRUE(pressed);
        EXPECT_EQ(deleted(), c.deleted);
        for (const QString& file : stored())
            EXPECT_TRUE(c.storedAtMost.contains(file)) << file.toStdString();
        EXPECT_TRUE(device->Events("reset").empty());
        EXPECT_THAT(memo(), Contains("Disconnected"));
        EXPECT_EQ(caption(), " Upload Status - Cancelled ");
        EXPECT_TRUE(form->ErrorFlags & efFlashing);
        EXPECT_EQ(installation.sound->played.last(), "SystemHand");
        EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    }
}

TEST_F(UploadRunTest, CancelDuringTheResetWaitStartsNoRestore)
{
    installRegisterMap(1900);
    startDevice(scenario({{"config_version", "1.900"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    int passesSeen = 0;
    // Late enough in the wait that the device is back for the verification that still follows.
    sleeper->afterSleep = [&](int) {
        if (form->ui->redStatus->toPlainText().endsWith("Waiting to verify version.") && ++passesSeen == 6)
            form->ui->btnCancel->click();
    };
    run();
    ASSERT_EQ(passesSeen, 6);
    EXPECT_THAT(memo(), Contains("System Information - 127.0.0.1"));
    EXPECT_THAT(memo(), Not(Contains("Upload Old Configuration")));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
    EXPECT_EQ(device->Events("reset").size(), 1u);
    // The configuration that was not restored is kept beside the firmware.
    EXPECT_EQ(fixtures::readFile(installation.path("fw/C6600_Config_Upload_2152.crf")).mid(29, 5), QByteArray("2.152"));
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
}

// An erase whose entry stays the same for the limit ends the wait as a failure; one that keeps
// moving is awaited however long it takes in all.
TEST_F(UploadRunTest, AStalledEraseEndsTheWait)
{
    struct Case {
        const char* name;
        QJsonObject scenario;
        QString stallLine;  // empty: the erase finishes
    };
    const QJsonArray stuck{SimulatorFault("erase_never_ends", {{"name", "BootImage"}})};
    const QJsonArray stuckWithoutDigits{SimulatorFault("erase_never_ends", {{"name", "BootImage"}}),
                                        SimulatorFault("bad_erase_progress", {{"name", "BootImage"}})};
    const Case cases[] = {
        {"stuck at one percentage", {{"erase_steps", 2}, {"faults", stuck}},
         "*** ERROR: The device made no erase progress in 0.7 seconds: BootImage_Erasing_50"},
        {"stuck at a progress without digits", {{"faults", stuckWithoutDigits}},
         "*** ERROR: The device made no erase progress in 0.7 seconds: BootImage_Erasing_xx"},
        {"slow but moving", {{"erase_seconds", 1.5}, {"erase_steps", 6}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario(c.scenario));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        form->EraseStallTimeoutMs = 700;
        // Without a limit the wait would never end: press "&Cancel" after a while to see the test fail.
        int passes = 0;
        sleeper->afterSleep = [&](int) {
            if (++passes == 500)
                form->ui->btnCancel->click();
        };
        run();
        sleeper->afterSleep = nullptr;

        EXPECT_THAT(memo(), Not(Contains(cancelLines.first())));
        if (c.stallLine.isEmpty()) {
            EXPECT_THAT(stored(), Contains("/bin/BootImage.bin"));
            EXPECT_EQ(form->ErrorFlags, 0);
            continue;
        }
        EXPECT_THAT(memo(), IsSupersetOf({c.stallLine, QString("*** ERROR: Unable to complete Firmware binary erase")}));
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_EQ(form->ErrorFlags, efFlashing | efCommunication);
        EXPECT_EQ(caption(), " Upload Status - ERROR! ");
        EXPECT_EQ(form->ui->edRetryProgress->text(), "Failed");
    }
}

// The device's own configuration cannot be converted then; that is a warning, not an exception.
TEST_F(UploadRunTest, ADeviceConfigurationVersionThatIsNotANumberIsNotConverted)
{
    installRegisterMap(2100);
    startDevice(scenario({{"config_version", "2,100"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), Contains("Warning: Unable to upgrade configuration due to: C6600_Config_Current.crf: "
                                 "The configuration version is not a valid version: 2,100"));
    EXPECT_THAT(memo(), Not(Contains("Upgrading Current Configuration Restore to firmware 2.152")));
    const QStringList lines = memo();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith("Error: Due to: "); }));
    EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
}

TEST_F(UploadRunTest, AnIdentificationThatFailsUploadsNothing)
{
    startDevice(scenario({{"sysinfo_text", "Model Name: C6600-G1\r\nModel CodeID: 66000001\r\n"}}));
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    run();
    EXPECT_THAT(memo(), Contains("*** ERROR: Unable to determine target"));
    EXPECT_EQ(form->ErrorFlags, efCommunication | efFlashing);
    EXPECT_EQ(device->Events("login").size(), 1u);
}

TEST_F(UploadRunTest, AnExceptionStillCleansUp)
{
    startDevice(scenario());
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    // The first sleep of the run is in the erase wait.
    sleeper->afterSleep = [](int call) {
        if (call == 1)
            throw std::runtime_error("the clock stopped");
    };
    run();
    EXPECT_EQ(memo().last(), "Error: Due to: the clock stopped");
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_EQ(form->ui->btnBegin->text(), "&Begin");
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(caption(), " Upload Status - ERROR! ");
    EXPECT_EQ(form->ErrorFlags, efFlashing);
    ASSERT_FALSE(installation.sound->played.isEmpty());
    EXPECT_EQ(installation.sound->played.last(), "SystemHand");
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

TEST_F(UploadRunTest, CleanUpKeepsTheConfigurationCopiesOnlyWhenAsked)
{
    for (const int preserve : {0, 1}) {
        SCOPED_TRACE(preserve);
        installation.writeFile("Quillmark.ini", QString("[Default]\nC6x00ResetTimeout=15\n[Debug]\nPreserveConfigFiles=%1\n")
                                                    .arg(preserve).toLatin1());
        installRegisterMap(2100);
        startDevice(scenario({{"config_version", "2.100"}}));
        startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
        run();
        const QStringList expected = preserve ? QStringList{"C6600_Config_Current.crf", "C6600_Config_Upload.crf"} : QStringList{};
        EXPECT_EQ(workFiles(), expected);
        QDir(form->WorkFolder).removeRecursively();
    }
}

} // namespace
