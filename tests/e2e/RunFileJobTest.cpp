// Command-line jobs of the real program against the simulated run-file device on 127.0.0.1:10089.

#include "support/window/QuillmarkProcess.h"
#include "support/RunFileDevice.h"
#include "support/window/TestInstallation.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class RunFileJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.writeFile("Quillmark.ini",
                               "[Default]\nRunFileDeviceAddress=127.0.0.1\nRunFilePcPrefix=127.0.0.1\n");
        QByteArray bytes(300000, Qt::Uninitialized);
        // A varying byte pattern, compared in full with what the device received, so a lost or
        // moved byte shows up.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 253);
        fileBytes = bytes;
        installation.writeFile("update.RUN", fileBytes);
    }

    // Starts a new device on port 10089 with the given scenario, then runs a J7 job for
    // update.RUN. If the device cannot start, it records a failure and returns a default result.
    ProcessResult runJob(const QJsonObject& scenario)
    {
        device = std::make_unique<RunFileDevice>(scenario);
        if (!device->Start(10089)) {
            ADD_FAILURE() << device->ErrorText().toStdString();
            return {};
        }
        return RunQuillmark(installation, {"-m:J7", "-f:" + installation.path("update.RUN")});
    }

    // The printed lines; the row of progress dots after "Connection established" ends its own line and
    // is left out (it has no dot when the bar goes from 0 straight to 100).
    static QStringList lines(const QByteArray& output)
    {
        static const QRegularExpression dots(QStringLiteral("^\\.*$"));
        QStringList result;
        // value returns an empty string for an empty list. A line of zero or more dots is dropped
        // only directly after "Connection established", and that includes an empty line in that
        // position.
        for (const QString& line : QString::fromUtf8(output).split('\n'))
            if (result.value(result.size() - 1) != "Connection established" || !dots.match(line).hasMatch())
                result.append(line);
        return result;
    }

    TestInstallation installation;
    QByteArray fileBytes;
    std::unique_ptr<RunFileDevice> device;
};

TEST_F(RunFileJobTest, AnUploadedRunFileEndsTheJobWithZero)
{
    const ProcessResult result = runJob({});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    const QStringList printed = lines(result.standardOutput);
    // Blank lines are kept here, unlike the network test's lines, so the expected list includes
    // the empty strings.
    EXPECT_EQ(printed, (QStringList{"", "Attempting to connect to: 127.0.0.1", "", "Connection established",
                                    "Firmware successfully uploaded", "", "*** Successful flash ***", ""}))
        << result.standardOutput.constData();
    EXPECT_TRUE(device->ReceivedFile() == fileBytes);
}

TEST_F(RunFileJobTest, ADeviceWhoseRepliesHaveNoLineEndsGetsItsFile)
{
    QJsonObject scenario;
    // Every reply step gets an empty terminator, so the program must accept replies without line
    // ends.
    for (const char* step : {"connect", "size", "file", "bootloader"})
        scenario.insert(step, QJsonObject{{"terminator", ""}});
    const ProcessResult result = runJob(scenario);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_TRUE(lines(result.standardOutput).contains("Firmware successfully uploaded")) << result.standardOutput.constData();
    EXPECT_TRUE(device->ReceivedFile() == fileBytes);
}

TEST_F(RunFileJobTest, ARefusedBootloaderStartEndsTheJobWithTheFlashingBit)
{
    // The device answers the bootloader start with a refusal. The job then stops with exit code 2,
    // which it prints as "Flashing Error", and echoes the reply.
    const ProcessResult result = runJob({{"bootloader", QJsonObject{{"reply", "#FBI,NO"}}}});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << result.standardOutput.constData();
    const QStringList printed = lines(result.standardOutput);
    EXPECT_EQ(printed, (QStringList{"", "Attempting to connect to: 127.0.0.1", "", "Connection established",
                                    "Error: Bootloader may not be called", "Error: Last Response = #FBI,NO", "",
                                    "*** Flash failed. Error: Flashing Error", ""}))
        << result.standardOutput.constData();
}

} // namespace
