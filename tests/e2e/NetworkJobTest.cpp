// Command-line jobs of the real program against the simulated network device.

#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/window/QuillmarkProcess.h"
#include "support/window/TestInstallation.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <limits>

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

const QString password = QStringLiteral("Job_pw3");

// Each test gets its own installation with a settings file and a firmware image. startDevice must
// run before deviceArguments or stored, because both dereference device.
class NetworkJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short reset waits; the program keeps its one-second passes.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=2\n");
        // The image is version 2.152 with model code 0x66000001. The first test expects the device
        // to report "M4 Firmware: 2.152" and "Model CodeID: 66000001" once it comes back after the
        // reset.
        image = installation.path("fw/C6600_2152.BIN");
        installation.writeFile("fw/C6600_2152.BIN", fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(50000)));
    }

    // Builds a new simulator each call and replaces any earlier one, so a loop gets a fresh device
    // for every case. Callers add scenario options; reset_downtime defaults to 0.3 s unless given,
    // as with "forever". An ASSERT failure here ends only this helper, not the test.
    void startDevice(QJsonObject more = {})
    {
        // QJsonObject::insert replaces existing keys, so the login is always admin with the shared
        // password, whatever the caller passed.
        more.insert("user", "admin");
        more.insert("password", password);
        more.insert("erase_seconds", 0.2);
        more.insert("reset_delay", 0.05);
        if (!more.contains("reset_downtime"))
            more.insert("reset_downtime", 0.3);
        device = std::make_unique<DeviceSimulator>(more);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
    }

    // Order matters: tests replace entries by index, 1 for the address, 2 for the FTP port and 4
    // for the password.
    QStringList deviceArguments() const
    {
        return {"-m:6600", "-i:127.0.0.1", "-s:" + QString::number(device->Port()), "-u:admin", "-p:" + password};
    }

    // The printed lines without the progress dots and blank lines, transfer times as "<t>".
    static QStringList lines(const QByteArray& output)
    {
        // Static so the pattern is built once. The anchors make only a line that is exactly a
        // transfer time become "<t>", which keeps expected lists independent of timing.
        static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d seconds$"));
        QStringList result;
        for (QString line : QString::fromUtf8(output).split('\n')) {
            // A progress row may run into the next text on the same line. Stripping leading dots
            // restores that text, and a dots-only line becomes empty and is skipped.
            line.remove(QRegularExpression(QStringLiteral("^\\.+")));
            if (line.trimmed().isEmpty())
                continue;
            result.append(time.match(line).hasMatch() ? QStringLiteral("Transfer Time: <t>") : line);
        }
        return result;
    }

    // The paths the simulator recorded for "stor" events, in the order uploaded. The tests check
    // their count, the last one, and whether anything was uploaded at all.
    QStringList stored() const { return device->FilePaths("stor"); }

    // The road where the device's configuration (1.900) goes back after the firmware (2.152) runs,
    // with a reset wait of a minute, long enough to interrupt.
    void prepareRestoreAfterInstall(QJsonObject more = {})
    {
        // Replaces the two-second timeout from SetUp. The map for 1.900 lets the program convert
        // the device's configuration, so a restore is still pending while the job waits.
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=60\n");
        installation.writeFile("Registers/C6x00_FR1900.so", "map");
        more.insert("config_version", "1.900");
        // Called in place of startDevice, after the files are written, so the program sees them on
        // this run.
        startDevice(more);
    }

    // Owns the files and folders the program runs against; rewritten files persist across loop
    // cases within one test.
    TestInstallation installation;
    std::unique_ptr<DeviceSimulator> device;
    QString image;
};

