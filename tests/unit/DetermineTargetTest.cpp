// Identifying the device from its "SysInfo.txt" with a recording host against the simulated
// device. In the window an error report is an "*** ERROR: " line with the "ERROR!" caption, the
// failure sound and the communication flag, and a console run writes each log line: see
// tests/gui/VerificationTest.cpp for what the window shows.

#include "run/RunHost.h"
#include "run/Target.h"
#include "run/UploadJob.h"
#include "network/Verification.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString password = QStringLiteral("Pw4verify");
const QString errorPrefix = QStringLiteral("*** ERROR: ");

class DetermineTargetTest : public ::testing::Test {
protected:
    void startDevice(const QString& sysInfo)
    {
        ASSERT_TRUE(StartDevice(device, SimulatorScenario(password, {}, {{"sysinfo_text", sysInfo}})));
        host = std::make_unique<RecordingHost>();
        job = UploadJob{};
        PointJobAtDevice(job, *device, password);
        job.sysInfoConnectTimeoutMs = 1500;
        job.ftpIdleTimeoutMs = 1500;
        job.ftpShortIdleTimeoutMs = 1000;
    }

    // What a console run writes of the log: each line and its end.
    QString consoleText() const
    {
        QString text;
        for (const QString& line : host->log)
            text += line + QLatin1Char('\n');
        return text;
    }
    // The results log as the window shows it: the error reports as its "*** ERROR: " lines.
    QString shownText() const
    {
        QStringList lines = host->log;
        for (const auto& [text, detail] : host->errors)
            lines.append(errorPrefix + text);
        return lines.join(QLatin1Char('\n'));
    }

    std::unique_ptr<DeviceSimulator> device;
    std::unique_ptr<RecordingHost> host;
    UploadJob job;
};

TEST_F(DetermineTargetTest, DetermineTargetFromOddSysInfoTexts)
{
    const QString header = "\nAttempting to connect to: 127.0.0.1\n\n\nConnected and retrieved SysInfo\n\n";
    const struct {
        const char* name;
        QString sysInfo;
        bool console;
        bool extraDetails;
        bool identified;
        Target target;
        QString output;  // the log as the window shows it, or the console output
        bool reported;   // an error report: in the window, the communication flag
    } cases[] = {
        {"the whole file", "Model Name: C6700-G2\r\nM4 Firmware: 2.201\r\nModel CodeID: 67000002\r\n", false, false,
         true, {"C6700-G2", "67000002", "2.201", false}, "", false},
        {"no firmware line", "Model Name: C6600-G1\r\nModel CodeID: 66000001\r\n", false, false, false,
         {"C6600-G1", "66000001", "", false}, "*** ERROR: Unable to determine target", true},
        {"no code id line", "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\n", false, false, false,
         {"C6600-G1", "", "2.152", false}, "*** ERROR: Unable to determine target", true},
        {"no code id line, console", "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\n", true, false, false,
         {"C6600-G1", "", "2.152", false}, header + "Error: Unable to determine target\n", false},
        {"an empty file, console", "", true, false, false, {}, header + "Error: Unable to determine target\n", false},
        // Values keep inner control characters; what is logged shows them escaped. A code id with
        // one is not hexadecimal.
        {"control characters in values",
         "Model Name: C66\x1b[2J00-G1\a\r\nM4 Firmware:\x01 2.152 \x02\r\nModel CodeID: 6600\x1b" "0001\r\n", true,
         true, false, {"C66\x1b[2J00-G1", "6600\x1b" "0001", "2.152", false},
         header + "Model Name: C66\\x1b[2J00-G1\\x07\nM4 Firmware:\\x01 2.152 \\x02\nModel CodeID: 6600\\x1b0001\n\n"
                  "Error: The device reported a model code id that is not hexadecimal: 6600\\x1b0001\n",
         false},
        {"a code id that is not hexadecimal", "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\nModel CodeID: 6600ZZZ1\r\n",
         false, false, false, {"C6600-G1", "6600ZZZ1", "2.152", false},
         "*** ERROR: The device reported a model code id that is not hexadecimal: 6600ZZZ1", true},
        {"a code id longer than 32 bits, console", "M4 Firmware: 2.152\r\nModel CodeID: 166000001\r\n", true, false,
         false, {"", "166000001", "2.152", false},
         header + "Error: The device reported a model code id that is not hexadecimal: 166000001\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.sysInfo);
        job.consoleMode = c.console;
        job.showExtraDetails = c.extraDetails;
        Target target;  // a new one, as every caller passes
        target.IsG1 = true;
        EXPECT_EQ(DetermineTarget(target, job, *host), c.identified);

        EXPECT_EQ(target.ModelName, c.target.ModelName);
        EXPECT_EQ(target.ModelCodeID, c.target.ModelCodeID);
        EXPECT_EQ(target.FirmwareVersion, c.target.FirmwareVersion);
        EXPECT_FALSE(target.IsG1);
        EXPECT_EQ(c.console ? consoleText() : shownText(), c.output);
        EXPECT_EQ(!host->errors.empty(), c.reported);
        EXPECT_EQ(host->errorFlags, 0);
        if (!c.identified && !c.console) {
            // The caption and sound are the error report's: the identification adds none of its own.
            EXPECT_TRUE(host->captions.isEmpty());
            EXPECT_TRUE(host->sounds.empty());
        }
    }
}

TEST_F(DetermineTargetTest, DetermineTargetWithoutAConnection)
{
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "window");
        startDevice(QString());
        device->Stop();
        job.consoleMode = console;
        Target target;
        EXPECT_FALSE(DetermineTarget(target, job, *host));
        if (console) {
            EXPECT_EQ(consoleText(),
                      "\nAttempting to connect to: 127.0.0.1\n\n"
                      "Error: Unable to connect to device. Please verify connection parameters.\n"
                      "Error: Unable to determine target\n");
            EXPECT_TRUE(host->errors.empty());
        } else {
            EXPECT_EQ(shownText(), "*** ERROR: *** Connection Error: Connect Rejected");
            EXPECT_EQ(host->errors.size(), 1u);
        }
        EXPECT_EQ(host->errorFlags, 0);
    }
}

} // namespace
