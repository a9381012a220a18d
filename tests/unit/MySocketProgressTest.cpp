/*
 * Tests MySocketProgress, the callback object for direct socket transfers, bound like the FTP one
 * to the main window and an UploadJob. Abort answers again depend only on whether LastResult
 * equals ResultCancelled, and the finished pair is matched ignoring case but otherwise exactly.
 * Unlike the FTP object, its finish and rate reports leave the window's boxes untouched. Info
 * pairs are logged only with extra details on and console mode off.
 */
#include "direct/Pd_socket_progress.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <gtest/gtest.h>

namespace {

class MySocketProgressTest : public ::testing::Test {
protected:
    QStringList logLines() const
    {
        return form->ui->redStatus->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
    UploadJob job;
    MySocketProgress progress{*form, job};
};

TEST_F(MySocketProgressTest, EveryAbortFormAnswersTrueOnlyWhileCancelled)
{
    for (const int lastResult : {ResultCancelled, 0, -1}) {
        form->LastResult = lastResult;
        const bool cancelled = lastResult == ResultCancelled;
        bool flag = !cancelled;
        EXPECT_EQ(progress.AbortCheck(), cancelled) << lastResult;
        EXPECT_EQ(progress.AbortCheck(&flag), cancelled) << lastResult;
        EXPECT_EQ(flag, cancelled) << lastResult;
        EXPECT_EQ(progress.AbortCheck(nullptr), cancelled) << lastResult;
        flag = !cancelled;
        EXPECT_EQ(progress.ReportPercent(40), cancelled) << lastResult;
        EXPECT_EQ(progress.ReportPercent(41, &flag), cancelled) << lastResult;
        EXPECT_EQ(flag, cancelled) << lastResult;
        EXPECT_EQ(progress.ReportPercent(42, nullptr), cancelled) << lastResult;
        // The bar moves to the reported percent even when the answer is to abort.
        EXPECT_EQ(form->ui->ProgressBar->value(), 42) << lastResult;
    }
}

TEST_F(MySocketProgressTest, OnlyTheWholeFinishedPairCounts)
{
    const struct {
        const char* name;
        const char* value;
        bool finished;
    } cases[] = {
        {"SendOnSocketFromSource", "Finished, success=1", true},
        {"SENDONSOCKETFROMSOURCE", "finished, SUCCESS=1", true},
        {"SendOnSocketFromSource", "Finished, success=0", false},
        {"SendOnSocketFromSource", "Finished, success=1 ", false},
        {"SendOnSocketFromSource ", "Finished, success=1", false},
        {"ReceiveOnSocket", "Finished, success=1", false},
    };
    for (const auto& c : cases) {
        // A new object per row, so an earlier row's raised flag cannot carry over.
        MySocketProgress fresh(*form, job);
        fresh.ReportInfo(c.name, c.value);
        EXPECT_EQ(fresh.TransferFinished, c.finished) << '"' << c.name << "\" / \"" << c.value << '"';
    }
}

TEST_F(MySocketProgressTest, LogsPairsWithExtraDetailsOutsideConsoleModeAndLeavesTheBoxesAlone)
{
    // The boxes are preset so the test can see that percent, finish and rate reports leave them as
    // they were.
    form->ui->edProgress->setText(QStringLiteral("before"));
    form->ui->edRetryProgress->setText(QStringLiteral("retry"));
    const struct {
        bool extraDetails;
        bool consoleMode;
        bool logged;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const auto& c : cases) {
        form->ClearResultsLog();
        installation.console->written.clear();
        job.showExtraDetails = c.extraDetails;
        form->ConsoleMode = job.consoleMode = c.consoleMode;
        // A pair that is not the finished one is still logged under the same rule.
        progress.ReportInfo("SendOnSocketFromSource", "Finished, success=0");
        progress.ReportPercent(50);
        progress.UploadFinished();
        progress.ReportSendRate(5000, 5000);
        const QStringList expected =
            c.logged ? QStringList{QStringLiteral("     Process: SendOnSocketFromSource :-: Finished, success=0")}
                     : QStringList();
        EXPECT_EQ(logLines(), expected) << c.extraDetails << c.consoleMode;
        EXPECT_EQ(form->ui->edProgress->text(), QStringLiteral("before"));
        EXPECT_EQ(form->ui->edRetryProgress->text(), QStringLiteral("retry"));
    }
    // The last row left the form in console mode; this returns it to window mode before the
    // fixture tears down.
    form->ConsoleMode = false;
}

} // namespace