TEST_F(NetworkJobTest, AFirmwareJobRunsToTheEndAndExitsWithZero)
{
    startDevice();
    // "-o:job.log" makes the job also write its printed lines to a log file in the installation.
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image << "-o:job.log");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    // The whole expected run in order. It reads SysInfo, connects, saves the current
    // configuration, and replaces the image and options. It then resets the device, reconnects to
    // print the new version and ends with the success line.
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
    // Nine uploads with the reset trigger last, so nothing is sent after the reset is requested.
    EXPECT_EQ(stored().size(), 9);
    EXPECT_EQ(stored().last(), "/bin/SoftReset.exe");
    // The log file uses CRLF line ends, unlike standard output.
    EXPECT_TRUE(installation.readFile("job.log").endsWith("\r\n*** Successful flash ***\r\n"));
    EXPECT_FALSE(result.standardError.contains("ALSA"));
    // The job remembered the file and the address for the model, as the window would.
    const IniFile settings(installation.path("Quillmark.ini"));
    // Running a job from the command line stores the image path and address per model, under keys
    // suffixed with the model number 6600.
    EXPECT_EQ(settings.ReadString("Default", "FlashFile_6600", ""), image);
    EXPECT_EQ(settings.ReadString("Default", "IPAddress_6600", ""), "127.0.0.1");
    // The stored entry must not hold the password in plain text.
    EXPECT_FALSE(settings.ReadString("Default", "Entry", "").contains(password));
}

