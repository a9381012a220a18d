// Jobs of the real program that build the protocol map and the logic program with the stand-in
// tool, against the simulated network device.

#include "support/DeviceSimulator.h"
#include "support/HeaderFixtures.h"
#include "support/window/QuillmarkProcess.h"
#include "support/window/TestInstallation.h"
#include "support/ToolStandIn.h"

#include <QJsonArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString password = QStringLiteral("Tool_pw4");

class ToolJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.writeFile("Quillmark.ini", "[Default]\nC6x00ResetTimeout=2\n");
        RegisterStandInTools(installation.folder());
        image = installation.path("fw/C6600_2152.BIN");
        installation.writeFile("fw/C6600_2152.BIN", fixtures::imageBytes(2.152f, 0x66000001, fixtures::patternBody(20000)));
        map = installation.path("fw/map.tbq");
        logic = installation.path("fw/prog.clogic");
        installation.writeFile("fw/map.tbq", "");
        installation.writeFile("fw/prog.clogic", "");
    }

    void startDevice(const QString& firmware = QStringLiteral("2.152"))
    {
        device = std::make_unique<DeviceSimulator>(QJsonObject{{"firmware_version", firmware},
                                                               {"user", "admin"},
                                                               {"password", password},
                                                               {"erase_seconds", 0.2},
                                                               {"reset_delay", 0.05},
                                                               {"reset_downtime", 0.3}});
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
    }

    QStringList deviceArguments() const
    {
        return {"-m:6600", "-i:127.0.0.1", "-s:" + QString::number(device->Port()), "-u:admin", "-p:" + password};
    }

    // What the device was sent, in order, with the bytes of each file.
    QList<std::pair<QString, QByteArray>> stored() const
    {
        QList<std::pair<QString, QByteArray>> files;
        for (const QJsonObject& event : device->Events("stor"))
            files.append({event["folder"].toString() + "/" + event["name"].toString(),
                          QByteArray::fromBase64(event["data"].toString().toLatin1())});
        return files;
    }

    TestInstallation installation;
    std::unique_ptr<DeviceSimulator> device;
    QString image;
    QString map;
    QString logic;
};

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

TEST_F(ToolJobTest, AFirmwareUploadBuildsBothBinariesAndSendsThemBeforeTheTriggers)
{
    startDevice();
    const ProcessResult result =
        RunQuillmark(installation, deviceArguments() << "-d:" + map << "-l:" + logic << "-f:" + image);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_TRUE(result.standardOutput.contains("Protocol Map Upgraded\n"));
    EXPECT_TRUE(result.standardOutput.contains("Corvane Logic file Upgraded\n"));

    // Each binary's area is erased, then the binary goes out, and all before the first trigger.
    QStringList order;
    for (const QJsonObject& event : device->Events()) {
        const QString kind = event["event"].toString();
        if (kind == "erase" && event["phase"] == "done")
            order.append("erased " + event["area"].toString());
        else if (kind == "stor")
            order.append(event["name"].toString());
    }
    const auto at = [&](const QString& entry) { return order.indexOf(entry); };
    ASSERT_GE(at("ProtocolMap.bin"), 0) << order.join(", ").toStdString();
    ASSERT_GE(at("LogicController.bin"), 0) << order.join(", ").toStdString();
    EXPECT_LT(at("erased ProtocolMap"), at("ProtocolMap.bin"));
    EXPECT_LT(at("erased LogicController"), at("LogicController.bin"));
    EXPECT_LT(at("ProtocolMap.bin"), at("ExecuteBootLoad.M4"));
    EXPECT_LT(at("LogicController.bin"), at("ExecuteBootLoad.M4"));
    for (const QJsonObject& event : device->Events("stor")) {
        if (event["name"] == "ProtocolMap.bin" || event["name"] == "LogicController.bin") {
            EXPECT_EQ(event["sha256"].toString().toLatin1(), sha256("BUILT\n"));
        }
    }
    // Both were built for the image's version.
    const QList<ToolInvocation> mapRuns = ToolInvocations(map);
    const QList<ToolInvocation> logicRuns = ToolInvocations(logic);
    ASSERT_EQ(mapRuns.size(), 1);
    ASSERT_EQ(logicRuns.size(), 1);
    EXPECT_TRUE(mapRuns[0].settings.contains("\r\nFirmware=2.152\r\n"));
    EXPECT_TRUE(logicRuns[0].settings.contains("\r\nFirmware = 2.152\r\n"));
    // The builds' files went with the run: no work folder is left, nor its lock.
    ASSERT_TRUE(QDir(WorkFolderRootOf(installation)).exists()) << "the job made its work folder there";
    EXPECT_EQ(WorkFolderEntries(installation), QStringList{}) << WorkFolderEntries(installation).join(' ').toStdString();
}

