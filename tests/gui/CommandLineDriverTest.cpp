#include "app/ComboValues.h"
#include "support/DeviceSimulator.h"
#include "support/window/RecordingForm.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CommandLineDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        installation.writeFile("fw/a.bin", "image a");
        installation.writeFile("fw/b.bin", "image b");
    }
    std::unique_ptr<RecordingForm> start(const QStringList& arguments)
    {
        return StartForm<RecordingForm>(installation, arguments);
    }
    QString file(const char* name) const { return installation.path(QString("fw/") + name); }

    TestInstallation installation;
};

TEST_F(CommandLineDriverTest, WithoutAFileOptionTheWindowOpensWithOneErrorLine)
{
    auto form = start({"-m:6700", "-n", "-d:map.tbq"});
    EXPECT_FALSE(form->JobExitCode().has_value());
    EXPECT_FALSE(form->ConsoleMode);
    EXPECT_TRUE(form->NoEraseWait);
    EXPECT_EQ(form->SelectedModelId(), 13);
    EXPECT_EQ(form->ui->redStatus->toPlainText().count("Error: No flash file included"), 1);
    // The d message was logged while console mode was still on.
    EXPECT_EQ(installation.console->written, QByteArray("Error: Tabulon is not installed\n"));
    EXPECT_TRUE(form->ran.isEmpty());
}

TEST_F(CommandLineDriverTest, ASuccessfulJobEndsWithTheSuccessLineAndCodeZero)
{
    auto form = start({"-m:6600", "-i:127.0.0.1", "-f:" + file("a.bin")});
    EXPECT_EQ(form->ran, QStringList{"network"});
    EXPECT_EQ(form->JobExitCode(), 0);
    EXPECT_TRUE(installation.console->written.endsWith("\n*** Successful flash ***\n"));
}

TEST_F(CommandLineDriverTest, JobFlagsBecomeTheExitCodeAndTheSummary)
{
    auto failing = std::make_unique<RecordingForm>(installation.context({"-m:6600", "-i:127.0.0.1", "-f:" + file("a.bin")}));
    failing->body = [&] { failing->AddErrorFlag(efFlashing | efCommunication); };
    failing->FormCreate();
    EXPECT_EQ(failing->JobExitCode(), 18);
    EXPECT_TRUE(installation.console->written.endsWith(
        "\n*** Flash failed. Error: Flashing Error and Communication Error\n"));
}

TEST_F(CommandLineDriverTest, AJobWhoseWorkflowThrowsFails)
{
    auto failing = std::make_unique<RecordingForm>(installation.context({"-m:6600", "-i:127.0.0.1", "-f:" + file("a.bin")}));
    failing->body = [&] { throw std::invalid_argument("'2,100' is not a valid floating point value"); };
    failing->FormCreate();
    EXPECT_EQ(failing->JobExitCode(), efFlashing);
    EXPECT_TRUE(installation.console->written.endsWith(
        "Error: Due to: '2,100' is not a valid floating point value\n\n*** Flash failed. Error: Flashing Error\n"))
        << installation.console->written.constData();
}

