/*
 * Drives the main form's results log through its public members and checks what reaches the memo,
 * the console stub, the captured log-file lines, the sound stub and the logging client's dated
 * file. Each fixture test starts a form over a fresh TestInstallation. Cases that share one form
 * reset the switches they depend on (ConsoleMode, KeepLogFile, ShowExtraDetails, ErrorFlags) and
 * the stubs' records before acting. The two standalone tests start their own form: one checks that
 * leading empty lines count as lines, the other clicks Begin to get a real error line and checks
 * that it wraps.
 */
#include "app/ComboValues.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QDate>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// Each test gets its own installation and a form started over it in SetUp. A test that needs other
// settings writes Quillmark.ini and starts a replacement form, which this unique_ptr then owns.
class ResultsLogTest : public ::testing::Test {
protected:
    void SetUp() override { form = StartForm(installation); }
    // QString::split keeps empty parts, so an empty memo gives a one-element list holding an empty
    // string, not an empty list.
    QStringList memoLines() const { return form->ui->redStatus->toPlainText().split('\n'); }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ResultsLogTest, ReportErrorLinesFlagsCaptionAndSound)
{
    // detail is ReportError's second argument, extraDetails sets ShowExtraDetails, and lines is
    // the whole expected memo after the call.
    struct Case {
        const char* detail;
        bool extraDetails;
        QStringList lines;
    };
    const QString denied1 = "*** ERROR: Insufficient Access Level";
    const QString denied2 = "           - Login as a different user or remove configuration lock";
    // Only the exact detail "550 Access is denied" adds the two access-level lines; a trailing
    // period or a lower-case "access" does not. With extra details on, the detail follows as its
    // own ERROR line, so an empty detail still yields "*** ERROR: " with nothing after it.
    const Case cases[] = {
        {"550 Access is denied", false, {"*** ERROR: Unable to upload X", denied1, denied2}},
        {"550 Access is denied", true, {"*** ERROR: Unable to upload X", denied1, denied2, "*** ERROR: 550 Access is denied"}},
        {"550 Access is denied.", false, {"*** ERROR: Unable to upload X"}},
        {"550 access is denied", false, {"*** ERROR: Unable to upload X"}},
        {"550 Access is denied.", true, {"*** ERROR: Unable to upload X", "*** ERROR: 550 Access is denied."}},
        {"", true, {"*** ERROR: Unable to upload X", "*** ERROR: "}},
    };
    for (const Case& c : cases) {
        // Memo, flags and sound record are cleared per case, so each check sees only this one
        // ReportError call.
        form->ClearResultsLog();
        form->ErrorFlags = 0;
        form->ShowExtraDetails = c.extraDetails;
        installation.sound->played.clear();
        form->ReportError("Unable to upload X", c.detail);
        EXPECT_EQ(memoLines(), c.lines) << c.detail;
        // Starting from zero, every case sets ErrorFlags to exactly efCommunication, whether or
        // not access was denied.
        EXPECT_EQ(form->ErrorFlags, efCommunication);
        EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - ERROR! ");
        EXPECT_EQ(installation.sound->played, QStringList{"SystemHand"});
    }
}

TEST_F(ResultsLogTest, CaptionsByCodeAndOutOfRangeCodesChangeNothing)
{
    // The array index is the caption code, so codes 0 to 7 map to these eight titles in order.
    const char* captions[] = {" Results Log ",
                              " Upload Status - Processing: please wait ",
                              " Upload Status - Done ",
                              " Upload Status - Done / Verification - FAILED! ",
                              " Upload Status - Verified ",
                              " Verification - FAILED! ",
                              " Upload Status - Cancelled ",
                              " Upload Status - ERROR! "};
    for (int code = 0; code < 8; ++code) {
        form->SetResultsCaption(code);
        EXPECT_EQ(form->ui->gbxResults->title(), captions[code]);
    }
    // Codes outside 0..7 leave the last caption (code 7) in place instead of clearing or replacing
    // it.
    form->SetResultsCaption(8);
    form->SetResultsCaption(-1);
    EXPECT_EQ(form->ui->gbxResults->title(), captions[7]);
}

