#include "app/ComboValues.h"
#include "support/RecordingForm.h"
#include "support/TestInstallation.h"
#include "ui_FrmMain.h"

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
    auto form = start({"-m:6600", "-f:" + file("a.bin")});
    EXPECT_EQ(form->ran, QStringList{"network"});
    EXPECT_EQ(form->JobExitCode(), 0);
    EXPECT_TRUE(installation.console->written.endsWith("\n*** Successful flash ***\n"));
}

TEST_F(CommandLineDriverTest, JobFlagsBecomeTheExitCodeAndTheSummary)
{
    auto failing = std::make_unique<RecordingForm>(installation.context({"-m:6600", "-f:" + file("a.bin")}));
    failing->body = [&] { failing->AddErrorFlag(efFlashing | efCommunication); };
    failing->FormCreate();
    EXPECT_EQ(failing->JobExitCode(), 18);
    EXPECT_TRUE(installation.console->written.endsWith(
        "\n*** Flash failed. Error: Flashing Error and Communication Error\n"));
}

TEST_F(CommandLineDriverTest, AJobWhoseWorkflowThrowsFails)
{
    auto failing = std::make_unique<RecordingForm>(installation.context({"-m:6600", "-f:" + file("a.bin")}));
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
        {{"-m:6600", "-f:" + file("b.bin"), "-e:" + file("a.bin")}, "b.bin", false, {"network"}},
        {{"-m:6600", "-e:" + file("a.bin"), "-f:" + file("b.bin")}, "a.bin", true, {"network"}},
        // Verify-only: the (still empty) verification runs instead of an upload.
        {{"-m:6600", "-v:" + file("a.bin"), "-f:" + file("b.bin")}, "a.bin", false, {}},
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
    auto form = start({"-m:6600", "-d:map.tbq", "-l:prog.clogic", "-f:" + file("a.bin")});
    EXPECT_EQ(form->JobExitCode(), 0);
    EXPECT_EQ(installation.console->written, QByteArray("Error: Tabulon is not installed\n"
                                                        "Error: Corvane Logic IDE is not installed\n\n"
                                                        "*** Successful flash ***\n"));
    EXPECT_FALSE(form->ui->grpbxTabulon->isChecked());
}

TEST_F(CommandLineDriverTest, ErrorBoxesGoToTheConsoleInsteadOfWaiting)
{
    auto form = start({"-m:6600", "-f:" + file("missing.bin")});
    EXPECT_TRUE(installation.prompts->errorBoxes.isEmpty());
    EXPECT_TRUE(installation.console->written.startsWith(
        "Error: File Does not exist. Please select an existing file and try again.\n"));
    EXPECT_EQ(form->JobExitCode(), efFlashing);
}

} // namespace
