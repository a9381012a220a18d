// Reading and showing the device's information with a recording host: no window takes part.

#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "network/Verification.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <QDir>
#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString password = QStringLiteral("Pw4host");
const QString rule = QString(34, QLatin1Char('='));
const QStringList sysInfo = {"Model Name: C6600-G1", "M4 Firmware: 2.152", "Model CodeID: 66000001"};

// The lines a shown information adds to the log; the file's lines are one entry.
QStringList systemInformation()
{
    return QStringList{"", "System Information - 127.0.0.1", rule, "", sysInfo.join('\n'), rule};
}

class DeviceInformationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDevice(device, SimulatorScenario(password, {})));
        PointJobAtDevice(job, *device, password);
        job.sysInfoConnectTimeoutMs = 1500;
        job.ftpIdleTimeoutMs = 1500;
        job.ftpShortIdleTimeoutMs = 1000;
    }

    std::unique_ptr<DeviceSimulator> device;
    UploadJob job;
};

TEST_F(DeviceInformationTest, OutcomesOfEachKindOfVerification)
{
    const QStringList userFailure = {"", "*** ERROR: Unable to Connect to Corvane.", "",
                                     "Please check IP Address, User Name/Password, FTP Port, Passive Mode and click "
                                     "verify."};
    const QStringList automaticFailure = {"", "*** POSSIBLE ERROR: Unable to Connect to Corvane.", "",
                                          "Upload appeared to succeed but verification failed.",
                                          "Please check IP Address and click verify."};
    const struct {
        const char* name;
        VerificationRequest request;
        bool deviceUp;
        bool runInProgress;
        bool answered;
        QStringList log;  // after the earlier line
        QList<int> captions;
        int flags;
    } cases[] = {
        {"user, answered", {true, ""}, true, false, true, systemInformation(), {rcResultsLog}, 0},
        {"after an upload, the image's firmware", {false, "2.152"}, true, true, true,
         QStringList{"earlier"} + systemInformation() + QStringList{"", "Firmware flash complete - verify version above"},
         {}, 0},
        {"after an upload, any firmware", {false, ""}, true, true, true,
         QStringList{"earlier"} + systemInformation() + QStringList{"", "Firmware flash complete - verify version above"},
         {}, 0},
        {"after an upload, other firmware", {false, "2.201"}, true, true, false,
         QStringList{"earlier"} + systemInformation() +
             QStringList{"", "*** WARNING: The device reports firmware 2.152, the uploaded image is 2.201"},
         {rcDoneVerifyFailed}, efVerification},
        {"user, no device", {true, ""}, false, false, false, userFailure, {rcVerifyFailed}, efVerification},
        {"after an upload, no device", {false, "2.152"}, false, true, false, QStringList{"earlier"} + automaticFailure,
         {rcDoneVerifyFailed}, efVerification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.deviceUp)
            device->Stop();
        RecordingHost host;
        host.runInProgress = c.runInProgress;
        host.AddLog(QStringLiteral("earlier"));

        EXPECT_EQ(ShowDeviceInformation(job, c.request, host), c.answered);
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(host.captions, c.captions);
        EXPECT_EQ(host.errorFlags, c.flags);
        EXPECT_EQ(host.sounds, std::vector<bool>{c.answered});
        // "&Begin" comes back once the information is shown, unless a run still goes on.
        if (c.deviceUp) {
            EXPECT_EQ(host.beginEnabled, std::vector<bool>{!c.runInProgress});
        } else {
            EXPECT_TRUE(host.beginEnabled.empty());
        }
        EXPECT_EQ(host.errors.empty(), c.deviceUp);
        EXPECT_TRUE(QDir(host.RunWorkFolder()).entryList(QDir::Files).isEmpty()) << "the local copy is removed";
    }
}

} // namespace