TEST_F(ResultsLogTest, ResultSounds)
{
    // true plays SystemExclamation and false plays SystemHand, recorded in call order.
    form->PlayResultSound(true);
    form->PlayResultSound(false);
    EXPECT_EQ(installation.sound->played, (QStringList{"SystemExclamation", "SystemHand"}));
}

TEST_F(ResultsLogTest, ConsoleModeWritesLinesAndCapturesThemWithoutLineFeeds)
{
    form->ClearResultsLog();  // start-up may have logged (a missing instructions document)
    // In console mode a line goes to the console with a trailing newline and never to the memo.
    form->ConsoleMode = true;
    form->AddLog("0123456789");
    EXPECT_EQ(installation.console->written, QByteArray("0123456789\n"));
    EXPECT_TRUE(form->ui->redStatus->toPlainText().isEmpty());

    // With KeepLogFile on, each line is also captured in LogFileLines without its line feed; an
    // empty line is kept as an empty string and still writes a bare newline to the console.
    form->KeepLogFile = true;
    form->AddLog("captured");
    form->AddLog("");
    EXPECT_EQ(form->LogFileLines, (QStringList{"captured", ""}));
    EXPECT_EQ(installation.console->written, QByteArray("0123456789\ncaptured\n\n"));

    // Non-ASCII text reaches the console encoded as UTF-8.
    form->AddLog("Grüße");
    EXPECT_TRUE(installation.console->written.endsWith(QString("Grüße\n").toUtf8()));
}

// A reply, greeting or listing of a device reaches the terminal of a command-line job and the
// memo: none of its control characters may act there (title, colours, an overwritten line).
TEST_F(ResultsLogTest, DeviceTextIsLoggedWithControlCharactersEscaped)
{
    struct Case {
        QString text;
        QString logged;
    };
    // ESC, BEL, the one-character CSI (0x9B) and backspace are written as a backslash, x and two
    // lower-case hex digits, while tab stays as it is. Both CR LF and a lone CR become a single
    // line break.
    const Case cases[] = {
        {"220 ready\x1b]0;owned\x07", "220 ready\\x1b]0;owned\\x07"},
        {"550 No\x1b[2J\x1b[31m", "550 No\\x1b[2J\\x1b[31m"},
        {"Greeting: 220 ok\r\nFeatures: 211-x\r999 fine", "Greeting: 220 ok\nFeatures: 211-x\n999 fine"},
        {QString("x") + QChar(0x9B) + "1m\b\tend", "x\\x9b1m\\x08\tend"},
    };
    for (const Case& c : cases) {
        form->ConsoleMode = true;
        form->KeepLogFile = true;
        form->LogFileLines.clear();
        installation.console->written.clear();
        form->AddLog(c.text);
        EXPECT_EQ(QString::fromUtf8(installation.console->written), c.logged + "\n") << c.text.toStdString();
        EXPECT_EQ(form->LogFileLines, QStringList{c.logged});

        // The same text passed as a ReportError detail reaches the memo escaped in the same way.
        form->ConsoleMode = false;
        form->ShowExtraDetails = true;
        form->ClearResultsLog();
        form->ReportError("Unable to upload X", c.text);
        EXPECT_EQ(form->ui->redStatus->toPlainText(), "*** ERROR: Unable to upload X\n*** ERROR: " + c.logged);
    }
}

TEST_F(ResultsLogTest, ConsoleProgressDots)
{
    // Trace: 0 writes nothing, 10 writes a dot, the repeated 10 writes nothing, 50 writes a second
    // dot, and 100 ends the row with a newline. Then 0 writes nothing, 150 is clamped to 100 and
    // ends a row again, and -5 is clamped to 0, which leaves Progress() at 0.
    form->ConsoleMode = true;
    for (int percent : {0, 10, 10, 50, 100, 100, 0, 150, -5})
        form->SetProgress(percent);
    // 0 writes nothing; repeated values are no change; out-of-range values are clamped.
    EXPECT_EQ(installation.console->written, QByteArray("..\n\n"));
    EXPECT_EQ(form->Progress(), 0);

    installation.console->written.clear();
    form->ConsoleMode = false;
    // Outside console mode, progress writes nothing to the console.
    form->SetProgress(40);
    EXPECT_TRUE(installation.console->written.isEmpty());
}

