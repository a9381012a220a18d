/*
 * Tests MyFtpProgress, the callback object an FTP transfer reports to, bound to the main window as
 * its RunHost and to an UploadJob. Its abort answers depend only on whether the window's
 * LastResult equals ResultCancelled. ReportPercent and Heartbeat pump window events first, so a
 * queued Cancel press takes effect in the same call, while AbortCheck does not pump. An info pair
 * raises TransferFinished only when it equals the finished pair ignoring case, and the flag is
 * never lowered. Rates, finish texts and percent go to the window's boxes and bar, except in
 * console mode, where the boxes stay as they are and the console gets dots.
 */
#include "network/Pd_ftp_progress.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MyFtpProgressTest : public ::testing::Test {
protected:
    QString box() const { return form->ui->edProgress->text(); }
    QString retryBox() const { return form->ui->edRetryProgress->text(); }
    QStringList logLines() const
    {
        return form->ui->redStatus->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Members initialise in declaration order: installation before the form StartForm builds from
    // it, and job before progress, which keeps references to both the form and the job.
    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
    UploadJob job;
    MyFtpProgress progress{*form, job};
};

TEST_F(MyFtpProgressTest, StartsWithoutTheFinishedPair)
{
    // Host is the form itself seen as RunHost, and Job is the fixture's own job, so changes to
    // either are seen through progress.
    EXPECT_EQ(&progress.Host, static_cast<RunHost*>(form.get()));
    EXPECT_EQ(&progress.Job, &job);
    EXPECT_FALSE(progress.TransferFinished);
}

