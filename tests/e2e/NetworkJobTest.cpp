// Command-line jobs of the real program against the simulated network device.

#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/QuillmarkProcess.h"
#include "support/TestInstallation.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

const QString password = QStringLiteral("Job_pw3");

class NetworkJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short reset waits; the program keeps its one-second passes.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=2\n");
        image = installation.path("fw/C6600_2152.BIN");
        installation.writeFile("fw/C6600_2152.BIN", fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(50000)));
    }

    void startDevice(QJsonObject more = {})
    {
        more.insert("user", "admin");
        more.insert("password", password);
        more.insert("erase_seconds", 0.2);
        more.insert("reset_delay", 0.05);
        if (!more.contains("reset_downtime"))
            more.insert("reset_downtime", 0.3);
        device = std::make_unique<DeviceSimulator>(more);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
    }

    QStringList deviceArguments() const
    {
        return {"-m:6600", "-i:127.0.0.1", "-s:" + QString::number(device->Port()), "-u:admin", "-p:" + password};
    }

    // The printed lines without the progress dots and blank lines, transfer times as "<t>".
    static QStringList lines(const QByteArray& output)
    {
        static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d seconds$"));
        QStringList result;
        for (QString line : QString::fromUtf8(output).split('\n')) {
            line.remove(QRegularExpression(QStringLiteral("^\\.+")));
            if (line.trimmed().isEmpty())
                continue;
            result.append(time.match(line).hasMatch() ? QStringLiteral("Transfer Time: <t>") : line);
        }
        return result;
    }

    QStringList stored() const { return device->FilePaths("stor"); }

    TestInstallation installation;
    std::unique_ptr<DeviceSimulator> device;
    QString image;
};

TEST_F(NetworkJobTest, AFirmwareJobRunsToTheEndAndExitsWithZero)
{
    startDevice();
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image << "-o:job.log");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_EQ(lines(result.standardOutput),
              (QStringList{"Attempting to connect to: 127.0.0.1", "Connected and retrieved SysInfo",
                           "Attempting to connect to: 127.0.0.1", "Connected: 127.0.0.1",
                           "Downloading Current Configuration Restore file", "Checking for existing Firmware binary",
                           "Erasing existing Firmware binary", "Uploading Firmware binary", "Transfer Time: <t>",
                           "Valid Firmware File Uploaded", "Configuring Options", "Valid Firmware Options Set",
                           "Corvane Resetting", "Disconnected", "Waiting to verify version.",
                           "Attempting to connect to: 127.0.0.1", "Connected and retrieved SysInfo",
                           "System Information - 127.0.0.1", "==================================", "Model Name: C6600-G1",
                           "M4 Firmware: 2.152", "Model CodeID: 66000001", "==================================",
                           "Firmware flash complete - verify version above", "*** Successful flash ***"}));
    EXPECT_EQ(stored().size(), 9);
    EXPECT_EQ(stored().last(), "/bin/SoftReset.exe");
    EXPECT_TRUE(installation.readFile("job.log").endsWith("\r\n*** Successful flash ***\r\n"));
    EXPECT_FALSE(result.standardError.contains("ALSA"));
    // The job remembered the file and the address for the model, as the window would.
    const IniFile settings(installation.path("Quillmark.ini"));
    EXPECT_EQ(settings.ReadString("Default", "FlashFile_6600", ""), image);
    EXPECT_EQ(settings.ReadString("Default", "IPAddress_6600", ""), "127.0.0.1");
    EXPECT_FALSE(settings.ReadString("Default", "Entry", "").contains(password));
}