TEST_F(NetworkJobTest, EveryRowOfProgressDotsEndsItsLine)
{
    struct Case {
        const char* name;
        const char* configVersion;  // of the device's configuration
        // When true, a register map for the device's configuration version is written, so the
        // program converts it instead of restoring it as is.
        bool registerMap;
    };
    const Case cases[] = {
        {"configuration of the same version", "2.152", false},
        {"configuration converted for the firmware", "2.100", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map file stays for later cases in this loop; only the last case writes it.
        if (c.registerMap)
            installation.writeFile("Registers/C6x00_FR2100.so", "map");
        startDevice({{"config_version", c.configVersion}});
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image);
        EXPECT_EQ(result.exitCode, 0);
        // Matches a line that starts with dots followed by a non-dot character, i.e. text printed
        // before the dots row ended its line.
        static const QRegularExpression dotsBeforeText(QStringLiteral("^\\.+[^.]"));
        for (const QString& line : QString::fromUtf8(result.standardOutput).split('\n'))
            EXPECT_FALSE(dotsBeforeText.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(NetworkJobTest, ANoWaitJobWithARestorePendingIsNoSuccess)
{
    installation.writeFile("Registers/C6x00_FR1900.so", "map");
    startDevice({{"config_version", "1.900"}});
    // "-n" skips waiting for the device after the reset, so the converted configuration never goes
    // back. The job saves it and reports a verification error.
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-n" << "-f:" + image);
    EXPECT_EQ(result.exitCode, efVerification) << result.standardOutput.constData();
    // The saved configuration's path is printed on its own line after the warning. Its name
    // carries the new firmware version, 2152.
    EXPECT_THAT(lines(result.standardOutput),
                IsSupersetOf({QString("*** VERIFICATION WARNING: Unabled to upload old configuration"),
                              installation.path("fw/C6600_Config_Upload_2152.crf"),
                              QString("*** Flash failed. Error: Verification Error")}));
}

TEST_F(NetworkJobTest, ADeviceThatDoesNotComeBackFailsTheVerification)
{
    // The device never returns from its reset. The upload itself succeeded, so only the
    // verification bit is set, not the flashing bit.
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
    // "-e:" erases the image on the device without uploading anything.
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-e:" + image);
    EXPECT_EQ(result.exitCode, 0);
    const QStringList printed = lines(result.standardOutput);
    ASSERT_GE(printed.size(), 3);
    // Only the last three lines are compared; the earlier connection lines are covered by the
    // first test.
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
    // Same text the device would send, but with a code id containing non-hex letters.
    const QString sysInfo = "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\nModel CodeID: 6600ZZZ1\r\n";
    // Four cases: bad device text, a NaN image version, a comma in a configuration file's version,
    // and the same in a CDF archive. The first and last set only the flashing bit; the two
    // file-read errors add the communication bit.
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
        // Written after the device starts. Each case uses a different name, so earlier cases'
        // files stay in fw/ without affecting later ones.
        installation.writeFile(c.file, c.content);
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + installation.path(c.file));
        ASSERT_TRUE(result.finished);
        const QStringList printed = lines(result.standardOutput);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_THAT(printed, Contains(c.line));
        // The summary text is derived from the exit flags, so it must match the combined bits for
        // each case.
        EXPECT_EQ(printed.last(), "*** Flash failed. Error: " + TMainForm::ErrorFlagsText(c.exitCode));
        // These errors are reported in a single line, without a follow-up "Due to" line.
        EXPECT_FALSE(result.standardOutput.contains("Error: Due to:"));
        EXPECT_TRUE(stored().isEmpty());
        // No "dele" event means the device's existing files were not erased.
        EXPECT_TRUE(device->Events("dele").empty());
    }
}

// An option value that cannot be read reaches neither the device nor the settings: a COM or FTP
// port stops the job before it starts, an address that is not whole stops it at its check.
TEST_F(NetworkJobTest, AnOptionValueThatCannotBeReadStopsTheJobBeforeTheDevice)
{
    struct Case {
        const char* name;
        // Index into deviceArguments: 1 is the address and 2 the FTP port. -1 appends, as for the
        // COM port, which deviceArguments does not pass.
        int replaced;  // the device argument it replaces, or -1 when it is added
        QString option;
        const char* job;
        QString line;
        int exitCode;
        // When false, only the address and port keys are checked, since the file may be rewritten
        // as a whole.
        bool settingsKept;  // the whole file, not only the address and the port
    };
    const QString invalidAddress = "Error: Invalid IP Address Please enter a valid address.";
    // 70000 exceeds the 65535 port limit. The last case uses "-v:", a verify-only job, so its bad
    // address yields the verification bit rather than the flashing bit.
    const Case cases[] = {
        {"COM port", -1, "-c:x", "-f:", "Error: Option -c: 'x' is not a valid integer value", efFlashing, true},
        {"FTP port", 2, "-s:abc", "-f:", "Error: Option -s: 'abc' is not a valid port number (1 to 65535)",
         efFlashing, true},
        {"FTP port out of range", 2, "-s:70000", "-v:",
         "Error: Option -s: '70000' is not a valid port number (1 to 65535)", efFlashing, true},
        {"address", 1, "-i:300.1.1.1", "-f:", invalidAddress, efFlashing, false},
        {"address, verify only", 1, "-i:1.2.3", "-v:", invalidAddress, efVerification, false},
    };
    // One device serves all cases. Connections are therefore compared as a before/after count per
    // case, not as zero.
    startDevice();
    const QByteArray earlier = "[Default]\nC6x00ResetTimeout=2\nIPAddress_6600=127.0.0.1\nFTPPort_6600="
                               + QByteArray::number(device->Port()) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same settings, so an earlier case's writes cannot make a later
        // check pass.
        installation.writeFile("Quillmark.ini", earlier);
        QStringList arguments = deviceArguments();
        if (c.replaced < 0)
            arguments.append(c.option);
        else
            arguments.replace(c.replaced, c.option);
        const size_t connectionsBefore = device->Events("connect").size();
        const ProcessResult result = RunQuillmark(installation, arguments << c.job + image);
        ASSERT_TRUE(result.finished);
        const QStringList printed = lines(result.standardOutput);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_THAT(printed, Contains(c.line));
        EXPECT_EQ(printed.last(), "*** Flash failed. Error: " + TMainForm::ErrorFlagsText(c.exitCode));
        // An unchanged connection count shows the bad value stopped the job before any connection
        // attempt.
        EXPECT_EQ(device->Events("connect").size(), connectionsBefore);
        const IniFile settings(installation.path("Quillmark.ini"));
        // The address and port from before survive even when the job fails at its address check.
        EXPECT_EQ(settings.ReadString("Default", "IPAddress_6600", ""), "127.0.0.1");
        EXPECT_EQ(settings.ReadString("Default", "FTPPort_6600", ""), QString::number(device->Port()));
        if (c.settingsKept) {
            EXPECT_EQ(installation.readFile("Quillmark.ini"), earlier);
        }
    }
}

