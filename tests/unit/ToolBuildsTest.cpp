// The protocol-map and logic builds with a recording host and the stand-in tool: the look-up of the
// tools' commands, the settings files' bytes, and what each way a tool's run can end yields and logs.

#include "run/RunHost.h"
#include "run/Target.h"
#include "network/ToolBuilds.h"
#include "run/UploadJob.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"
#include "support/ToolStandIn.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <functional>

namespace {

using ::testing::ElementsAreArray;

// Selects which of the two builds a fixture helper works on: the protocol map (UpgradeProtocolMap,
// .tbq source) or the logic file (UpgradeCLogicFile, .clogic source).
enum class Tool { Map, Logic };

// One recording host, job and target are shared across a test. SetUp registers the tools and fills
// in a G1 device with both groups checked. Each test then writes its source files with
// WriteToolSource before it builds.
class ToolBuildsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the tools in the host's install folder, so every build here runs them unless
        // registerCommand overwrites the registration.
        RegisterStandInTools(host.installFolder.path());
        target.ModelName = QStringLiteral("C6600-G1");
        // The code id 1A is read as hexadecimal: the settings files are expected to carry it as
        // 26.
        target.ModelCodeID = QStringLiteral("1A");
        target.FirmwareVersion = QStringLiteral("2.100");
        job.upgradeMap = true;
        // Only paths are set here. The files do not exist until a test writes them, and a missing
        // source makes a build do nothing.
        job.mapSource = sources.filePath(QStringLiteral("map.tbq"));
        job.upgradeLogic = true;
        job.logicSource = sources.filePath(QStringLiteral("prog.clogic"));
    }

    QString source(Tool tool) const { return tool == Tool::Map ? job.mapSource : job.logicSource; }
    QString output(Tool tool) const
    {
        // Both output names are in the host's work folder, where the builds are expected to write
        // the tools' results.
        return host.workFolder.filePath(tool == Tool::Map ? QStringLiteral("ProtocolMap.bin")
                                                          : QStringLiteral("LogicController.bin"));
    }
    bool build(Tool tool, float version)
    {
        // version is the image's firmware version. A version of 0 makes the builds take the
        // target's FirmwareVersion instead, as the settings-file test shows.
        return tool == Tool::Map ? UpgradeProtocolMap(host, job, target, version)
                                 : UpgradeCLogicFile(host, job, target, version);
    }
    // Registers the open command for both tools in place of the stand-in's.
    void registerCommand(const QString& command)
    {
        // Truncating replaces the whole Installation.ini, so afterwards both file types point to
        // the one command.
        QFile ini(host.installFolder.filePath(QStringLiteral("Installation.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray line = command.toUtf8();
        ini.write("[FileTypes]\r\nTBQ.File=" + line + "\r\nCLOGIC.File=" + line + "\r\n");
    }
    void setVerbose()
    {
        // Overwrites the host's settings file. The logic build is expected to read this switch
        // from the file at the time it runs.
        QFile file(host.settings.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Debug]\r\nVerboseCLogicIDE=1\r\n");
    }
    // Cancels the run `delayMs` after the tool has recorded its start.
    void cancelOnceStarted(Tool tool, int delayMs, QElapsedTimer& sinceCancel)
    {
        // Parented to timerOwner so the timer is deleted with the fixture. It fires only while
        // build serves events.
        auto* poll = new QTimer(&timerOwner);
        QObject::connect(poll, &QTimer::timeout, [this, tool, delayMs, poll, &sinceCancel] {
            // ToolInvocations stays empty until the tool has recorded its start, so the cancel can
            // never come before the process exists.
            if (ToolInvocations(source(tool)).isEmpty())
                return;
            // Stopping first keeps a later tick from scheduling a second cancel.
            poll->stop();
            QTimer::singleShot(delayMs, &timerOwner, [this, &sinceCancel] {
                host.cancelled = true;
                // Started at the moment of cancelling, so the test measures how long build takes
                // to return after the cancel.
                sinceCancel.start();
            });
        });
        poll->start(20);
    }

    // Declared before timerOwner and so destroyed after it: the timers whose lambdas use host are
    // deleted first.
    RecordingHost host;
    QTemporaryDir sources;
    UploadJob job;
    Target target;
    QObject timerOwner;  // the timers a test starts end with it
};

TEST(ToolLookUp, RegisteredOpenCommandLosesItsPlaceholder)
{
    struct Case {
        const char* value;
        bool found;
        const char* path;
    };
    const Case cases[] = {
        {"\"/opt/maptool/bin/maptool\" \"%1\"", true, "\"/opt/maptool/bin/maptool\""},
        {"\t \"/opt/ide\" -b  \"%1\"\r\n", true, "\"/opt/ide\" -b  \""},  // the last five go first
        {"maptool12345", true, "maptool"},                                  // no placeholder: still five
        {"/a/b/c", false, "/a/b/c"},                                        // six characters
        {"", false, "earlier"},                                             // nothing registered
        // Characters are counted, never bytes, and none is cut in two.
        {"/x/ab\u00e41234", true, "/x/ab"},
        {"/x/ab\U0001F600 \"%1\"", true, "/x/ab\U0001F600"},
        {"/x/ab\U0001F6001234", true, "/x/ab"},
        {"\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", false, "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"},  // six characters
        {"\U0001F600\U0001F600\U0001F600\U0001F600", false,
         "\U0001F600\U0001F600\U0001F600\U0001F600"},
    };
    // path starts as "earlier" so each case shows whether LocateTool wrote it. With an empty value
    // it stays, and otherwise it is set even when the result is false.
    for (const Case& c : cases) {
        QByteArray path = "earlier";
        // "maptool12345" loses "12345". In the CR LF case, %1, the quote and the CR LF are cut,
        // and then the leading tab and space are trimmed. A value of six characters or fewer, such
        // as "/a/b/c", gives false and is copied whole.
        EXPECT_EQ(LocateTool(QString::fromUtf8(c.value), path), c.found) << c.value;
        EXPECT_EQ(path, QByteArray(c.path)) << c.value;
    }
}

TEST_F(ToolBuildsTest, SettingsFilesHoldTheirLinesAsBytesWithADotInTheVersion)
{
    const QLocale before;
    // German formatting would print 2,152. Both Qt's default locale and the C library's LC_NUMERIC
    // are switched, so a comma from either would show in the settings.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    WriteToolSource(job.mapSource, "");
    WriteToolSource(job.logicSource, "");
    ASSERT_TRUE(build(Tool::Map, 2.152f));
    ASSERT_TRUE(build(Tool::Logic, 2.152f));
    // FFFFFFFF read as hexadecimal is expected to appear as -1, a signed 32-bit value.
    target.ModelCodeID = QStringLiteral("FFFFFFFF");
    ASSERT_TRUE(build(Tool::Map, 0));
    ASSERT_TRUE(build(Tool::Logic, 0));
    // Both locales are restored before the checks below.
    QLocale::setDefault(before);
    std::setlocale(LC_NUMERIC, "C");

    const QByteArray folder = QFile::encodeName(host.RunWorkFolder());
    const QByteArray map = QFile::encodeName(job.mapSource);
    const QByteArray logic = QFile::encodeName(job.logicSource);
    const auto mapFile = [&](const QByteArray& firmware, const QByteArray& id) {
        // The map file has no blanks around '=' and the logic file has them, and every line ends
        // in CR LF. The output name follows the work folder directly, so that folder is expected
        // to end in a separator. The model name loses its hyphen: C6600-G1 becomes C6600G1.
        return "[Tabulon]\r\nFirmware=" + firmware + "\r\nDeviceModelID=" + id +
               "\r\nDeviceModelName=C6600G1\r\nInputFile=" + map + "\r\nOutputFile=" + folder +
               "ProtocolMap.bin\r\nMaxFileSize=256\r\nIncludeManual=1\r\nIncludeCustomNames=0\r\nForceCheck=1\r\n";
    };
    const auto logicFile = [&](const QByteArray& firmware, const QByteArray& id) {
        return "[CLOGIC]\r\nAction = BUILD\r\nInputFile = " + logic + "\r\nOutputFile = " + folder +
               "LogicController.bin\r\nDeviceModel = " + id + "\r\nFirmware = " + firmware +
               "\r\nIgnoreInputTargetChecks = True\r\n";
    };
    // Runs are recorded per source file, so two builds of each tool give two entries, in order.
    const QList<ToolInvocation> mapRuns = ToolInvocations(job.mapSource);
    const QList<ToolInvocation> logicRuns = ToolInvocations(job.logicSource);
    ASSERT_EQ(mapRuns.size(), 2);
    ASSERT_EQ(logicRuns.size(), 2);
    EXPECT_EQ(mapRuns[0].settings, mapFile("2.152", "26"));
    EXPECT_EQ(mapRuns[1].settings, mapFile("2.100", "-1"));
    EXPECT_EQ(logicRuns[0].settings, logicFile("2.152", "26"));
    EXPECT_EQ(logicRuns[1].settings, logicFile("2.100", "-1"));
    // The settings path is the only argument, unquoted.
    EXPECT_EQ(mapRuns[0].argv.mid(1), QStringList{host.RunWorkFolder() + QStringLiteral("Quillmark_PMAP.ini")});
    EXPECT_EQ(logicRuns[0].argv.mid(1), QStringList{host.RunWorkFolder() + QStringLiteral("Quillmark_CLBIN.ini")});
    // The version 0 builds log the compile-and-upload lines in place of the upgrade lines, with
    // the same success lines.
    EXPECT_EQ(host.log, QStringList({"Upgrading Protocol Map to firmware 2.152", "Protocol Map Upgraded",
                                     "Upgrading Corvane Logic file to firmware 2.152", "Corvane Logic file Upgraded",
                                     "Compiling Protocol Map  and uploading binary to Corvane", "Protocol Map Upgraded",
                                     "Compiling Corvane Logic file and uploading binary to Corvane",
                                     "Corvane Logic file Upgraded"}));
}

TEST_F(ToolBuildsTest, OutcomesOfTheToolsRuns)
{
    struct Case {
        Tool tool;
        QByteArray directives;
        bool result;
        QStringList lines;  // after the first line
    };
    const QString mapFailed = QStringLiteral("Error: Tabulon failed to upgrade Protocol Map file");
    const QString logicFailed = QStringLiteral("Error: Corvane Logic IDE failed to upgrade Corvane Logic file");
    const Case cases[] = {
        {Tool::Map, "", true, {"Protocol Map Upgraded"}},
        {Tool::Map, "no-output", false, {mapFailed}},
        {Tool::Map, "exit=3", false, {"Error: Tabulon failed with error code: 3", mapFailed}},
        {Tool::Map, "exit=239\nno-output", false, {"Error: Tabulon failed with error code: -17", mapFailed}},
        {Tool::Map, "crash", false, {"Error: Tabulon failed with error code: 1", mapFailed}},
        {Tool::Map, "empty-output", false, {mapFailed}},
        {Tool::Logic, "", true, {"Corvane Logic file Upgraded"}},
        {Tool::Logic, "no-output", false, {logicFailed}},
        {Tool::Logic, "exit=250", false, {"*** CLogicIDE failed. Error: Input file not found", logicFailed}},
        {Tool::Logic, "crash", false, {"*** CLogicIDE failed. Error: Unknown state: 1", logicFailed}},
        {Tool::Logic, "empty-output", false, {logicFailed}},
    };
    for (const Case& c : cases) {
        host.log.clear();
        WriteToolSource(source(c.tool), c.directives);
        // A stale output is written first, so a build succeeds only if the tool replaced it. The
        // no-output and empty-output runs exit 0 and still fail.
        QFile stale(output(c.tool));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        // Exit statuses read as signed bytes. 239 shows as -17. A logic exit of 250 is -6 and maps
        // to the sixth message, Input file not found. A crash shows as code 1.
        EXPECT_EQ(build(c.tool, 2.152f), c.result) << c.directives.constData();
        ASSERT_FALSE(host.log.isEmpty());
        // Only lines after the first are compared, since the first is the upgrade line and the
        // same for every case of a tool.
        EXPECT_EQ(host.log.mid(1), c.lines) << c.directives.constData();
        if (c.result) {
            QFile built(output(c.tool));
            ASSERT_TRUE(built.open(QIODevice::ReadOnly));
            // The tool writes BUILT and its directives, so the content shows that this run
            // produced the file.
            EXPECT_EQ(built.readAll(), "BUILT\n" + c.directives);
        }
    }
}

TEST_F(ToolBuildsTest, AToolThatCannotStartFailsAtOnce)
{
    QFile ini(host.installFolder.filePath(QStringLiteral("Installation.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both commands name programs that do not exist, so no process can start.
    ini.write("[FileTypes]\r\nTBQ.File=\"/nonexistent/maptool\" \"%1\"\r\nCLOGIC.File=\"/nonexistent/ide\" \"%1\"\r\n");
    ini.close();
    WriteToolSource(job.mapSource, "");
    WriteToolSource(job.logicSource, "");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(build(Tool::Map, 2.152f));
    EXPECT_FALSE(build(Tool::Logic, 2.152f));
    // Both failed starts return within five seconds. The log has no error-code line because no
    // exit status exists.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(host.log, QStringList({"Upgrading Protocol Map to firmware 2.152",
                                     "Error: Tabulon failed to upgrade Protocol Map file",
                                     "Upgrading Corvane Logic file to firmware 2.152",
                                     "Error: Corvane Logic IDE failed to upgrade Corvane Logic file"}));
}

TEST_F(ToolBuildsTest, NothingIsBuiltOrLoggedWithoutACheckedGroupAndAnExistingSource)
{
    WriteToolSource(job.mapSource, "");
    WriteToolSource(job.logicSource, "");
    struct Case {
        bool checked;
        QString source;
    };
    // Each case lacks one condition: the group is unchecked, there is no path, the path does not
    // exist, or the path names a folder.
    const Case cases[] = {
        {false, job.mapSource},
        {true, QString()},
        {true, sources.filePath(QStringLiteral("missing.tbq"))},
        {true, sources.filePath(QStringLiteral("folder.tbq"))},
    };
    // The folder is made after the paths are built; only its existence at build time matters.
    ASSERT_TRUE(QDir(sources.path()).mkdir(QStringLiteral("folder.tbq")));
    for (const Case& c : cases) {
        job.upgradeMap = job.upgradeLogic = c.checked;
        job.mapSource = job.logicSource = c.source;
        EXPECT_FALSE(build(Tool::Map, 2.152f));
        EXPECT_FALSE(build(Tool::Logic, 2.152f));
    }
    // Not a single line is logged: these builds end before the upgrade line.
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join('\n').toStdString();
}

TEST_F(ToolBuildsTest, APathWithALineBreakIsRefusedBeforeAnythingIsWritten)
{
    // A line break in the path would end the InputFile line early, and the first name would add
    // its own ForceCheck=0 line to the settings.
    const QString names[] = {QStringLiteral("map\nForceCheck=0.tbq"), QStringLiteral("map\r.tbq")};
    for (const QString& name : names) {
        host.log.clear();
        job.mapSource = sources.filePath(name);
        WriteToolSource(job.mapSource, "");
        EXPECT_FALSE(build(Tool::Map, 2.152f));
        EXPECT_EQ(host.log, QStringList({"Upgrading Protocol Map to firmware 2.152",
                                         "Error: Unable to create Tabulon settings file"}));
        // No settings file is left behind, and the tool never started.
        EXPECT_FALSE(QFile::exists(host.workFolder.filePath(QStringLiteral("Quillmark_PMAP.ini"))));
        EXPECT_TRUE(ToolInvocations(job.mapSource).isEmpty());
    }
}

TEST_F(ToolBuildsTest, LogicExitCodesReadAsSignedBytes)
{
    const char* const texts[] = {
        "CONTENT UNDER DEVELOPMENT - Opening an CLOGIC file into the IDE editor is not yet supported",
        "Unrecognized file extension",
        "Config file parse failed",
        "Config file not found",
        "Corvane target not supported by IDE",
        "Input file not found",
        "Script target not supported by IDE",
        "Corvane target does not match script file Target",
        "Could not load LogicScriptSyntaxLanguage for target",
        "Syntax errors must be corrected before compiling",
        "Could not load ICLogicCompiler from target",
        "Compiler failed",
        "Could not load ICLogicCompiler from target",
        "Script parsing failed: parsedata == null",
        "Unhandled Action argument",
        "Unknown command line argument(s)",
        "Unexpected program exit",
    };
    struct Case {
        int status;
        QString text;
    };
    std::vector<Case> cases;
    // Status 256 - n is the signed byte -n, mapped to the nth message: 255 gives the first and 239
    // the seventeenth.
    for (int n = 1; n <= 17; ++n)
        cases.push_back({256 - n, QString::fromLatin1(texts[n - 1])});
    cases.push_back({1, QStringLiteral("Unknown state: 1")});
    cases.push_back({42, QStringLiteral("Unknown state: 42")});
    // 238 is -18, one past the table, so it falls back to the unknown-state text with the signed
    // value.
    cases.push_back({238, QStringLiteral("Unknown state: -18")});
    for (const Case& c : cases) {
        host.log.clear();
        WriteToolSource(job.logicSource, "exit=" + QByteArray::number(c.status));
        EXPECT_FALSE(build(Tool::Logic, 2.152f));
        // Three lines: the upgrade line, the message, and the general failure line.
        ASSERT_EQ(host.log.size(), 3);
        EXPECT_EQ(host.log[1], QStringLiteral("*** CLogicIDE failed. Error: ") + c.text) << c.status;
    }
    // Status 0 has its own text, which no failing build reaches.
    EXPECT_EQ(CLogicIDEResultText(0), QStringLiteral("Build succeeded"));
}

TEST_F(ToolBuildsTest, LogicVersionGateComesFirst)
{
    WriteToolSource(job.logicSource, "");
    struct Case {
        float version;
        bool checked;
        bool result;
        QString firstLine;
    };
    const Case cases[] = {
        {2.151f, false, false, QStringLiteral("Error: Corvane Logic not supported with this firmware")},
        {2.151f, true, false, QStringLiteral("Error: Corvane Logic not supported with this firmware")},
        {2.152f, true, true, QStringLiteral("Upgrading Corvane Logic file to firmware 2.152")},
        {0.0f, true, true, QStringLiteral("Compiling Corvane Logic file and uploading binary to Corvane")},
    };
    // The target's firmware is below the gate, yet version 0 still builds: only the version passed
    // in is checked against the gate.
    target.FirmwareVersion = QStringLiteral("1.000");
    for (const Case& c : cases) {
        host.log.clear();
        job.upgradeLogic = c.checked;
        // The gate comes before the checked flag. 2.151 is refused with an error even when the
        // group is unchecked, a state in which a build otherwise logs nothing.
        EXPECT_EQ(build(Tool::Logic, c.version), c.result) << c.version;
        ASSERT_FALSE(host.log.isEmpty());
        EXPECT_EQ(host.log.first(), c.firstLine);
        // A refused build logs only the gate error; a successful one logs its start line and its
        // success line.
        EXPECT_EQ(host.log.size(), c.result ? 2 : 1);
    }
}

TEST_F(ToolBuildsTest, VerboseLogicRunLogsTheToolsOutputLineByLine)
{
    // The switch is set in the file after the program read its settings.
    ASSERT_FALSE(host.settings.ReadBool(QStringLiteral("Debug"), QStringLiteral("VerboseCLogicIDE"), false));
    setVerbose();
    host.SetProgress(37);
    // The bar is set to 37 and its record cleared, so only the build's own changes are checked.
    host.progressChanges.clear();
    // stderr is not logged, and a CR LF line is logged without its ending. The last line has no
    // line feed and is still logged when the tool exits after 0.3 s.
    WriteToolSource(job.logicSource,
                    "stdout=first line\nstderr=not for the log\nstdout-crlf=second line\nsleep=0.3\n"
                    "stdout-tail=last without end");
    EXPECT_TRUE(build(Tool::Logic, 2.152f));
    EXPECT_EQ(host.log, QStringList({"Upgrading Corvane Logic file to firmware 2.152", "first line", "second line",
                                     "last without end", "Corvane Logic file Upgraded"}));
    // No steps of the bar while the verbose run goes on.
    EXPECT_EQ(host.progressChanges, QList<int>({0, 100, 37}));
}

TEST_F(ToolBuildsTest, VerboseLogicRunServesEventsAndEndsOnCancel)
{
    setVerbose();
    WriteToolSource(job.logicSource, "stdout=started\nsleep=30\nstdout=never");
    QElapsedTimer sinceCancel;
    // The tool prints one line and then sleeps 30 s. The cancel, 200 ms after the tool starts,
    // must end the run long before that.
    cancelOnceStarted(Tool::Logic, 200, sinceCancel);
    EXPECT_FALSE(build(Tool::Logic, 2.152f));
    EXPECT_LT(sinceCancel.elapsed(), 10000);
    // The line after the sleep never appears, and the cancelled run reads as exit status 1.
    EXPECT_EQ(host.log, QStringList({"Upgrading Corvane Logic file to firmware 2.152", "started",
                                     "*** CLogicIDE failed. Error: Unknown state: 1",
                                     "Error: Corvane Logic IDE failed to upgrade Corvane Logic file"}));
    const QList<ToolInvocation> runs = ToolInvocations(job.logicSource);
    ASSERT_EQ(runs.size(), 1);
    // The tool's process must be gone once build returns.
    EXPECT_TRUE(ProcessEnded(runs[0].pid));
}

TEST_F(ToolBuildsTest, VerboseLogicRunLogsALineLongerThan64KiBInPieces)
{
    setVerbose();
    // Exactly 64 KiB of one-byte characters, which is expected to fit one log line whole.
    const QByteArray fullPiece(64 * 1024, 'y');
    // 80001 bytes: the first cut falls inside a two-byte character.
    const QString longLine = QStringLiteral("x") + QString(40000, QChar(0xE4));
    WriteToolSource(job.logicSource, "stdout=" + fullPiece + "\nstdout-tail=" + longLine.toUtf8());
    EXPECT_TRUE(build(Tool::Logic, 2.152f));
    ASSERT_EQ(host.log.size(), 5) << host.log.size();
    EXPECT_EQ(host.log[1], QString::fromLatin1(fullPiece));
    // Joined, the two pieces give back the line unchanged, so no character was lost or split.
    EXPECT_EQ(host.log[2] + host.log[3], longLine);
    EXPECT_LE(host.log[2].toUtf8().size(), 64 * 1024);
    EXPECT_EQ(host.log[4], QStringLiteral("Corvane Logic file Upgraded"));
}

TEST_F(ToolBuildsTest, TheBarMovesOneStepPerTenWakeUps)
{
    const QString release = sources.filePath(QStringLiteral("release"));
    // The tool runs until the release file exists, so the ticks decide how long the build lasts.
    WriteToolSource(job.mapSource, "wait-for=" + QFile::encodeName(release));
    host.SetProgress(37);
    host.progressChanges.clear();
    // 35 wake-ups, one after another; the last lets the tool end.
    int ticks = 0;
    // Each tick rearms itself 5 ms later until the 35th, which creates the release file. The ticks
    // fire only while build serves events.
    std::function<void()> tick = [&] {
        if (++ticks < 35) {
            QTimer::singleShot(5, &timerOwner, tick);
            return;
        }
        QFile file(release);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    QTimer::singleShot(0, &timerOwner, tick);
    EXPECT_TRUE(build(Tool::Map, 2.152f));
    EXPECT_EQ(ticks, 35);
    // 35 wake-ups give three steps, at the 10th, 20th and 30th. Then 100 comes at the end and 37
    // is restored.
    EXPECT_EQ(host.progressChanges, QList<int>({0, 1, 2, 3, 100, 37}));
}

TEST_F(ToolBuildsTest, TheToolReadsNothingAndOnlyTheVerboseRunsOutputIsRead)
{
    const QString null = QStringLiteral("/dev/null");
    WriteToolSource(job.mapSource, "stderr=complaint");
    WriteToolSource(job.logicSource, "stderr=complaint");
    ASSERT_TRUE(build(Tool::Map, 2.152f));
    ASSERT_TRUE(build(Tool::Logic, 2.152f));
    setVerbose();
    // The third build is the only verbose one.
    ASSERT_TRUE(build(Tool::Logic, 2.152f));
    const QList<ToolInvocation> mapRuns = ToolInvocations(job.mapSource);
    const QList<ToolInvocation> logicRuns = ToolInvocations(job.logicSource);
    ASSERT_EQ(mapRuns.size(), 1);
    ASSERT_EQ(logicRuns.size(), 2);
    // Outside a verbose run all three standard streams are /dev/null. The verbose run reads stdout
    // through a pipe while stdin and stderr stay /dev/null.
    EXPECT_EQ(mapRuns[0].streams, QStringList({null, null, null}));
    EXPECT_EQ(logicRuns[0].streams, QStringList({null, null, null}));
    ASSERT_EQ(logicRuns[1].streams.size(), 3);
    EXPECT_EQ(logicRuns[1].streams[0], null);
    EXPECT_TRUE(logicRuns[1].streams[1].startsWith(QStringLiteral("pipe:"))) << logicRuns[1].streams[1].toStdString();
    EXPECT_EQ(logicRuns[1].streams[2], null);
}

TEST_F(ToolBuildsTest, AToolThatIgnoresTerminationIsKilledAfterTwoSeconds)
{
    // The tool ignores termination and sleeps 60 s, so only a kill ends it.
    WriteToolSource(job.mapSource, "ignore-term\nsleep=60");
    QElapsedTimer sinceCancel;
    cancelOnceStarted(Tool::Map, 200, sinceCancel);
    EXPECT_FALSE(build(Tool::Map, 2.152f));
    // Killed when the two seconds are up, not at some later clean-up.
    const qint64 waited = sinceCancel.elapsed();
    // At least the two seconds of grace after the cancel, and far short of the 60 s sleep.
    EXPECT_GE(waited, 2000);
    EXPECT_LT(waited, 6000);
    const QList<ToolInvocation> runs = ToolInvocations(job.mapSource);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(ProcessEnded(runs[0].pid));
    EXPECT_EQ(host.log.mid(1), QStringList({"Error: Tabulon failed with error code: 1",
                                            "Error: Tabulon failed to upgrade Protocol Map file"}));
}

TEST_F(ToolBuildsTest, CancelEndsTheChildrenOfAToolsWrapper)
{
    // The registered program is a shell script that starts the tool as its child and waits for it.
    QTemporaryDir tools;
    const QString wrapper = tools.filePath(QStringLiteral("wrapper"));
    WriteScript(wrapper, StandInWrapperScript());
    // QString::arg with two arguments fills %1 and %2 in one pass, so the inserted %1 stays
    // literal. The command reads "<wrapper>" "%1".
    registerCommand(QStringLiteral("\"%1\" \"%2\"").arg(wrapper, QStringLiteral("%1")));
    for (Tool tool : {Tool::Map, Tool::Logic}) {
        // The map runs only non-verbose. Once set, verbose stays on in the settings file, so the
        // order map, logic, verbose logic matters.
        for (bool verbose : {false, true}) {
            if (tool == Tool::Map && verbose)
                continue;
            SCOPED_TRACE(tool == Tool::Map ? "map" : verbose ? "verbose logic" : "logic");
            if (verbose)
                setVerbose();
            // Removing the invocation record keeps each iteration at exactly one recorded run.
            QFile::remove(source(tool) + QStringLiteral(".invocations"));
            host.cancelled = false;
            WriteToolSource(source(tool), "sleep=30");
            QElapsedTimer sinceCancel;
            cancelOnceStarted(tool, 200, sinceCancel);
            EXPECT_FALSE(build(tool, 2.152f));
            const QList<ToolInvocation> runs = ToolInvocations(source(tool));
            ASSERT_EQ(runs.size(), 1);
            // The recorded run is the tool's, started as the wrapper's child, so this checks that
            // the cancel reached the child and not only the wrapper.
            EXPECT_TRUE(ProcessEnded(runs[0].pid)) << runs[0].pid;
            // A cancelled run leaves no output file.
            EXPECT_FALSE(QFile::exists(output(tool)));
        }
    }
}

TEST_F(ToolBuildsTest, AnUnquotedCommandRunsTheFileItNamesAsAWhole)
{
    // "<folder>/map tools/tool": the file "<folder>/map" must never run.
    struct Case {
        const char* name;
        bool executable;
        bool built;
    };
    const Case cases[] = {
        {"the tool", true, true},
        {"a tool that is not executable", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tools;
        ASSERT_TRUE(QDir(tools.path()).mkdir(QStringLiteral("map tools")));
        const QString decoyRan = tools.filePath(QStringLiteral("decoy ran"));
        // If the command were split at the blank, this script would run and create the decoy-ran
        // file.
        WriteScript(tools.filePath(QStringLiteral("map")), "touch '" + QFile::encodeName(decoyRan) + "'\n");
        const QString tool = tools.filePath(QStringLiteral("map tools/tool"));
        WriteScript(tool, StandInWrapperScript());
        if (!c.executable) {
            // Without the execute bit the build fails, and it still must not fall back to running
            // the decoy.
            ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // The command is unquoted, so the path with its blank has to be taken whole.
        registerCommand(tool + QStringLiteral(" \"%1\""));
        QFile::remove(job.mapSource + QStringLiteral(".invocations"));
        WriteToolSource(job.mapSource, "");
        EXPECT_EQ(build(Tool::Map, 2.152f), c.built);
        EXPECT_FALSE(QFile::exists(decoyRan));
        EXPECT_EQ(ToolInvocations(job.mapSource).size(), c.built ? 1 : 0);
    }
}

TEST_F(ToolBuildsTest, DeviceTextWithAControlCharacterIsRefused)
{
    struct Case {
        const char* name;
        Tool tool;
        float version;
        QString modelName;
        QString firmware;
        bool refused;
    };
    const Case cases[] = {
        {"tab in the model name", Tool::Map, 2.152f, QStringLiteral("C6600\tG1"), QStringLiteral("2.100"), true},
        {"NUL in the model name", Tool::Map, 2.152f, QStringLiteral("C6600") + QChar(0) + "G1", QStringLiteral("2.100"),
         true},
        {"escape in the device's firmware", Tool::Map, 0, QStringLiteral("C6600-G1"), QStringLiteral("2.1\x1b[0m"),
         true},
        {"line break in the device's firmware", Tool::Logic, 0, QStringLiteral("C6600-G1"),
         QStringLiteral("2.160\nAction = ERASE"), true},
        {"DEL in the device's firmware", Tool::Logic, 0, QStringLiteral("C6600-G1"), QStringLiteral("2.16\x7f"), true},
        // What is not written cannot do harm.
        {"the logic file has no model name", Tool::Logic, 2.152f, QStringLiteral("C6600\tG1"), QStringLiteral("2.100"),
         false},
        {"a version of the image stands for the device's", Tool::Map, 2.152f, QStringLiteral("C6600-G1"),
         QStringLiteral("2.1\x1b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        QFile::remove(source(c.tool) + QStringLiteral(".invocations"));
        target.ModelName = c.modelName;
        target.FirmwareVersion = c.firmware;
        WriteToolSource(source(c.tool), "");
        // A refused build never starts the tool. The last two cases pass because the logic file
        // writes no model name and a nonzero version replaces the device's firmware.
        EXPECT_EQ(build(c.tool, c.version), !c.refused);
        EXPECT_EQ(ToolInvocations(source(c.tool)).size(), c.refused ? 0 : 1);
        if (c.refused) {
            ASSERT_EQ(host.log.size(), 2);
            // The second log line, after the upgrade line, names the settings file that could not
            // be written.
            EXPECT_EQ(host.log[1], c.tool == Tool::Map ? QStringLiteral("Error: Unable to create Tabulon settings file")
                                                       : QStringLiteral("Error: Unable to create Corvane Logic settings file"));
        }
    }
}

TEST_F(ToolBuildsTest, CancelEndsAHiddenRunAndRestoresTheBar)
{
    struct Case {
        Tool tool;
        QString codeLine;
    };
    const Case cases[] = {
        {Tool::Map, QStringLiteral("Error: Tabulon failed with error code: 1")},
        {Tool::Logic, QStringLiteral("*** CLogicIDE failed. Error: Unknown state: 1")},
    };
    for (const Case& c : cases) {
        host.log.clear();
        host.cancelled = false;
        host.SetProgress(37);
        host.progressChanges.clear();
        WriteToolSource(source(c.tool), "sleep=60");
        // However slowly the tool starts, it has recorded its run when "&Cancel" is pressed.
        QElapsedTimer sinceCancel;
        // The cancel comes 100 ms after the tool recorded its start, so it hits a running process.
        cancelOnceStarted(c.tool, 100, sinceCancel);
        EXPECT_FALSE(build(c.tool, 2.152f));
        EXPECT_LT(sinceCancel.elapsed(), 10000);
        ASSERT_EQ(host.log.size(), 3);
        EXPECT_EQ(host.log[1], c.codeLine);
        const QList<ToolInvocation> runs = ToolInvocations(source(c.tool));
        ASSERT_EQ(runs.size(), 1);
        // kill with signal 0 only tests for the process: -1 with ESRCH means it no longer exists.
        EXPECT_EQ(::kill(static_cast<pid_t>(runs[0].pid), 0), -1);
        EXPECT_EQ(errno, ESRCH);
        ASSERT_GE(host.progressChanges.size(), 3);
        EXPECT_EQ(host.progressChanges.first(), 0);
        // The bar starts at 0 for the run and ends with 100 and then the earlier 37, whatever
        // steps came between.
        EXPECT_EQ(host.progressChanges.mid(host.progressChanges.size() - 2), QList<int>({100, 37}));
    }
}

TEST_F(ToolBuildsTest, ConsoleRunWritesADotPerWakeUpAndLeavesTheBar)
{
    // In console mode, progress goes to host.console and the bar is left alone.
    job.consoleMode = true;
    host.SetProgress(37);
    host.progressValues.clear();
    WriteToolSource(job.mapSource, "sleep=0.5");
    QTimer ticks;
    // The timer has no handler. It only wakes the event loop, about ten times during the 0.5 s
    // run.
    ticks.start(50);
    EXPECT_TRUE(build(Tool::Map, 2.152f));
    EXPECT_TRUE(host.progressValues.empty());
    // At least three dots, then one line feed ending the run's line.
    EXPECT_THAT(host.console.toStdString(), ::testing::MatchesRegex("\\.\\.\\.+\n"));
}

} // namespace