TEST_F(CommandLineDriverTest, OnlyTheFirstFileOptionCounts)
{
    struct Case {
        QStringList arguments;
        const char* file;
        bool eraseOnly;
        QStringList ran;
    };
    const Case cases[] = {
        {{"-m:6600", "-i:127.0.0.1", "-f:" + file("b.bin"), "-e:" + file("a.bin")}, "b.bin", false, {"network"}},
        {{"-m:6600", "-i:127.0.0.1", "-e:" + file("a.bin"), "-f:" + file("b.bin")}, "a.bin", true, {"network"}},
        // Verify-only: the (still empty) verification runs instead of an upload.
        {{"-m:6600", "-i:127.0.0.1", "-v:" + file("a.bin"), "-f:" + file("b.bin")}, "a.bin", false, {}},
    };
    for (const Case& c : cases) {
        auto form = start(c.arguments);
        EXPECT_EQ(form->ui->edFlashFile->text(), file(c.file)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(form->EraseOnly, c.eraseOnly);
        EXPECT_EQ(form->ran, c.ran);
        EXPECT_EQ(form->FileOpenDialog.initialFolder, installation.path("fw/"));
    }
}

TEST_F(CommandLineDriverTest, ModelSwitchesAcceptTheCodeForm)
{
    for (const char* model : {"6700", "C6700"}) {
        auto form = start({QString("-m:") + model, "-f:x.tbq"});
        EXPECT_EQ(form->SelectedModelId(), 13) << model;
    }
    auto display = start({"-m:Qk Display", "-f:x.tbq"});
    EXPECT_EQ(display->SelectedModelId(), 10);
}

TEST_F(CommandLineDriverTest, SwitchesSetTheControlsAsTheUserWould)
{
    installation.serialPorts->ports = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", "COM4"}};
    auto form = start({"-u:tech", "-p:pw_9", "-c:4", "-s:2121", "-i:127.0.0.1", "-f:x.tbq"});
    EXPECT_EQ(form->ui->edtUserName->text(), "tech");
    EXPECT_EQ(form->ui->edtPassword->text(), "pw_9");
    EXPECT_EQ(ComboValue(form->ui->cbCOMPort), "4");
    EXPECT_EQ(form->ui->edtFTPPort->text(), "2121");
    EXPECT_EQ(form->ui->edtIPAddress->text(), "127.0.0.1");
}

TEST_F(CommandLineDriverTest, ToolSwitchesWithTheToolsMissingOnlyLog)
{
    auto form = start({"-m:6600", "-i:127.0.0.1", "-d:map.tbq", "-l:prog.clogic", "-f:" + file("a.bin")});
    EXPECT_EQ(form->JobExitCode(), 0);
    EXPECT_EQ(installation.console->written, QByteArray("Error: Tabulon is not installed\n"
                                                        "Error: Corvane Logic IDE is not installed\n\n"
                                                        "*** Successful flash ***\n"));
    EXPECT_FALSE(form->ui->grpbxTabulon->isChecked());
}

TEST_F(CommandLineDriverTest, ANetworkJobWithoutAWholeAddressRunsNothingAndFails)
{
    struct Case {
        const char* address;
        QByteArray refusal;  // the address switch's own line
    };
    const Case cases[] = {
        {"", ""},
        {"-i:127.0.0.", "Error: Option -i: '127.0.0.' is not a whole IP address\n"},
        {"-i:localhost", "Error: Option -i: 'localhost' is not a whole IP address\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        installation.console->written.clear();
        QStringList arguments{"-m:6600", "-f:" + file("a.bin")};
        if (*c.address)
            arguments.prepend(c.address);
        auto form = start(arguments);
        EXPECT_TRUE(form->ran.isEmpty());
        EXPECT_EQ(form->JobExitCode(), efFlashing);
        EXPECT_EQ(installation.console->written, c.refusal + "Error: Invalid IP Address Please enter a valid address.\n\n"
                                                            "*** Flash failed. Error: Flashing Error\n");
    }
}

// The window would save at its close what its address field shows: an address that is not whole
// is not shown there, and the model's saved one stays.
TEST_F(CommandLineDriverTest, TheWindowKeepsTheSavedAddressInPlaceOfOneThatIsNotWhole)
{
    installation.writeFile("Quillmark.ini", "[Default]\nIPAddress_6600=127.0.0.4\n");
    auto form = start({"-m:6600", "-i:300.1.1.1"});
    ASSERT_FALSE(form->JobExitCode().has_value());
    EXPECT_EQ(form->ui->edtIPAddress->text(), "127.0.0.4");
    EXPECT_EQ(installation.console->written, QByteArray("Error: Option -i: '300.1.1.1' is not a whole IP address\n"));
    ASSERT_TRUE(form->close());
    EXPECT_EQ(IniFile(installation.path("Quillmark.ini")).ReadString("Default", "IPAddress_6600", ""), "127.0.0.4");
}

TEST_F(CommandLineDriverTest, ErrorBoxesGoToTheConsoleInsteadOfWaiting)
{
    auto form = start({"-m:6600", "-f:" + file("missing.bin")});
    EXPECT_TRUE(installation.prompts->errorBoxes.isEmpty());
    EXPECT_TRUE(installation.console->written.startsWith(
        "Error: File Does not exist. Please select an existing file and try again.\n"));
    EXPECT_EQ(form->JobExitCode(), efFlashing);
}

TEST_F(CommandLineDriverTest, WithoutAWindowAStartWithoutAFileOptionEndsWithTheLogOnTheConsole)
{
    TestInstallation bare;  // no instruction documents: the start-up logs that before the driver runs
    MainFormContext context = bare.context({"-n", "-d:map.tbq"});
    context.windowless = true;
    auto form = std::make_unique<RecordingForm>(std::move(context));
    form->FormCreate();
    EXPECT_EQ(form->JobExitCode(), efFlashing);
    const QString written = QString::fromUtf8(bare.console->written);
    EXPECT_TRUE(written.startsWith("Error: Tabulon is not installed\nError: Instructions file not found: " +
                                   bare.path("Documents/")))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith(".rtf\nError: No flash file included\nError: The window cannot be shown without a "
                                 "display; a job option (-f:, -v: or -e:) runs without one\n"))
        << written.toStdString();
    EXPECT_TRUE(form->ran.isEmpty());
}

TEST_F(CommandLineDriverTest, FilesAreMadeAbsoluteAgainstTheCurrentFolder)
{
    struct CurrentFolder {
        explicit CurrentFolder(const QString& folder) { QDir::setCurrent(folder); }
        ~CurrentFolder() { QDir::setCurrent(previous); }
        QString previous = QDir::currentPath();
    };
    const CurrentFolder current(installation.path("fw"));
    const QString folder = QDir::currentPath();  // the same folder as the system names it

    struct Case {
        QString argument;
        const char* file;
    };
    const Case cases[] = {
        {"-f:a.bin", "a.bin"},
        {"-e:./b.bin", "b.bin"},
        {"-v:../fw/a.bin", "a.bin"},
    };
    for (const Case& c : cases) {
        auto form = start({"-m:6600", c.argument});
        const QString expected = folder + "/" + c.file;
        EXPECT_EQ(form->ui->edFlashFile->text(), expected) << c.argument.toStdString();
        EXPECT_EQ(form->FileOpenDialog.initialFolder, folder + "/");
        const IniFile settings(installation.path("Quillmark.ini"));
        EXPECT_EQ(settings.ReadString("Default", "FlashFile_6600", ""), expected);
        EXPECT_EQ(settings.ReadString("Default", "FirmwareDirectory", ""), folder + "/");
    }

    start({"-o:no/such/run.log", "-f:x.tbq"});
    EXPECT_TRUE(installation.console->written.contains(
        "Error: Unable to write the log file " + (folder + "/no/such/run.log").toUtf8()))
        << installation.console->written.constData();
}

// The test installation registers neither tool; the form below stands for one that has both.
TEST_F(CommandLineDriverTest, ToolSwitchesWithTheToolsInstalled)
{
    DeviceSimulator device(SimulatorScenario("secret", {}));
    ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
    device.Stop();  // the device is off: no target, so no tool build succeeds
    const QString port = QString::number(device.Port());
    const QStringList off = {"-m:6600", "-i:127.0.0.1", "-s:" + port};

    struct Case {
        const char* name;
        QStringList arguments;
        QString mapFile;    // empty: the map group stays unchecked
        QString logicFile;  // empty: the logic group stays unchecked
        QString flashFile;  // a name without a folder lies in the work folder
        QStringList ran;
        int exitCode;
        QStringList logged;
    };
    const Case cases[] = {
        {"map source", off + QStringList{"-f:" + file("map.tbq")}, file("map.tbq"), "", "ProtocolMap.bin", {}, efTabulon,
         {"Error: Unable to create Tabulon binary"}},
        {"logic source", off + QStringList{"-f:" + file("prog.Clogic")}, "", file("prog.Clogic"), "LogicController.bin",
         {}, efCLogicIDE, {"Error: Unable to create Corvane Logic binary"}},
        {"both beside an upload",
         {"-m:6600", "-d:" + file("map.TBQ"), "-l:" + file("prog.clogic"), "-f:" + file("a.bin")},
         file("map.TBQ"), file("prog.clogic"), file("a.bin"), {"network"}, 0, {}},
        {"wrong extensions",
         {"-m:6600", "-d:" + file("map.txt"), "-l:" + file("prog.tbq"), "-f:" + file("a.bin")},
         "", "", file("a.bin"), {"network"}, 0,
         {"Error: " + file("map.txt") + " is not a valid Tabulon Database file",
          "Error: " + file("prog.tbq") + " is not a valid Corvane Logic file"}},
        {"a build job ignores later tool switches", off + QStringList{"-f:" + file("map.tbq"), "-l:" + file("prog.clogic")},
         file("map.tbq"), "", "ProtocolMap.bin", {}, efTabulon, {"Error: Unable to create Tabulon binary"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = start({});
        form->ui->grpbxTabulon->setEnabled(true);
        form->ui->grpbxCLogic->setEnabled(true);
        installation.console->written.clear();
        form->Context.commandLine = ParseCommandLine(c.arguments);
        ASSERT_TRUE(form->RunCommandLine());

        EXPECT_EQ(form->ui->grpbxTabulon->isChecked(), !c.mapFile.isEmpty());
        EXPECT_EQ(form->ui->edtDatabaseFile->text(), c.mapFile);
        EXPECT_EQ(form->ui->grpbxCLogic->isChecked(), !c.logicFile.isEmpty());
        EXPECT_EQ(form->ui->edtCLogicFile->text(), c.logicFile);
        const QString flashFile = c.flashFile.contains('/') ? c.flashFile : form->WorkFolder + c.flashFile;
        EXPECT_EQ(form->ui->edFlashFile->text(), flashFile);
        EXPECT_EQ(form->ran, c.ran);
        EXPECT_EQ(form->JobExitCode(), c.exitCode);
        const QString written = QString::fromUtf8(installation.console->written);
        for (const QString& line : c.logged)
            EXPECT_TRUE(written.contains(line + "\n")) << line.toStdString() << " in:\n" << written.toStdString();
        EXPECT_FALSE(written.contains("not installed")) << written.toStdString();
        // A built file goes with the work folder: the model's file and folder are not set to it.
        const IniFile settings(installation.path("Quillmark.ini"));
        EXPECT_FALSE(settings.ReadString("Default", "FlashFile_6600", "").startsWith(form->WorkFolder));
        EXPECT_NE(settings.ReadString("Default", "FirmwareDirectory", ""), form->WorkFolder);
    }
}

} // namespace