TEST_F(ResultsLogTest, ARowOfDotsEndsBeforeTheNextLine)
{
    struct Case {
        const char* name;
        QVariantList steps;  // an int moves the bar, a string is logged
        QByteArray written;
    };
    // An open row of dots is closed by a newline before the next text. An empty line only closes
    // the row, and a row already closed at 100 is not closed a second time.
    const Case cases[] = {
        {"a line after dots starts a line of its own", {10, 20, "next"}, "..\nnext\n"},
        {"an empty line after dots only ends their row", {10, ""}, ".\n"},
        {"a row that reached 100 is ended already", {10, 100, "next"}, ".\nnext\n"},
        {"an empty line after an ended row stays a blank line", {10, 100, ""}, ".\n\n"},
        {"lines without dots", {"a", "", "b"}, "a\n\nb\n"},
    };
    form->ConsoleMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting progress to 0 writes nothing, so every case starts with no open row and an
        // empty record.
        form->SetProgress(0);
        installation.console->written.clear();
        for (const QVariant& step : c.steps) {
            // A QVariant built from an int literal has type Int; the string literals are stored as
            // text and go to AddLog.
            if (step.typeId() == QMetaType::Int)
                form->SetProgress(step.toInt());
            else
                form->AddLog(step.toString());
        }
        EXPECT_EQ(installation.console->written, c.written);
    }
}

TEST_F(ResultsLogTest, WindowModeAppendsToTheMemoAndTheLoggingClient)
{
    // LogResults=1 under [Debug] turns the logging client on, with its base path under Logs.
    installation.writeFile("Quillmark.ini", "[Debug]\nLogResults=1\n");
    form = StartForm(installation);
    ASSERT_TRUE(form->LoggingClient.Enabled());
    EXPECT_EQ(form->LoggingClient.baseFilePath(), installation.path("Logs/Quillmark.csl"));
    form->AddLog("first line");
    form->AddLog("second line");
    // Only the last two memo lines are compared, because start-up may already have logged.
    EXPECT_EQ(memoLines().mid(memoLines().size() - 2), (QStringList{"first line", "second line"}));
    // The file actually written inserts today's ISO date after an underscore in the base name.
    const QString logFile = "Logs/Quillmark_" + QDate::currentDate().toString(Qt::ISODate) + ".csl";
    const QByteArray logged = installation.readFile(logFile);
    EXPECT_TRUE(logged.contains("first line\n")) << logged.constData();
    EXPECT_TRUE(logged.contains("second line\n"));
}

TEST_F(ResultsLogTest, LiveViewerWinsOverTheLogFile)
{
    // With both keys set, the live-viewer destination is chosen over the file.
    installation.writeFile("Quillmark.ini", "[Debug]\nLogResults=1\nCodeSiteViewer=1\n");
    form = StartForm(installation);
    EXPECT_EQ(form->LoggingClient.destinationKind(), LogClient::Destination::LiveViewer);
}

TEST_F(ResultsLogTest, TheMemoKeepsItsLastLineInView)
{
    // Sizing and showing the form gives the memo a real viewport; 300 lines overflow it, so the
    // scroll bar gets a nonzero range.
    form->resize(800, 700);
    form->show();
    for (int i = 0; i < 300; ++i)
        form->AddLog(QString("line %1").arg(i));
    const QScrollBar* bar = form->ui->redStatus->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ResultsLogTest, BusyAndIdleStates)
{
    // Busy disables everything that starts or changes a run, leaves Cancel and Help/About usable,
    // and sets the processing caption.
    form->SetBusy(true);
    EXPECT_FALSE(form->ui->btnVerify->isEnabled());
    EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(form->ui->btnBegin->text(), "WAIT");
    EXPECT_TRUE(form->ui->btnCancel->isEnabled());
    EXPECT_FALSE(form->ui->pnlMainTop->isEnabled());
    EXPECT_FALSE(form->ui->cbCorvaneType->isEnabled());
    EXPECT_FALSE(form->ui->edFlashFile->isEnabled());
    EXPECT_FALSE(form->ui->pnlSecurity->isEnabled());
    // The address box is not disabled itself; it is greyed only because its panel is, which is why
    // isEnabledTo reports false.
    EXPECT_TRUE(form->ui->edtIPAddress->testAttribute(Qt::WA_ForceDisabled) == false);
    EXPECT_FALSE(form->ui->edtIPAddress->isEnabledTo(form.get()));  // greyed by its disabled panel
    EXPECT_FALSE(form->ui->dxbrbtnAvailableModels->isEnabled());
    EXPECT_FALSE(form->ui->dxbrbtnAdvancedCommunicationSettings1->isEnabled());
    EXPECT_TRUE(form->ui->dxbrbtnHelpAboutItem->isEnabled());
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Processing: please wait ");

    // The caption is set before leaving busy, to show that SetBusy(false) restores the controls
    // but keeps the caption.
    form->SetResultsCaption(rcDone);
    form->SetBusy(false);
    EXPECT_TRUE(form->ui->btnVerify->isEnabled());
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(form->ui->btnBegin->text(), "&Begin");
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    EXPECT_TRUE(form->ui->pnlMainTop->isEnabled());
    EXPECT_TRUE(form->ui->edtIPAddress->isEnabledTo(form.get()));
    EXPECT_TRUE(form->ui->dxbrbtnAvailableModels->isEnabled());
    EXPECT_EQ(form->ui->gbxResults->title(), " Upload Status - Done ");  // the verdict stays
}

