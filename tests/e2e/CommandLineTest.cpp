#include "support/window/QuillmarkProcess.h"
#include "support/window/TestInstallation.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    IniFile settings() const { return IniFile(installation.path("Quillmark.ini")); }

    TestInstallation installation;
};

TEST_F(CommandLineTest, AToolJobWithTheToolMissingEndsWithItsFlag)
{
    struct Case {
        QStringList arguments;
        QByteArray output;
        int exitCode;
    };
    const Case cases[] = {
        {{"-f:map.tbq"}, "Error: Tabulon is not installed\n\n*** Flash failed. Error: Tabulon Error\n", 4},
        {{"-f:prog.CLOGIC"}, "Error: Corvane Logic IDE is not installed\n\n*** Flash failed. Error: CLogicIDE Error\n", 8},
        // An upper-case option letter and a too-short argument are ignored.
        {{"-M:6700", "/x", "-f:MAP.TBQ"}, "Error: Tabulon is not installed\n\n*** Flash failed. Error: Tabulon Error\n", 4},
    };
    for (const Case& c : cases) {
        const ProcessResult result = RunQuillmark(installation, c.arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.standardOutput, c.output) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
    EXPECT_EQ(settings().ReadInteger("Default", "CorvaneType", -1), -1);  // the job stores no start-up model
}

TEST_F(CommandLineTest, TheLogFileCapturesFromTheSwitchOnWithCrLf)
{
    const ProcessResult result = RunQuillmark(installation, {"-m:9999", "-o:run.log", "-f:map.tbq"});
    EXPECT_EQ(result.exitCode, efFlashing | efTabulon);
    EXPECT_EQ(result.standardOutput, "Error: Unknown model 9999\nError: Tabulon is not installed\n\n"
                                     "*** Flash failed. Error: Flashing Error and Tabulon Error\n");
    // The unknown model was logged before the o switch was met.
    EXPECT_EQ(installation.readFile("run.log"),
              "Error: Tabulon is not installed\r\n\r\n*** Flash failed. Error: Flashing Error and Tabulon Error\r\n");

    installation.writeFile("run.log", "an older log that is replaced");
    RunQuillmark(installation, {"-o:run.log", "-f:x.tbq"});
    EXPECT_TRUE(installation.readFile("run.log").startsWith("Error: Tabulon is not installed\r\n"));
}

TEST_F(CommandLineTest, ALogFileThatCannotBeWrittenIsReported)
{
    const ProcessResult result = RunQuillmark(installation, {"-o:" + installation.path("no/such/folder/run.log"), "-f:x.tbq"});
    EXPECT_EQ(result.exitCode, efTabulon);
    EXPECT_TRUE(result.standardOutput.contains("Error: Unable to write the log file " +
                                               installation.path("no/such/folder/run.log").toUtf8()))
        << result.standardOutput.constData();
}

TEST_F(CommandLineTest, AMissingFileFailsTheJob)
{
    const ProcessResult result = RunQuillmark(installation, {"-m:6600", "-f:" + installation.path("absent.bin")});
    EXPECT_EQ(result.standardOutput, "Error: File Does not exist. Please select an existing file and try again.\n\n"
                                     "*** Flash failed. Error: Flashing Error\n");
    EXPECT_EQ(result.exitCode, efFlashing);
}

TEST_F(CommandLineTest, AnUnknownModelRunsNoJob)
{
    installation.writeFile("fw.bin", "image");
    for (const char* model : {"c6600", "9999", "C"}) {
        const ProcessResult result = RunQuillmark(installation, {QString("-m:") + model, "-f:" + installation.path("fw.bin")});
        EXPECT_EQ(result.standardOutput, "Error: Unknown model " + QByteArray(model) +
                                             "\n\n*** Flash failed. Error: Flashing Error\n");
        EXPECT_EQ(result.exitCode, efFlashing);
    }
}

TEST_F(CommandLineTest, ABadSwitchValueIsReportedAndTheSummaryStillFollows)
{
    const ProcessResult result = RunQuillmark(installation, {"-c:abc", "-o:run.log", "-f:x.tbq"});
    EXPECT_EQ(result.standardOutput, "Error: Option -c: 'abc' is not a valid integer value\n"
                                     "Error: Tabulon is not installed\n\n"
                                     "*** Flash failed. Error: Flashing Error and Tabulon Error\n");
    EXPECT_EQ(result.exitCode, efFlashing | efTabulon);
    EXPECT_TRUE(installation.readFile("run.log").endsWith("Flashing Error and Tabulon Error\r\n"));
}

TEST_F(CommandLineTest, TheAddressSwitchSavesUnderTheModelCurrentWhenItIsMet)
{
    RunQuillmark(installation, {"-m:6700", "-i:127.0.0.5", "-s:2121", "-f:x.tbq"});
    EXPECT_EQ(settings().ReadString("Default", "IPAddress_6700", ""), "127.0.0.5");
    EXPECT_EQ(settings().ReadString("Default", "FTPPort_6700", ""), "2121");

    RunQuillmark(installation, {"-i:127.0.0.9", "-m:C6800", "-f:x.tbq"});
    EXPECT_EQ(settings().ReadString("Default", "IPAddress_6600", ""), "127.0.0.9");
    EXPECT_EQ(settings().ReadString("Default", "IPAddress_6800", "unset"), "0.0.0.0");
}

// Without a display that can be reached, a start that would open the window says why it does not
// and ends; a display that is set but absent counts as none instead of aborting the start.
TEST_F(CommandLineTest, AStartWithoutAJobAndWithoutAReachableDisplayEndsWithTheLogOnTheConsole)
{
    ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X99")) << "display :99 is expected to be absent";
    const QByteArray noWindow =
        "Error: No flash file included\n"
        "Error: The window cannot be shown without a display; a job option (-f:, -v: or -e:) runs without one\n";
    struct Case {
        QStringList arguments;
        QByteArray display;  // DISPLAY, when set
        QByteArray output;
    };
    const Case cases[] = {
        {{}, "", noWindow},  // no arguments at all: the same lines, no platform abort
        {{"-m:6600", "-p:x"}, "", noWindow},
        {{"-F:fw.bin"}, "", noWindow},  // a mistyped file switch
        {{"-m:6700", "-d:map.tbq"}, "", "Error: Tabulon is not installed\n" + noWindow},
        {{}, ":99", noWindow},
        {{"-m:6600"}, ":99", noWindow},
    };
    for (const Case& c : cases) {
        QProcessEnvironment variables;
        if (!c.display.isEmpty())
            variables.insert("DISPLAY", c.display);
        const ProcessResult result = RunQuillmark(installation, c.arguments, {}, 20000, variables);
        const std::string trace = c.arguments.join(' ').toStdString() + " DISPLAY=" + c.display.toStdString();
        EXPECT_TRUE(result.finished) << trace;
        EXPECT_EQ(result.standardOutput, c.output) << trace << ": " << result.standardError.constData();
        EXPECT_EQ(result.exitCode, efFlashing) << trace;
    }
}

TEST_F(CommandLineTest, AJobNeedsNoDisplayEvenWhenOneIsSetButUnreachable)
{
    ASSERT_FALSE(QFile::exists("/tmp/.X11-unix/X99")) << "display :99 is expected to be absent";
    struct Case {
        const char* variable;
        const char* value;
    };
    const Case cases[] = {
        {"DISPLAY", ":99"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment variables;
        variables.insert("DISPLAY", ":99");
        variables.insert(c.variable, c.value);
        const ProcessResult result = RunQuillmark(installation, {"-m:6600", "-e:" + installation.path("absent.bin")},
                                                  {}, 20000, variables);
        EXPECT_EQ(result.standardOutput,
                  QByteArray("Error: File Does not exist. Please select an existing file and try again.\n\n"
                             "*** Flash failed. Error: Flashing Error\n"))
            << c.variable << "=" << c.value << ": " << result.standardError.constData();
        EXPECT_EQ(result.exitCode, efFlashing);
    }
}

TEST_F(CommandLineTest, AJobWithAnUnknownModelWritesNoSettings)
{
    installation.writeFile("fw.bin", "image");
    const QString image = installation.path("fw.bin");
    const QList<QStringList> cases = {
        {"-m:c6600", "-f:" + image},
        {"-i:127.0.0.7", "-s:2121", "-m:9999", "-e:" + image},
        {"-m:6700", "-f:" + image, "-m:C"},
    };
    for (const QStringList& arguments : cases) {
        const QByteArray before = installation.readFile("Quillmark.ini");
        const ProcessResult result = RunQuillmark(installation, arguments);
        EXPECT_EQ(result.exitCode, efFlashing) << arguments.join(' ').toStdString();
        EXPECT_EQ(installation.readFile("Quillmark.ini"), before) << arguments.join(' ').toStdString();
    }
}

} // namespace