// An erase job is an upload that sends nothing: its sources are built, and the device's protocol map
// and logic program are erased with the image.
TEST_F(ToolJobTest, AnEraseJobAlsoErasesTheBinariesOfItsSources)
{
    startDevice();
    const ProcessResult result =
        RunQuillmark(installation, deviceArguments() << "-d:" + map << "-l:" + logic << "-e:" + image);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_EQ(ToolInvocations(map).size(), 1);
    EXPECT_EQ(ToolInvocations(logic).size(), 1);
    QStringList erased;
    for (const QJsonObject& event : device->Events("erase")) {
        if (event["phase"] == "done")
            erased.append(event["area"].toString());
    }
    EXPECT_THAT(erased, ::testing::UnorderedElementsAre("ProtocolMap", "LogicController", "BootImage"));
    EXPECT_TRUE(device->FilePaths("stor").isEmpty()) << device->FilePaths("stor").join(", ").toStdString();
}

// A logic program needs firmware 2.152 or later: the version that counts is the image's, not the
// one the device runs.
TEST_F(ToolJobTest, TheLogicProgramFollowsTheVersionOfTheImage)
{
    struct Case {
        const char* device;
        float image;
        bool built;
    };
    const Case cases[] = {
        {"2.100", 2.152f, true},
        {"2.152", 2.100f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("device ") + c.device + ", image " + std::to_string(c.image));
        installation.writeFile("fw/C6600_new.BIN", fixtures::imageBytes(c.image, 0x66000001, fixtures::patternBody(2000)));
        startDevice(c.device);
        const ProcessResult result =
            RunQuillmark(installation, deviceArguments() << "-l:" + logic << "-f:" + installation.path("fw/C6600_new.BIN"));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.standardOutput.contains("Error: Corvane Logic not supported with this firmware\n"), !c.built)
            << result.standardOutput.constData();
        EXPECT_EQ(device->FilePaths("stor").contains("/bin/LogicController.bin"), c.built)
            << device->FilePaths("stor").join(", ").toStdString();
        device.reset();
    }
}

TEST_F(ToolJobTest, AFailingToolLeavesItsBinaryOutAndTheUploadGoesOn)
{
    installation.writeFile("fw/map.tbq", "exit=3\n");
    startDevice();
    const ProcessResult result =
        RunQuillmark(installation, deviceArguments() << "-d:" + map << "-l:" + logic << "-f:" + image);
    ASSERT_TRUE(result.finished);
    const QByteArray out = result.standardOutput;
    EXPECT_TRUE(out.contains("Error: Tabulon failed with error code: 3\n")) << out.constData();
    EXPECT_TRUE(out.contains("Error: Tabulon failed to upgrade Protocol Map file\n"));
    EXPECT_TRUE(out.contains("*** Successful flash ***")) << out.constData();
    QStringList names;
    for (const QJsonObject& event : device->Events("stor"))
        names.append(event["name"].toString());
    EXPECT_FALSE(names.contains("ProtocolMap.bin"));
    EXPECT_TRUE(names.contains("LogicController.bin"));
    EXPECT_TRUE(names.contains("BootImage.bin"));
}

TEST_F(ToolJobTest, ASourceNamedAsTheFileIsBuiltForTheDevicesFirmwareAndUploaded)
{
    struct Case {
        const char* name;
        bool logicTool;
        QByteArray directives;
        int exitCode;
        QByteArray line;
    };
    const Case cases[] = {
        {"map built", false, "", 0, "Protocol Map Upgraded"},
        {"logic built", true, "", 0, "Corvane Logic file Upgraded"},
        {"map tool fails", false, "exit=5", efTabulon, "Error: Unable to create Tabulon binary"},
        {"logic tool fails", true, "no-output", efCLogicIDE, "Error: Unable to create Corvane Logic binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = c.logicTool ? logic : map;
        QFile::remove(source + ".invocations");
        installation.writeFile(c.logicTool ? "fw/prog.clogic" : "fw/map.tbq", c.directives);
        startDevice(QStringLiteral("2.160"));
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + source);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_TRUE(result.standardOutput.contains(c.line + "\n")) << result.standardOutput.constData();
        EXPECT_TRUE(result.standardOutput.contains(c.logicTool
                                                       ? "Compiling Corvane Logic file and uploading binary to Corvane\n"
                                                       : "Compiling Protocol Map  and uploading binary to Corvane\n"));
        const QList<ToolInvocation> runs = ToolInvocations(source);
        ASSERT_EQ(runs.size(), 1);
        // Version 0 stands for the firmware the device runs now.
        EXPECT_TRUE(runs[0].settings.contains(c.logicTool ? "\r\nFirmware = 2.160\r\n" : "\r\nFirmware=2.160\r\n"))
            << runs[0].settings.constData();
        const QString binary = c.logicTool ? "LogicController.bin" : "ProtocolMap.bin";
        QStringList names;
        for (const QJsonObject& event : device->Events("stor"))
            names.append(event["name"].toString());
        EXPECT_EQ(names.contains(binary), c.exitCode == 0) << names.join(", ").toStdString();
        device.reset();
    }
}

