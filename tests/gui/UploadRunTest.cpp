// The network upload run through the window against the simulated device: what the window shows of
// it (log, caption, controls, completion steps) and the nested restore run through "&Begin". The
// run's own steps with a recording host are in tests/unit/UploadRunJobTest.cpp.

#include "app/ComboValues.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/LogLines.h"
#include "support/HeaderFixtures.h"
#include "support/RecordingSleeper.h"
#include "support/window/TestInstallation.h"
#include "support/ToolStandIn.h"
#include "support/window/WidgetClicks.h"
#include "ui_FrmMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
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

// A main window that keeps the jobs of the nested runs it is asked for: every network run that
// starts while another one is under way.
class NestedJobForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    void UploadViaFtp(const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome) override
    {
        if (networkRuns++ > 0)
            nestedJobs.push_back(job);
        TMainForm::UploadViaFtp(job, chained, outcome);
        --networkRuns;
    }
    std::vector<UploadJob> nestedJobs;

private:
    int networkRuns = 0;
};

class UploadRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        // The reset wait: eight short passes, long enough for the simulated restart.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=15\n");
        QDir().mkpath(installation.path("fw"));
        // A short real time per sleep, so that the device's erase and reset move on.
        sleeper->realMilliseconds = 40;
    }

    QJsonObject scenario(QJsonObject more = {}) const { return RestartingDeviceScenario(password, std::move(more)); }

    void startDevice(const QJsonObject& deviceScenario)
    {
        ASSERT_TRUE(StartDevice(device, deviceScenario));
        sleeper->deviceRestartCheck = nullptr;
        if (DeviceReturnsAfterReset(deviceScenario))
            sleeper->deviceRestartCheck =
                AwaitRestartInResetWaits(*device, [this] { return form->ui->redStatus->toPlainText(); });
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

    void run() { form->btnBeginClick(); }

    // The memo's lines with measured transfer times replaced by "<t>".
    QStringList memo() const { return WithTransferTimesMasked(form->ui->redStatus->toPlainText().split(QLatin1Char('\n'))); }
    // "folder/name" of every stored file, in order.
    QStringList stored() const { return device->FilePaths("stor"); }
    QStringList deleted() const { return device->FilePaths("dele"); }
    QStringList workFiles() const { return QDir(form->WorkFolder).entryList(QDir::Files); }
    QString caption() const { return form->ui->gbxResults->title(); }

    TestInstallation installation;
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
    std::unique_ptr<DeviceSimulator> device;
    std::unique_ptr<TMainForm> form;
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
    EXPECT_EQ(stored(), RestoreAfterInstallStores);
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

// The firmware file removed while the device restarts: the verification that ends the wait
// refuses it as "&Verify" would, and the file field is emptied.
TEST_F(UploadRunTest, TheVerificationAfterTheResetEmptiesTheFieldOfAFileThatIsGone)
{
    startDevice(scenario());
    const QString image = writeImage("C6600_2152.BIN", 2.152f, 0x66000001);
    startForm(4, image);
    sleeper->afterSleep = [&](int) {
        if (form->ui->redStatus->toPlainText().endsWith("Waiting to verify version."))
            QFile::remove(image);
    };
    run();
    sleeper->afterSleep = nullptr;

    ASSERT_FALSE(QFile::exists(image));
    EXPECT_THAT(installation.prompts->errorBoxes,
                Contains(QString("File Does not exist. Please select\nan existing file and try again.")));
    EXPECT_TRUE(form->ErrorFlags & efVerification);
    EXPECT_EQ(form->ui->edFlashFile->text(), "");
    EXPECT_TRUE(stored().contains("/bin/SoftReset.exe"));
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

TEST_F(UploadRunTest, AWebImageNeedsNoWait)
{
    startDevice(scenario());
    startForm(4, writeImage("site.webi", 2.152f, 0x66000001));
    run();
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_EQ(installation.sound->played.last(), "SystemExclamation");
    EXPECT_TRUE(form->ui->redReminder->toPlainText().contains("Completion Steps"));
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

// On an installation with both tools and no stored state of their groups, a person ticks both groups
// and browses for their sources; the firmware upload then builds both binaries and sends them.
TEST_F(UploadRunTest, GroupsTickedAndBrowsedInTheWindowBuildAndSendTheirBinaries)
{
    RegisterStandInTools(installation.folder());
    const QString map = installation.path("fw/site.tbq");
    const QString logic = installation.path("fw/pump.clogic");
    installation.writeFile("fw/site.tbq", "");
    installation.writeFile("fw/pump.clogic", "");
    startDevice(scenario());
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::pair<QGroupBox*, QLineEdit*> groups[] = {{form->ui->grpbxTabulon, form->ui->edtDatabaseFile},
                                                        {form->ui->grpbxCLogic, form->ui->edtCLogicFile}};
    installation.prompts->fileAnswers = {map, logic};
    for (const auto& [group, field] : groups) {
        ClickGroupCheckBox(group);
        QToolButton* button = FolderButtonOf(field);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_EQ(form->ui->edtDatabaseFile->text(), map);
    ASSERT_EQ(form->ui->edtCLogicFile->text(), logic);
    run();

    EXPECT_THAT(memo(), IsSupersetOf({"Upgrading Protocol Map to firmware 2.152", "Protocol Map Upgraded",
                                      "Upgrading Corvane Logic file to firmware 2.152", "Corvane Logic file Upgraded"}));
    EXPECT_THAT(stored(), IsSupersetOf({"/bin/ProtocolMap.bin", "/bin/LogicController.bin"}));
    EXPECT_EQ(ToolInvocations(map).size(), 1);
    EXPECT_EQ(ToolInvocations(logic).size(), 1);
    EXPECT_EQ(caption(), " Upload Status - Done ");
    // The builds' settings files and binaries went with the run; the work folder goes with the window.
    EXPECT_EQ(workFiles(), QStringList{});
    const QString workFolder = form->WorkFolder;
    form.reset();
    EXPECT_FALSE(QDir(workFolder).exists()) << workFolder.toStdString();
}

// "&Cancel", clicked while a tool builds, ends the tool and the run.
TEST_F(UploadRunTest, CancelWhileAToolBuildsEndsTheToolAndTheRun)
{
    RegisterStandInTools(installation.folder());
    const QString map = installation.path("fw/site.tbq");
    installation.writeFile("fw/site.tbq", "sleep=60\n");
    startDevice(scenario());
    startForm(4, writeImage("C6600_2152.BIN", 2.152f, 0x66000001));
    form->ui->grpbxTabulon->setChecked(true);
    form->ui->edtDatabaseFile->setText(map);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (ToolInvocations(map).isEmpty())
            return;
        poll.stop();
        QTest::mouseClick(form->ui->btnCancel, Qt::LeftButton);
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    run();

    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_EQ(ToolInvocations(map).size(), 1);
    EXPECT_EQ(::kill(static_cast<pid_t>(ToolInvocations(map).front().pid), 0), -1);
    EXPECT_THAT(memo(), IsSupersetOf({"*** Process Cancelled", "Error: Tabulon failed with error code: 1",
                                      "Error: Tabulon failed to upgrade Protocol Map file"}));
    EXPECT_THAT(stored(), Not(Contains("/bin/ProtocolMap.bin")));
    EXPECT_THAT(stored(), Not(Contains("/bin/BootImage.bin")));
    EXPECT_EQ(caption(), " Upload Status - Cancelled ");
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
}

} // namespace