// The upload identifies the device before it sends anything: a device it cannot log in to, or
// cannot reach, gets nothing and the job fails with the flashing bit alone.
TEST_F(NetworkJobTest, ADeviceThatCannotBeIdentifiedGetsNothing)
{
    struct Case {
        const char* name;
        QString passwordOption;
        bool deviceOff;
    };
    const Case cases[] = {
        {"wrong password", "-p:wrong_pw", false},
        {"device off", "-p:" + password, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice();
        if (c.deviceOff)
            device->Stop();
        QStringList arguments = deviceArguments();
        // Index 4 is the password option in deviceArguments.
        arguments.replace(4, c.passwordOption);
        const ProcessResult result = RunQuillmark(installation, arguments << "-f:" + image);
        ASSERT_TRUE(result.finished);
        // Failing to identify the device sets only the flashing bit; no communication bit, since
        // nothing was transferred.
        EXPECT_EQ(result.exitCode, efFlashing) << result.standardOutput.constData();
        EXPECT_THAT(lines(result.standardOutput),
                    IsSupersetOf({QString("Error: Unable to connect to device. Please verify connection parameters."),
                                  QString("Error: Unable to determine target"),
                                  QString("*** Flash failed. Error: Flashing Error")}));
        EXPECT_TRUE(stored().isEmpty());
        // The rejected password must not be echoed in the output.
        EXPECT_FALSE(result.standardOutput.contains("wrong_pw"));
    }
}

// A transfer the device refuses is reported and sets the communication bit. Without its image the
// device gets no trigger; without its configuration the firmware still goes up.
TEST_F(NetworkJobTest, ATransferTheDeviceRefusesIsACommunicationError)
{
    struct Case {
        const char* name;
        QJsonObject fault;
        QString report;
        int exitCode;
        bool reset;  // the device was sent its triggers and reset
    };
    // A refused image upload stops the job before the reset trigger. A refused configuration
    // download is only a communication error, and the firmware still goes up and the device
    // resets.
    const Case cases[] = {
        {"image refused", SimulatorFault("abort_transfer", {{"name", "BootImage.bin"}}),
         "*** ERROR: Unable to upload BootImage.bin", efFlashing | efCommunication, false},
        {"configuration download refused", SimulatorFault("deny", {{"command", "RETR"}, {"folder", "config"}}),
         "*** ERROR: Unable to download C6600_Config_Current.crf", efCommunication, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice({{"faults", QJsonArray{c.fault}}});
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        const QStringList printed = lines(result.standardOutput);
        EXPECT_THAT(printed, Contains(c.report));
        EXPECT_EQ(printed.last(), "*** Flash failed. Error: " + TMainForm::ErrorFlagsText(c.exitCode));
        // SoftReset.exe in the uploads is how the test tells whether the device was sent its
        // reset.
        EXPECT_EQ(stored().contains("/bin/SoftReset.exe"), c.reset);
    }
}

// A configuration the device took but never listed as valid, whose trigger it refused, or that
// went with an image the device refused, may not be on it: the job saves it beside the firmware
// and fails.
TEST_F(NetworkJobTest, AConfigurationThatMayNotHaveReachedTheDeviceIsSavedAndFailsTheJob)
{
    struct Case {
        const char* name;
        QJsonObject device;
        int exitCode;
    };
    const Case cases[] = {
        {"never listed as valid", {{"expected_sizes", QJsonObject{{"C6600_Config_Upload.crf", 1}}}}, efVerification},
        {"its trigger refused",
         {{"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "ExecuteBootLoad.CFG"}})}}},
         efVerification},
        {"its image refused", {{"faults", QJsonArray{SimulatorFault("abort_transfer", {{"name", "BootImage.bin"}})}}},
         efVerification | efFlashing | efCommunication},
    };
    // A 2.100 configuration on the device with this map gets converted for 2.152, so there is a
    // configuration to restore after the reset.
    installation.writeFile("Registers/C6x00_FR2100.so", "map");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject more = c.device;
        more.insert("config_version", "2.100");
        startDevice(more);
        const QString saved = installation.path("fw/C6600_Config_Upload_2152.crf");
        // Removes the previous case's saved file so the checks below read the one this case wrote.
        QFile::remove(saved);
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + image);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_THAT(lines(result.standardOutput),
                    IsSupersetOf({QString("*** VERIFICATION WARNING: Unabled to upload old configuration"), saved}));
        EXPECT_THAT(lines(result.standardOutput), Not(Contains(QString("*** Successful flash ***"))));
        // The test reads the version text from the five bytes at offset 29 of the saved file; it
        // must be the converted 2.152.
        EXPECT_EQ(installation.readFile("fw/C6600_Config_Upload_2152.crf").mid(29, 5), QByteArray("2.152"));
    }
}

// SIGINT, SIGTERM and SIGHUP act as "&Cancel": the job stops at its next step, sends nothing more to
// the device, saves the configuration it could not restore, prints its end and writes its log file.
// Cancelled in the image's erase, the erase is reported as not complete.
TEST_F(NetworkJobTest, ASignalCancelsTheJobAndSavesTheConfiguration)
{
    struct Case {
        int signalNumber;
        // The run waits until this exact line appears before sending the signal.
        const char* during;  // the line after which the signal comes
        QJsonObject device;
        int exitCode;
    };
    // The image erase never finishes on the device, so the job is stuck in the erase when the
    // signal comes.
    const QJsonObject endlessErase{
        {"faults", QJsonArray{SimulatorFault("erase_never_ends", {{"name", "BootImage"}})}}};
    const Case cases[] = {
        {SIGINT, "Waiting to verify version.", {}, efFlashing | efVerification},
        {SIGTERM, "Waiting to verify version.", {}, efFlashing | efVerification},
        {SIGHUP, "Waiting to verify version.", {}, efFlashing | efVerification},
        {SIGINT, "Erasing existing Firmware binary", endlessErase, efFlashing | efVerification | efCommunication},
    };
    const QString saved = installation.path("fw/C6600_Config_Upload_2152.crf");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + " after " + c.during);
        // Each case gets a fresh device and the 60-second reset wait, so the job sits in the wait
        // long enough to be signalled.
        prepareRestoreAfterInstall(c.device);
        QFile::remove(saved);
        // The log file and saved configuration from the previous case are removed, so each case's
        // checks see only its own output.
        QFile::remove(installation.path("job.log"));
        QuillmarkProcess job(installation, deviceArguments() << "-f:" + image << "-o:job.log");
        ASSERT_TRUE(job.WaitForOutput(c.during, 30000));
        ASSERT_EQ(::kill(static_cast<pid_t>(job.Pid()), c.signalNumber), 0);
        // Far less than the minute that the wait would last.
        const ProcessResult result = job.Finish(20000);
        ASSERT_TRUE(result.finished) << result.standardOutput.constData();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        const QStringList printed = lines(result.standardOutput);
        EXPECT_THAT(printed, IsSupersetOf({QString("*** Process Cancelled"),
                                           QString("\tFirmware may not be properly loaded and device may not run"),
                                           QString("*** VERIFICATION WARNING: Unabled to upload old configuration"),
                                           saved}));
        // The erase error line appears exactly when the communication bit is expected, which here
        // is only the erase case.
        EXPECT_EQ(printed.contains("*** ERROR: Unable to complete Firmware binary erase"),
                  (c.exitCode & efCommunication) != 0);
        // After a cancel, the job must not start restoring the configuration to the device.
        EXPECT_THAT(printed, Not(Contains(QString("Upload Old Configuration"))));
        const QString summary = "*** Flash failed. Error: " + TMainForm::ErrorFlagsText(c.exitCode);
        EXPECT_EQ(printed.last(), summary);
        EXPECT_TRUE(installation.readFile("job.log").endsWith("\r\n" + summary.toUtf8() + "\r\n"));
        EXPECT_EQ(installation.readFile("fw/C6600_Config_Upload_2152.crf").mid(29, 5), QByteArray("2.152"));
        // The converted configuration was never uploaded to the device.
        EXPECT_THAT(stored(), Not(Contains("/config/C6600_Config_Upload.crf")));
        // After a cancel, the job's work folder is removed once the configuration is saved beside
        // the firmware.
        EXPECT_TRUE(WorkFolderEntries(installation).isEmpty()) << WorkFolderEntries(installation).join(' ').toStdString();
    }
}

