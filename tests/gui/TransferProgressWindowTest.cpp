// The window's side of the transfer callbacks: its cancel state, its event pump, the bar and the
// boxes beside it.

#include "direct/Pd_socket_progress.h"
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

    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
    UploadJob job;
    MyFtpProgress progress{*form, job};
};

// Only the result a press of "&Cancel" leaves counts as cancelled, for both transfers.
TEST_F(MyFtpProgressTest, EveryAbortFormAnswersTrueOnlyWhileCancelled)
{
    MySocketProgress socketProgress{*form, job};
    for (const int lastResult : {ResultCancelled, 0, 1, -1, -98, -100}) {
        form->LastResult = lastResult;
        const bool cancelled = lastResult == ResultCancelled;
        for (TransferProgress* transfer : {static_cast<TransferProgress*>(&progress), static_cast<TransferProgress*>(&socketProgress)}) {
            EXPECT_EQ(transfer->AbortCheck(), cancelled) << lastResult;
            EXPECT_EQ(transfer->ReportPercent(42), cancelled) << lastResult;
            EXPECT_EQ(form->ui->ProgressBar->value(), 42) << lastResult;
        }
    }
}

TEST_F(MyFtpProgressTest, ACancelPressedDuringThePercentPumpAbortsAtOnce)
{
    form->LastResult = 0;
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

TEST_F(MyFtpProgressTest, RatesAndEndsFillTheBoxesBesideTheBar)
{
    progress.ReportSendRate(1234567, 250000);
    EXPECT_EQ(box(), QStringLiteral("1234 KB"));
    EXPECT_EQ(retryBox(), QStringLiteral("250"));
    progress.UploadFinished();
    EXPECT_EQ(box(), QStringLiteral("Upload"));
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

    progress.ReportPercent(30);
    progress.ReportPercent(60);
    progress.ReportPercent(100);
    EXPECT_EQ(form->ui->ProgressBar->value(), 100);
    EXPECT_EQ(installation.console->written, QByteArray("..\n"));
}

} // namespace
