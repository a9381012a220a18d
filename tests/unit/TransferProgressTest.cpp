#include "direct/Pd_socket_progress.h"
#include "network/Pd_ftp_progress.h"
#include "run/RunOutcome.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// The callbacks of both transfers share their base: what they do alike is checked for each.
template <typename Progress>
class TransferProgressTest : public ::testing::Test {
protected:
    RecordingHost host;
    UploadJob job;
    Progress progress{host, job};
};

struct ProgressClassName {
    template <typename Progress>
    static std::string GetName(int)
    {
        return std::is_same_v<Progress, MyFtpProgress> ? "MyFtpProgress" : "MySocketProgress";
    }
};
using ProgressClasses = ::testing::Types<MyFtpProgress, MySocketProgress>;
TYPED_TEST_SUITE(TransferProgressTest, ProgressClasses, ProgressClassName);

TYPED_TEST(TransferProgressTest, StartsWithoutTheFinishedPair)
{
    EXPECT_EQ(&this->progress.Host, static_cast<RunHost*>(&this->host));
    EXPECT_EQ(&this->progress.Job, &this->job);
    EXPECT_FALSE(this->progress.TransferFinished);
}

TYPED_TEST(TransferProgressTest, OnlyTheWholeFinishedPairCounts)
{
    const struct {
        const char* name;
        const char* value;
        bool finished;
    } cases[] = {
        {"SendOnSocketFromSource", "Finished, success=1", true},
        {"SENDONSOCKETFROMSOURCE", "FINISHED, SUCCESS=1", true},
        {"SENDONSOCKETFROMSOURCE", "finished, SUCCESS=1", true},
        {"sendonsocketfromsource", "finished, success=1", true},
        {"SendOnSocketFromSource", "Finished, success=0", false},
        {"SendOnSocketFromSource ", "Finished, success=1", false},
        {"SendOnSocketFromSource", "Finished, success=1 ", false},
        {"SendOnSocket", "Finished, success=1", false},
        {"ReceiveOnSocket", "Finished, success=1", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        TypeParam fresh(this->host, this->job);
        fresh.ReportInfo(c.name, c.value);
        EXPECT_EQ(fresh.TransferFinished, c.finished) << '"' << c.name << "\" / \"" << c.value << '"';
    }
}

TYPED_TEST(TransferProgressTest, TheFinishedFlagIsNeverClearedByLaterPairs)
{
    this->progress.ReportInfo(FinishedInfoName, FinishedInfoValue);
    this->progress.ReportInfo("SendOnSocketFromSource", "Finished, success=0");
    this->progress.ReportInfo("Other", "pair");
    EXPECT_TRUE(this->progress.TransferFinished);
}

TYPED_TEST(TransferProgressTest, LogsEveryPairWithExtraDetailsOutsideConsoleMode)
{
    const struct {
        bool extraDetails;
        bool consoleMode;
        bool logged;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const char* value : {"Finished, success=1", "Finished, success=0"}) {
        for (const auto& c : cases) {
            this->host.log.clear();
            this->job.showExtraDetails = c.extraDetails;
            this->job.consoleMode = c.consoleMode;
            this->progress.ReportInfo("SendOnSocketFromSource", value);
            const QStringList expected =
                c.logged ? QStringList{QStringLiteral("     Process: SendOnSocketFromSource :-: ") + QLatin1String(value)}
                         : QStringList();
            EXPECT_EQ(this->host.log, expected) << value << c.extraDetails << c.consoleMode;
            EXPECT_TRUE(this->host.console.isEmpty());
        }
    }
}

TYPED_TEST(TransferProgressTest, EveryAbortFormAnswersTrueOnlyWhileCancelled)
{
    for (const bool cancelled : {true, false}) {
        this->host.cancelled = cancelled;
        auto& progress = this->progress;
        bool flag = !cancelled;
        EXPECT_EQ(progress.AbortCheck(), cancelled) << cancelled;
        EXPECT_EQ(progress.AbortCheck(&flag), cancelled) << cancelled;
        EXPECT_EQ(flag, cancelled) << cancelled;
        EXPECT_EQ(progress.AbortCheck(nullptr), cancelled) << cancelled;
        flag = !cancelled;
        EXPECT_EQ(progress.ReportPercent(40), cancelled) << cancelled;
        EXPECT_EQ(progress.ReportPercent(41, &flag), cancelled) << cancelled;
        EXPECT_EQ(flag, cancelled) << cancelled;
        EXPECT_EQ(progress.ReportPercent(42, nullptr), cancelled) << cancelled;
        EXPECT_EQ(this->host.Progress(), 42) << cancelled;
    }
}

TYPED_TEST(TransferProgressTest, ACancelPressedDuringThePercentPumpAbortsAtOnce)
{
    this->host.onProcessEvents = [this] { this->host.cancelled = true; };
    EXPECT_TRUE(this->progress.ReportPercent(10));
    EXPECT_EQ(this->host.eventPumps, 1);
    EXPECT_EQ(this->host.Progress(), 10);
}

// The heartbeat is the transfer's turn while it waits: it pumps, then answers as AbortCheck, which
// itself never pumps.
TYPED_TEST(TransferProgressTest, TheHeartbeatPumpsAndAnswersAsTheAbortCheck)
{
    for (const bool cancelled : {true, false}) {
        this->host.cancelled = cancelled;
        EXPECT_EQ(this->progress.Heartbeat(), cancelled) << cancelled;
    }

    this->host.cancelled = false;
    this->host.eventPumps = 0;
    this->host.onProcessEvents = [this] { this->host.cancelled = true; };
    EXPECT_FALSE(this->progress.AbortCheck());
    EXPECT_EQ(this->host.eventPumps, 0) << "AbortCheck handled no event";
    EXPECT_TRUE(this->progress.Heartbeat()) << "the press of \"&Cancel\" handled in the heartbeat's pump";
    EXPECT_EQ(this->host.eventPumps, 1);
}

TYPED_TEST(TransferProgressTest, PercentGoesToTheBarAsReported)
{
    for (const int percent : {0, 37, 100, 150, -5, 55})
        this->progress.ReportPercent(percent);
    EXPECT_EQ(this->host.progressValues, (std::vector<int>{0, 37, 100, 150, -5, 55}));
}

// The FTP transfer's own: the boxes beside the bar show its bytes, its rate and its end.
using MyFtpProgressTest = TransferProgressTest<MyFtpProgress>;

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
        EXPECT_EQ(host.progressText, QString::fromLatin1(c.kilobytes));
        EXPECT_EQ(host.retryProgressText, QString::fromLatin1(c.rate));
        host.progressText.clear();
        host.retryProgressText.clear();
        progress.ReportReceiveRate(c.count, c.bytesPerSecond);
        EXPECT_EQ(host.progressText, QString::fromLatin1(c.kilobytes));
        EXPECT_EQ(host.retryProgressText, QString::fromLatin1(c.rate));
    }
}