TEST_F(NetworkJobTest, ASecondSignalEndsTheJobAtOnce)
{
    prepareRestoreAfterInstall();
    QuillmarkProcess job(installation, deviceArguments() << "-f:" + image);
    ASSERT_TRUE(job.WaitForOutput("Waiting to verify version.", 30000));
    ASSERT_EQ(::kill(static_cast<pid_t>(job.Pid()), SIGINT), 0);
    // Waits until the first cancel is being handled, so the second signal reaches a job already
    // shutting down.
    ASSERT_TRUE(job.WaitForOutput("*** Process Cancelled", 10000));
    ASSERT_EQ(::kill(static_cast<pid_t>(job.Pid()), SIGINT), 0);
    const ProcessResult result = job.Finish(10000);
    ASSERT_TRUE(result.finished);
    // The second signal ends the process with 128 plus the signal number, without printing the
    // failure summary.
    EXPECT_EQ(result.exitCode, 128 + SIGINT);
    EXPECT_FALSE(result.standardOutput.contains("*** Flash failed")) << result.standardOutput.constData();
}

// A job killed outright keeps its copies of the device's configuration in its work folder, which
// a reboot keeps; the next start names them and leaves them there.
TEST_F(NetworkJobTest, TheCopiesOfAKilledJobAreNamedByTheNextStart)
{
    prepareRestoreAfterInstall();
    {
        QuillmarkProcess job(installation, deviceArguments() << "-f:" + image);
        ASSERT_TRUE(job.WaitForOutput("Waiting to verify version.", 30000));
        // SIGKILL cannot be handled, so the job gets no chance to save or remove its copies.
        ASSERT_EQ(::kill(static_cast<pid_t>(job.Pid()), SIGKILL), 0);
        EXPECT_TRUE(job.Finish(10000).finished);
    }
    const QStringList folders = QDir(WorkFolderRootOf(installation)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Exactly one work folder must be left, holding the killed job's two copies.
    ASSERT_EQ(folders.size(), 1);
    const QString folder = WorkFolderRootOf(installation) + folders.first() + "/";
    const QStringList copies = {folder + "C6600_Config_Current.crf", folder + "C6600_Config_Upload.crf"};
    // Without waiting for the device to come back, the next verify job could fail to connect and
    // its exit code check would fail.
    ASSERT_TRUE(device->WaitForEvents("up", 1, 10000)) << "the device restarts with the firmware it was sent";

    // Runs twice: the copies must still be named on the second start, so the first start must not
    // move or delete them.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const ProcessResult next = RunQuillmark(installation, deviceArguments() << "-v:" + image);
        EXPECT_EQ(next.exitCode, 0) << next.standardOutput.constData();
        EXPECT_THAT(lines(next.standardOutput),
                    IsSupersetOf({"Warning: A previous run ended early; a configuration copy is kept at: " + copies[0],
                                  "Warning: A previous run ended early; a configuration copy is kept at: " + copies[1]}));
        // The copy of the device's current configuration holds 1.900; the converted upload copy
        // holds 2.152.
        EXPECT_EQ(fixtures::readFile(copies[0]).mid(29, 5), QByteArray("1.900"));
        EXPECT_EQ(fixtures::readFile(copies[1]).mid(29, 5), QByteArray("2.152"));
    }
}