// The settings files and binaries of the builds are the program's own scratch files: a job that
// built a binary and uploaded it leaves no work folder behind, nor its lock; nor does a job whose
// build failed, so that nothing was uploaded.
TEST_F(ToolJobTest, ASourceNamedAsTheFileLeavesNoWorkFolder)
{
    struct Case {
        const char* name;
        bool logicTool;
        QByteArray directives;
        int exitCode;
    };
    const Case cases[] = {
        {"map built", false, "", 0},
        {"logic built", true, "", 0},
        {"map tool fails", false, "exit=5", efTabulon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installation.writeFile(c.logicTool ? "fw/prog.clogic" : "fw/map.tbq", c.directives);
        startDevice(QStringLiteral("2.160"));
        const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + (c.logicTool ? logic : map));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        const QString binary = c.logicTool ? "/bin/LogicController.bin" : "/bin/ProtocolMap.bin";
        EXPECT_EQ(device->FilePaths("stor").contains(binary), c.exitCode == 0);
        ASSERT_TRUE(QDir(WorkFolderRootOf(installation)).exists()) << "the job made its work folder there";
        EXPECT_EQ(WorkFolderEntries(installation), QStringList{})
            << WorkFolderEntries(installation).join(' ').toStdString();
        device.reset();
        installation.writeFile(c.logicTool ? "fw/prog.clogic" : "fw/map.tbq", "");
    }
}

// A tool that ends with 0 but leaves a binary of no bytes has built nothing: nothing is erased on the
// device for it and nothing sent; a job that was the build itself fails with the tool's bit.
TEST_F(ToolJobTest, AnEmptyBinaryIsNotBuilt)
{
    struct Case {
        const char* name;
        bool logicTool;
        bool withUpload;  // the source goes along with a firmware upload; else it is the job's file
        int exitCode;
        QByteArray lines;
    };
    const Case cases[] = {
        {"map with an upload", false, true, 0, "Error: Tabulon failed to upgrade Protocol Map file\n"},
        {"logic with an upload", true, true, 0, "Error: Corvane Logic IDE failed to upgrade Corvane Logic file\n"},
        {"map as the job", false, false, efTabulon,
         "Error: Tabulon failed to upgrade Protocol Map file\nError: Unable to create Tabulon binary\n"},
        {"logic as the job", true, false, efCLogicIDE,
         "Error: Corvane Logic IDE failed to upgrade Corvane Logic file\nError: Unable to create Corvane Logic binary\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = c.logicTool ? logic : map;
        installation.writeFile(c.logicTool ? "fw/prog.clogic" : "fw/map.tbq", "empty-output\n");
        // The device runs the image's version, so that its configuration carries over and the upload
        // alone decides the outcome.
        startDevice();
        QStringList arguments = deviceArguments();
        if (c.withUpload)
            arguments << (c.logicTool ? "-l:" : "-d:") + source << "-f:" + image;
        else
            arguments << "-f:" + source;
        const ProcessResult result = RunQuillmark(installation, arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.standardOutput.constData();
        EXPECT_TRUE(result.standardOutput.contains(c.lines)) << result.standardOutput.constData();
        EXPECT_EQ(result.standardOutput.contains("*** Successful flash ***"), c.withUpload);
        const QString area = c.logicTool ? "LogicController" : "ProtocolMap";
        for (const QJsonObject& event : device->Events("erase")) {
            EXPECT_NE(event["area"].toString(), area);
        }
        EXPECT_THAT(device->FilePaths("dele"), ::testing::Not(::testing::Contains("/bin/" + area + ".bin")));
        EXPECT_THAT(device->FilePaths("stor"), ::testing::Not(::testing::Contains("/bin/" + area + ".bin")));
        device.reset();
        installation.writeFile(c.logicTool ? "fw/prog.clogic" : "fw/map.tbq", "");
    }
}

// What a hidden tool writes to its standard error never reaches the console.
TEST_F(ToolJobTest, AToolsErrorOutputStaysOffTheConsole)
{
    installation.writeFile("fw/map.tbq", "stderr=tool complaint\n");
    startDevice(QStringLiteral("2.160"));
    const ProcessResult result = RunQuillmark(installation, deviceArguments() << "-f:" + map);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.standardOutput.constData();
    EXPECT_FALSE(result.standardOutput.contains("tool complaint"));
    EXPECT_FALSE(result.standardError.contains("tool complaint")) << result.standardError.constData();
}

// A program that is killed while a tool builds takes the tool with it.
TEST_F(ToolJobTest, AToolDoesNotOutliveTheProgram)
{
    installation.writeFile("fw/map.tbq", "sleep=60\n");
    startDevice(QStringLiteral("2.160"));
    InstallProgram(installation);
    QProcess program;
    program.setWorkingDirectory(installation.folder());
    program.start(installation.path("quillmark"), deviceArguments() << "-f:" + map);
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (ToolInvocations(map).isEmpty() && clock.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_EQ(ToolInvocations(map).size(), 1);
    program.kill();
    ASSERT_TRUE(program.waitForFinished(30000));
    const qint64 tool = ToolInvocations(map).front().pid;
    clock.restart();
    while (!ProcessEnded(tool) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(ProcessEnded(tool));
}

} // namespace