TEST_F(MyFtpProgressTest, TheEndOfATransferShowsItsDirection)
{
    progress.UploadFinished();
    EXPECT_EQ(host.progressText, QStringLiteral("Upload"));
    EXPECT_EQ(host.retryProgressText, QStringLiteral("Done"));
    progress.DownloadFinished();
    EXPECT_EQ(host.progressText, QStringLiteral("Download"));
    EXPECT_EQ(host.retryProgressText, QStringLiteral("Done"));
}

// In console mode the bar (which prints the dots there) still moves.
TEST_F(MyFtpProgressTest, ConsoleModeLeavesTheBoxesAloneButMovesTheBar)
{
    job.consoleMode = true;
    host.progressText = QStringLiteral("before");
    host.retryProgressText = QStringLiteral("before");
    progress.ReportSendRate(5000, 5000);
    progress.ReportReceiveRate(5000, 5000);
    progress.UploadFinished();
    progress.DownloadFinished();
    EXPECT_EQ(host.progressText, QStringLiteral("before"));
    EXPECT_EQ(host.retryProgressText, QStringLiteral("before"));

    progress.ReportPercent(30);
    progress.ReportPercent(60);
    progress.ReportPercent(100);
    EXPECT_EQ(host.progressValues, (std::vector<int>{30, 60, 100}));
}

// The run-file socket has no boxes of its own: the two beside the bar stay as they were.
using MySocketProgressTest = TransferProgressTest<MySocketProgress>;

TEST_F(MySocketProgressTest, LeavesTheBoxesAlone)
{
    host.progressText = QStringLiteral("before");
    host.retryProgressText = QStringLiteral("retry");
    for (const bool consoleMode : {false, true}) {
        job.showExtraDetails = true;
        job.consoleMode = consoleMode;
        progress.ReportInfo("SendOnSocketFromSource", "Finished, success=0");
        progress.ReportPercent(50);
        progress.UploadFinished();
        progress.DownloadFinished();
        progress.ReportSendRate(5000, 5000);
        progress.ReportReceiveRate(5000, 5000);
        EXPECT_EQ(host.progressText, QStringLiteral("before")) << consoleMode;
        EXPECT_EQ(host.retryProgressText, QStringLiteral("retry")) << consoleMode;
    }
}

} // namespace