// The firmware folder lies on a small file system that is full, mounted in a mount namespace of
// the job's own (where the machine allows one): no copy is named there, the configuration stays in
// the work folder, and the job fails.
TEST_F(NetworkJobTest, AFullFirmwareFolderNamesNoCopyAndKeepsTheConfiguration)
{
    const QString full = installation.path("full");
    ASSERT_TRUE(QDir().mkpath(full));
    QProcess probe;
    // unshare -rm gives a user and mount namespace, and the probe tries the same tmpfs mount the
    // job will use. The test is skipped where that fails.
    probe.start("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", full});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace of its own here: " << probe.readAllStandardError().constData();

    installation.writeFile("Registers/C6x00_FR1900.so", "map");
    startDevice({{"config_version", "1.900"}});
    // Mounts the small file system, puts the firmware on it and fills it up, runs the job, then
    // lists what the firmware folder holds (the mount goes with the namespace).
    const QString script = "dir=$1; image=$2; shift 2; "
                           "mount -t tmpfs -o size=256k tmpfs \"$dir\" && cp \"$image\" \"$dir\"/ || exit 99; "
                           "dd if=/dev/zero of=\"$dir\"/filler bs=4k 2>/dev/null; "
                           "\"$@\"; status=$?; ls -A \"$dir\" >&2; exit $status";
    // The job is started through this unshare command. The script receives the folder and the
    // image as its first two arguments and runs whatever follows them. "-n" skips the wait, so the
    // configuration is saved right away.
    QuillmarkProcess job(installation, deviceArguments() << "-n" << "-f:" + full + "/C6600_2152.BIN", {}, {},
                         {"unshare", "-rm", "sh", "-c", script, "sh", full, image});
    const ProcessResult result = job.Finish(60000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, efVerification) << result.standardOutput.constData() << result.standardError.constData();
    const QStringList printed = lines(result.standardOutput);
    const QStringList workFolders = QDir(WorkFolderRootOf(installation)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(workFolders.size(), 1) << "the work folder stays while it holds the configuration";
    const QString kept = WorkFolderRootOf(installation) + workFolders.first() + "/C6600_Config_Upload.crf";
    // The warning, then the reason, then where the configuration is kept, must be three
    // consecutive lines.
    const qsizetype block = printed.indexOf("*** VERIFICATION WARNING: Unabled to upload old configuration");
    ASSERT_GE(block, 0) << result.standardOutput.constData();
    ASSERT_GT(printed.size(), block + 2);
    EXPECT_TRUE(printed[block + 1].startsWith("Error: Due to: ")) << printed[block + 1].toStdString();
    EXPECT_TRUE(printed[block + 1].endsWith("No space left on device")) << printed[block + 1].toStdString();
    // The configuration could not be written beside the firmware, so it stays in the work folder,
    // and that path is printed.
    EXPECT_EQ(printed[block + 2], "Warning: The configuration is kept at: " + kept);
    EXPECT_EQ(fixtures::readFile(kept).mid(29, 5), QByteArray("2.152"));
    // What the firmware folder held at the end: the firmware and the filler, nothing else.
    EXPECT_EQ(QString::fromUtf8(result.standardError).split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^[^ ]+$")),
              (QStringList{"C6600_2152.BIN", "filler"}))
        << result.standardError.constData();
}

} // namespace