TEST_F(NetworkJobTest, EveryRowOfProgressDotsEndsItsLine)
{
    struct Case {
        const char* name;
        const char* configVersion;  // of the device's configuration
        bool registerMap;
    };
    const Case cases[] = {
        {"configuration of the same version", "2.152", false},
        {"configuration converted for the firmware", "2.100", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registerMap)
            installation.writeFile("Registers/C6x00_FR2100.so", "map");
        startDevice({{"config_version", c.configVersion}});
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image);
        EXPECT_EQ(result.exitCode, 0);
        static const QRegularExpression dotsBeforeText(QStringLiteral("^\\.+[^.]"));
        for (const QString& line : QString::fromUtf8(result.standardOutput).split('\n'))
            EXPECT_FALSE(dotsBeforeText.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(NetworkJobTest, ANoWaitJobWithARestorePendingIsNoSuccess)
{
    installation.writeFile("Registers/C6x00_FR1900.so", "map");
    startDevice({{"config_version", "1.900"}});
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-n" << "-f:" + image);
    EXPECT_EQ(result.exitCode, efVerification) << result.standardOutput.constData();
    EXPECT_THAT(lines(result.standardOutput),
                IsSupersetOf({QString("*** VERIFICATION WARNING: Unabled to upload old configuration"),
                              installation.path("fw/C6600_Config_Upload_2152.crf"),
                              QString("*** Flash failed. Error: Verification Error")}));
}

TEST_F(NetworkJobTest, ADeviceThatDoesNotComeBackFailsTheVerification)
{
    startDevice({{"reset_downtime", "forever"}});
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image);
    EXPECT_EQ(result.exitCode, efVerification);
    EXPECT_THAT(lines(result.standardOutput),
                IsSupersetOf({QString("Error: Unable to connect to device. Please verify connection parameters."),
                              QString("*** POSSIBLE ERROR: Unable to Connect to Corvane."),
                              QString("*** Flash failed. Error: Verification Error")}));
}

TEST_F(NetworkJobTest, AnEraseOnlyJobUploadsNothing)
{
    startDevice();
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-e:" + image);
    EXPECT_EQ(result.exitCode, 0);
    const QStringList printed = lines(result.standardOutput);
    ASSERT_GE(printed.size(), 3);
    EXPECT_EQ(printed.mid(printed.size() - 3), (QStringList{"Erase Successful", "Disconnected", "*** Successful flash ***"}));
    EXPECT_TRUE(stored().isEmpty());
}

// Device or file text that is not what it should be ends the job with an error line; nothing is
// erased or uploaded.
TEST_F(NetworkJobTest, TextThatCannotBeReadFailsTheJobBeforeTheDeviceIsTouched)
{
    struct Case {
        const char* name;
        QJsonObject device;
        const char* file;
        QByteArray content;
        QString line;
        int exitCode;
    };
    const QString sysInfo = "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\nModel CodeID: 6600ZZZ1\r\n";
    const Case cases[] = {
        {"a model code id that is not hexadecimal", {{"sysinfo_text", sysInfo}}, "fw/C6600_2152.BIN",
         fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(4000)),
         "Error: The device reported a model code id that is not hexadecimal: 6600ZZZ1", efFlashing},
        {"an image version that is not a number", {}, "fw/C6600_nan.BIN",
         fixtures::imageBytes(std::numeric_limits<float>::quiet_NaN(), 0x66000001, fixtures::patternBody(4000)),
         "*** ERROR: Unable to read the firmware image: C6600_nan.BIN: The image version is not a valid version: nan",
         efFlashing | efCommunication},
        {"a configuration file whose version is not a number", {}, "fw/saved.crf",
         fixtures::configBytes("C6600-G1", "2,100"),
         "*** ERROR: Unable to read the configuration file: saved.crf: The configuration version is not a valid "
         "version: 2,100",
         efFlashing | efCommunication},
        {"an archive whose version is not a number", {}, "fw/data.CDF", fixtures::configBytes("C6600-G1", "2,100"),
         "Error: data.CDF: The configuration version is not a valid version: 2,100", efFlashing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.device);
        installation.writeFile(c.file, c.content);
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + installation.path(c.file));
        ASSERT_TRUE(result.finished);
        const QStringList printed = lines(result.standardOutput);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_THAT(printed, Contains(c.line));
        EXPECT_EQ(printed.last(), "*** Flash failed. Error: " + TMainForm::ErrorFlagsText(c.exitCode));
        EXPECT_FALSE(result.standardOutput.contains("Error: Due to:"));
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_TRUE(device->Events("dele").empty());
    }
}

TEST_F(NetworkJobTest, AWrongPasswordEndsTheJobWithoutUploading)
{
    startDevice();
    QStringList arguments = deviceArguments();
    arguments.replace(4, "-p:wrong_pw");
    const ProcessResult result = RunQuillmark(installation, arguments << "-f:" + image);
    EXPECT_EQ(result.exitCode, efFlashing);
    EXPECT_THAT(lines(result.standardOutput),
                IsSupersetOf({QString("Error: Unable to connect to device. Please verify connection parameters."),
                              QString("Error: Unable to determine target"),
                              QString("*** Flash failed. Error: Flashing Error")}));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(result.standardOutput.contains("wrong_pw"));
}

} // namespace