TEST_F(ResultsLogTest, HintsShowInTheStatusLine)
{
    // The hint becomes the status bar's current message, and the exit button's status tip holds
    // the same text.
    form->ShowHint("Exit application");
    EXPECT_EQ(form->ui->StatusLine->currentMessage(), "Exit application");
    EXPECT_EQ(form->ui->dxbrbtnExit1->statusTip(), "Exit application");
}

} // namespace

namespace {

// Leading empty lines are kept as lines of their own. After a clear, the next entry starts the
// memo without a blank line before it.
TEST(ResultsMemoTest, AnEmptyFirstLineIsALine)
{
    TestInstallation installation;
    auto form = StartForm(installation);
    form->ClearResultsLog();
    form->AddLog("");
    form->AddLog("");
    form->AddLog("text");
    EXPECT_EQ(form->ui->redStatus->toPlainText(), "\n\ntext");
    form->ClearResultsLog();
    form->AddLog("again");
    EXPECT_EQ(form->ui->redStatus->toPlainText(), "again");
}

} // namespace

namespace {

// A long error line (here the missing adapter library's, with its path) wraps within the log
// instead of running off its right edge.
TEST(ResultsLogWrapTest, ALongLineWrapsWithinTheLog)
{
    // Two firmware files are written and model 1 is chosen, so the click goes past the file check
    // and ends in an error line long enough to wrap.
    TestInstallation installation;
    installation.installDocuments();
    installation.writeFile("fw/C5600_EFM_1_2.HEX", ":00000001FF\n");
    installation.writeFile("fw/C5600_EFM_2_2.HEX", ":00000001FF\n");
    auto form = StartForm(installation);
    form->show();
    SetComboValue(form->ui->cbCorvaneType, "1");
    form->cbCorvaneTypeChange();  // as a choice in the box does
    QTest::keyClicks(form->ui->edFlashFile, installation.path("fw/C5600_EFM_1_2.HEX"));
    QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);

    QPlainTextEdit* log = form->ui->redStatus;
    // Finds the block with the most characters; on a tie the earlier block wins because the
    // comparison is strict.
    const QTextBlock longest = [&] {
        QTextBlock widest = log->document()->firstBlock();
        for (QTextBlock block = widest; block.isValid(); block = block.next()) {
            if (block.text().size() > widest.text().size())
                widest = block;
        }
        return widest;
    }();
    ASSERT_TRUE(longest.text().contains("library")) << log->toPlainText().toStdString();
    // Guard: the line must be wider than the viewport in the memo's font, or a single-line layout
    // would pass the checks below trivially.
    ASSERT_GT(log->fontMetrics().horizontalAdvance(longest.text()), log->viewport()->width()) << "the line is long";
    EXPECT_GT(longest.layout()->lineCount(), 1);
    // Each wrapped line has to fit the viewport, and the memo has no horizontal scroll range at
    // all.
    for (int i = 0; i < longest.layout()->lineCount(); ++i)
        EXPECT_LE(longest.layout()->lineAt(i).naturalTextWidth(), log->viewport()->width()) << "line " << i;
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    form->hide();
}

} // namespace