TEST_F(MyFtpProgressTest, OnlyTheWholeFinishedPairCounts)
{
    const struct {
        const char* name;
        const char* value;
        bool finished;
    } cases[] = {
        {"SendOnSocketFromSource", "Finished, success=1", true},
        {"SENDONSOCKETFROMSOURCE", "FINISHED, SUCCESS=1", true},
        {"sendonsocketfromsource", "finished, success=1", true},
        {"SendOnSocketFromSource", "Finished, success=0", false},
        {"SendOnSocketFromSource ", "Finished, success=1", false},
        {"SendOnSocketFromSource", "Finished, success=1 ", false},
        {"SendOnSocket", "Finished, success=1", false},
        {"ReceiveOnSocket", "Finished, success=1", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        // A fresh object per row, because a raised flag would otherwise carry into the next row.
        MyFtpProgress fresh(*form, job);
        fresh.ReportInfo(c.name, c.value);
        EXPECT_EQ(fresh.TransferFinished, c.finished) << '"' << c.name << "\" / \"" << c.value << '"';
    }
}

TEST_F(MyFtpProgressTest, TheFinishedFlagIsNeverClearedByLaterPairs)
{
    progress.ReportInfo(FinishedInfoName, FinishedInfoValue);
    progress.ReportInfo("SendOnSocketFromSource", "Finished, success=0");
    progress.ReportInfo("Other", "pair");
    EXPECT_TRUE(progress.TransferFinished);
}

TEST_F(MyFtpProgressTest, LogsEveryPairWithExtraDetailsOutsideConsoleMode)
{
    const struct {
        bool extraDetails;
        bool consoleMode;
        bool logged;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const auto& c : cases) {
        form->ClearResultsLog();
        installation.console->written.clear();
        job.showExtraDetails = c.extraDetails;
        // The form's and the job's console mode are set together so both agree.
        form->ConsoleMode = job.consoleMode = c.consoleMode;
        progress.ReportInfo("SendOnSocketFromSource", "Finished, success=1");
        const QStringList expected =
            c.logged ? QStringList{QStringLiteral("     Process: SendOnSocketFromSource :-: Finished, success=1")}
                     : QStringList();
        EXPECT_EQ(logLines(), expected) << c.extraDetails << c.consoleMode;
        EXPECT_TRUE(installation.console->written.isEmpty());
    }
}

TEST_F(MyFtpProgressTest, EveryAbortFormAnswersTrueOnlyWhileCancelled)
{
    // Any result other than ResultCancelled, including 0 and the negative ones, must answer false.
    for (const int lastResult : {ResultCancelled, 0, 1, -98, -100}) {
        form->LastResult = lastResult;
        const bool cancelled = lastResult == ResultCancelled;
        // The flag starts opposite to the expected answer, so the check sees it written; nullptr
        // must be accepted as well.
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
    }
}

TEST_F(MyFtpProgressTest, ACancelPressedDuringThePercentPumpAbortsAtOnce)
{
    form->LastResult = 0;
    // A zero-delay timer queues the Cancel click, which runs only when events are pumped. Here
    // that happens inside ReportPercent, which then sees ResultCancelled and answers true in the
    // same call.
    QTimer::singleShot(0, form.get(), [this] { form->btnCancelClick(); });
    EXPECT_TRUE(progress.ReportPercent(10));
    EXPECT_EQ(form->LastResult, ResultCancelled);
}

// The heartbeat is the window's turn while a transfer waits: it pumps, then answers as AbortCheck,
// which itself never pumps.
TEST_F(MyFtpProgressTest, TheHeartbeatPumpsAndAnswersAsTheAbortCheck)
{
    for (const int lastResult : {ResultCancelled, 0, 1, -98, -100}) {
        form->LastResult = lastResult;
        EXPECT_EQ(progress.Heartbeat(), lastResult == ResultCancelled) << lastResult;
    }

    form->LastResult = 0;
    QTimer::singleShot(0, form.get(), [this] { form->btnCancelClick(); });
    // Without a pump the queued click stays pending and LastResult stays 0.
    EXPECT_FALSE(progress.AbortCheck());
    EXPECT_EQ(form->LastResult, 0) << "AbortCheck handled no event";
    EXPECT_TRUE(progress.Heartbeat()) << "the press of \"&Cancel\" handled in the heartbeat's pump";
    EXPECT_EQ(form->LastResult, ResultCancelled);
}

TEST_F(MyFtpProgressTest, PercentMovesTheBarWithinItsRange)
{
    const struct {
        int percent;
        int bar;
    } cases[] = {{0, 0}, {37, 37}, {100, 100}, {150, 100}, {-5, 0}, {55, 55}};
    for (const auto& c : cases) {
        progress.ReportPercent(c.percent);
        EXPECT_EQ(form->ui->ProgressBar->value(), c.bar) << c.percent;
    }
}

TEST_F(MyFtpProgressTest, RatesShowKilobytesAndKilobytesPerSecond)
{
    const struct {
        qint64 count;
        quint32 bytesPerSecond;
        const char* kilobytes;
        const char* rate;
    } cases[] = {
        {1234567, 250000, "1234 KB", "250"},
        {999, 12500, "0 KB", "12.50"},
        {0, 100000, "0 KB", "100"},
        {5000, 99999, "5 KB", "100.00"},
        {1000, 99990, "1 KB", "99.99"},
        {1999, 0, "1 KB", "0.00"},
        {(qint64(1) << 32) + 5000, 1, "5 KB", "0.00"},        // the low 32 bits
        {qint64(0x80000000) + 1000, 4000000000u, "-2147482 KB", "4000000"},  // read as signed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        progress.ReportSendRate(c.count, c.bytesPerSecond);
        EXPECT_EQ(box(), QString::fromLatin1(c.kilobytes));
        EXPECT_EQ(retryBox(), QString::fromLatin1(c.rate));
        // Cleared so the receive call must write both boxes itself.
        form->ui->edProgress->clear();
        form->ui->edRetryProgress->clear();
        progress.ReportReceiveRate(c.count, c.bytesPerSecond);
        EXPECT_EQ(box(), QString::fromLatin1(c.kilobytes));
        EXPECT_EQ(retryBox(), QString::fromLatin1(c.rate));
    }
}

TEST_F(MyFtpProgressTest, TheEndOfATransferShowsItsDirection)
{
    // Each finish shows its direction in the first box and "Done" in the second.
    progress.UploadFinished();
    EXPECT_EQ(box(), QStringLiteral("Upload"));
    EXPECT_EQ(retryBox(), QStringLiteral("Done"));
    progress.DownloadFinished();
    EXPECT_EQ(box(), QStringLiteral("Download"));
    EXPECT_EQ(retryBox(), QStringLiteral("Done"));
}

TEST_F(MyFtpProgressTest, ConsoleModeLeavesTheBoxesAloneButPrintsDots)
{
    form->ConsoleMode = job.consoleMode = true;
    form->ui->edProgress->setText(QStringLiteral("before"));
    form->ui->edRetryProgress->setText(QStringLiteral("before"));
    progress.ReportSendRate(5000, 5000);
    progress.ReportReceiveRate(5000, 5000);
    progress.UploadFinished();
    progress.DownloadFinished();
    EXPECT_EQ(box(), QStringLiteral("before"));
    EXPECT_EQ(retryBox(), QStringLiteral("before"));

    // The bar still moves in console mode, and the three reports write exactly two dots and one
    // line end to the console.
    progress.ReportPercent(30);
    progress.ReportPercent(60);
    progress.ReportPercent(100);
    EXPECT_EQ(form->ui->ProgressBar->value(), 100);
    EXPECT_EQ(installation.console->written, QByteArray("..\n"));
}

} // namespace
