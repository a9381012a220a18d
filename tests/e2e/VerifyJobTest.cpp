// The verify-only job of the command line against the simulated device.

#include "support/DeviceSimulator.h"
#include "support/window/QuillmarkProcess.h"
#include "support/window/TestInstallation.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("Pw4verifyJob");
const QByteArray attempting = "\nAttempting to connect to: 127.0.0.1\n\n";
const QByteArray rule = QByteArray(34, '=');
const QByteArray userFailure = "\n*** ERROR: Unable to Connect to Corvane.\n\n"
                               "Please check IP Address, User Name/Password, FTP Port, Passive Mode and click verify.\n";

QJsonObject deviceScenario(const QJsonArray& faults = {})
{
    return {{"user", "admin"}, {"password", password}, {"faults", faults}};
}

class VerifyJobTest : public ::testing::Test {
protected:
    void SetUp() override { installation.writeFile("fw/BootImage.bin", "only has to exist"); }

    void startDevice(const QJsonObject& scenario = deviceScenario())
    {
        device = std::make_unique<DeviceSimulator>(scenario);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
    }

    ProcessResult verify()
    {
        return RunQuillmark(installation, {"-m:6600", "-i:127.0.0.1", "-s:" + QString::number(device->Port()),
                                           "-u:admin", "-p:" + password, "-v:" + installation.path("fw/BootImage.bin")});
    }

    TestInstallation installation;
    std::unique_ptr<DeviceSimulator> device;
};

TEST_F(VerifyJobTest, PrintsTheSystemInformation)
{
    startDevice();
    const ProcessResult result = verify();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.standardOutput, attempting + "\nConnected and retrieved SysInfo\n\n" +
                                         "\nSystem Information - 127.0.0.1\n" + rule + "\n\n" +
                                         "Model Name: C6600-G1\nM4 Firmware: 2.152\nModel CodeID: 66000001\n" + rule +
                                         "\n\n*** Successful flash ***\n");
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(device->Events("retr").size(), 1u);
    EXPECT_TRUE(device->Events("retr").front().value("ok").toBool());
}

TEST_F(VerifyJobTest, AFailedVerificationEndsWithItsFlags)
{
    const QByteArray notConnected = attempting +
                                    "Error: Unable to connect to device. Please verify connection parameters.\n" +
                                    userFailure + "\n*** Flash failed. Error: Verification Error\n";
    const struct {
        const char* name;
        QJsonObject scenario;
        bool stopped;
        QByteArray output;
        int exitCode;
    } cases[] = {
        // No error report in console mode: the verification's flag alone.
        {"stopped device", deviceScenario(), true, notConnected, efVerification},
        {"wrong password", {{"user", "admin"}, {"password", "Other_pw4"}}, false, notConnected, efVerification},
        {"\"SysInfo.txt\" refused",
         deviceScenario({QJsonObject{{"type", "deny"}, {"command", "RETR"}}}),
         false,
         attempting + "*** ERROR: Firmware version not found\n*** ERROR: Insufficient Access Level\n"
                      "           - Login as a different user or remove configuration lock\n" +
             userFailure + "\n*** Flash failed. Error: Verification Error and Communication Error\n",
         efVerification | efCommunication},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.scenario);
        if (c.stopped)
            device->Stop();
        const ProcessResult result = verify();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.standardOutput, c.output);
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
}

} // namespace
