// FtpClient gives its progress a turn throughout a transfer, the wait for the final reply
// included, against the simulated device.

#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpProgress.h"
#include "support/DeviceSimulator.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString user = QStringLiteral("admin");
const QString password = QStringLiteral("Hb8secretPw");
constexpr auto longestQuietTurn = 200ms;  // the heartbeat comes about every 15 ms

QJsonObject scenario(const QJsonArray& faults)
{
    return QJsonObject{{"user", user}, {"password", password}, {"faults", faults}};
}

QJsonObject fault(const QString& type, QJsonObject more = {})
{
    more.insert(QStringLiteral("type"), type);
    return more;
}

// Notes every turn the client gives it (a percent, a rate, a heartbeat) and when all data had moved.
class TurnRecorder : public FtpProgress {
public:
    bool Heartbeat() override
    {
        turns.push_back(Clock::now());
        ++heartbeats;
        return heartbeats >= abortFromHeartbeat && (!abortOnlyOnceDataMoved || dataMoved());
    }
    bool ReportPercent(int percent) override
    {
        turns.push_back(Clock::now());
        if (percent == 100 && !downloadDone)
            downloadDone = Clock::now();
        return false;
    }
    void ReportSendRate(qint64, quint32) override { turns.push_back(Clock::now()); }
    void ReportReceiveRate(qint64, quint32) override { turns.push_back(Clock::now()); }
    void ReportInfo(const QByteArray&, const QByteArray& value) override
    {
        if (value.endsWith("success=1"))
            uploadDone = Clock::now();
    }

    bool dataMoved() const { return uploadDone || downloadDone; }
    Clock::time_point dataMovedAt() const { return uploadDone ? *uploadDone : *downloadDone; }
    int turnsSince(Clock::time_point start) const
    {
        return static_cast<int>(std::count_if(turns.begin(), turns.end(), [&](auto turn) { return turn > start; }));
    }

    // The longest time between two turns from `start` to `end`.
    Clock::duration longestQuiet(Clock::time_point start, Clock::time_point end) const
    {
        Clock::duration longest{};
        Clock::time_point last = start;
        for (const Clock::time_point turn : turns) {
            longest = std::max(longest, turn - last);
            last = turn;
        }
        return std::max(longest, end - last);
    }

    int abortFromHeartbeat = std::numeric_limits<int>::max();
    bool abortOnlyOnceDataMoved = false;
    int heartbeats = 0;
    std::vector<Clock::time_point> turns;
    std::optional<Clock::time_point> uploadDone;
    std::optional<Clock::time_point> downloadDone;
};

// Only the abort query, as an implementation that predates the heartbeat: the default heartbeat
// asks it.
class AbortCheckOnly : public FtpProgress {
public:
    bool AbortCheck() override { return uploadDone && Clock::now() - *uploadDone > 200ms; }
    void ReportInfo(const QByteArray&, const QByteArray& value) override
    {
        if (value.endsWith("success=1"))
            uploadDone = Clock::now();
    }
    std::optional<Clock::time_point> uploadDone;
};

// Notes how long the client had given it no turn before each heartbeat of one phase of an upload
// (while data moves, or once all of it has), and aborts after `wanted` of them.
class HeartbeatSpacing : public FtpProgress {
public:
    HeartbeatSpacing(bool onceDataMoved, std::size_t wanted) : onceDataMoved(onceDataMoved), wanted(wanted) {}

    bool Heartbeat() override
    {
        const Clock::time_point now = Clock::now();
        if (lastTurn && dataMoved == onceDataMoved)
            quiet.push_back(now - *lastTurn);
        lastTurn = now;
        return quiet.size() >= wanted;
    }
    bool ReportPercent(int) override
    {
        lastTurn = Clock::now();
        return false;
    }
    void ReportSendRate(qint64, quint32) override { lastTurn = Clock::now(); }
    void ReportInfo(const QByteArray&, const QByteArray& value) override
    {
        dataMoved = dataMoved || value.endsWith("success=1");
    }

    Clock::duration medianQuiet()
    {
        std::nth_element(quiet.begin(), quiet.begin() + quiet.size() / 2, quiet.end());
        return quiet[quiet.size() / 2];
    }

    const bool onceDataMoved;
    const std::size_t wanted;
    bool dataMoved = false;
    std::optional<Clock::time_point> lastTurn;
    std::vector<Clock::duration> quiet;
};

class FtpClientHeartbeatTest : public ::testing::Test {
protected:
    void connectToDevice(const QJsonArray& faults, int idleTimeoutMs)
    {
        device = std::make_unique<DeviceSimulator>(scenario(faults));
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        client.SetHostname(QStringLiteral("127.0.0.1"));
        client.SetPort(device->Port());
        client.SetUsername(user);
        client.SetPassword(password);
        client.SetConnectTimeoutMs(2000);
        client.SetIdleTimeoutMs(idleTimeoutMs);
        ASSERT_TRUE(client.Connect()) << client.LastErrorText().toStdString();
        ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    }

    QString localFile(const QString& name, qsizetype size)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'h'));
        return path;
    }

    QTemporaryDir local;
    std::unique_ptr<DeviceSimulator> device;
    FtpClient client;
};

TEST_F(FtpClientHeartbeatTest, NoPhaseOfATransferLeavesTheProgressWithoutATurn)
{
    const struct {
        const char* name;
        QJsonArray faults;
        bool upload;
        int idleTimeoutMs;
        bool ok;
    } cases[] = {
        // The socket buffers swallow most of the file at once: the device drains them, throttled,
        // while the client waits for the final reply.
        {"upload, slow data", {fault("slow_transfer", {{"bytes_per_second", 400000}})}, true, 20000, true},
        {"upload, final reply withheld", {fault("withhold_final_reply")}, true, 1000, false},
        {"download, final reply withheld", {fault("withhold_final_reply", {{"command", "RETR"}})}, false, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectToDevice(c.faults, c.idleTimeoutMs);
        TurnRecorder progress;
        client.SetProgress(&progress);
        const QString upload = localFile(QStringLiteral("up"), 1'500'000);
        const QString download = local.filePath(QStringLiteral("down"));
        const Clock::time_point start = Clock::now();
        const bool ok = c.upload ? client.PutFile(upload, QStringLiteral("Up.bin"))
                                 : client.GetFile(QStringLiteral("SysInfo.txt"), download);
        const Clock::time_point end = Clock::now();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(client.LastErrorText().isEmpty(), c.ok);
        EXPECT_FALSE(client.LastFailureWasReply());
        ASSERT_TRUE(progress.dataMoved());
        EXPECT_LT(progress.longestQuiet(start, end), longestQuietTurn);
        if (!c.ok) {
            EXPECT_THAT(client.LastErrorText().toStdString(), ContainsRegex("[Tt]imeout"));
            EXPECT_GE(end - progress.dataMovedAt(), 900ms) << "the wait still ends at the idle timeout";
            EXPECT_GE(progress.turnsSince(progress.dataMovedAt()), 10);
        }
        client.SetProgress(nullptr);
        client.Disconnect();
    }
}

// The window is served at least every 20 ms. The median leaves room for a loaded machine: a
// heartbeat never comes before a whole interval without a turn, and the client's other turns are
// not counted.
TEST_F(FtpClientHeartbeatTest, HeartbeatsComeAboutEveryTwentyMilliseconds)
{
    const struct {
        const char* name;
        QJsonObject fault;
        qsizetype size;
        bool onceDataMoved;
    } cases[] = {
        // More than the socket buffers hold, at a crawl: the percent moves every 1.2 s or so.
        {"while data moves", fault("slow_transfer", {{"bytes_per_second", 100000}}), 12'000'000, false},
        {"during the wait for the final reply", fault("withhold_final_reply"), 300000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectToDevice({c.fault}, 30000);
        HeartbeatSpacing progress(c.onceDataMoved, 25);
        client.SetProgress(&progress);
        EXPECT_FALSE(client.PutFile(localFile(QStringLiteral("up"), c.size), QStringLiteral("Up.bin")));
        ASSERT_EQ(progress.quiet.size(), progress.wanted) << client.LastErrorText().toStdString();
        const Clock::duration median = progress.medianQuiet();
        EXPECT_LE(median, 35ms);
        EXPECT_GE(median, 10ms) << "a heartbeat on every turn of the loop";
        client.SetProgress(nullptr);
        client.Disconnect();
    }
}

TEST_F(FtpClientHeartbeatTest, AnAbortFromTheHeartbeatEndsTheTransferAtOnce)
{
    TurnRecorder whileDataMoves;
    whileDataMoves.abortFromHeartbeat = 5;
    TurnRecorder duringTheFinalWait;
    duringTheFinalWait.abortFromHeartbeat = 1;
    duringTheFinalWait.abortOnlyOnceDataMoved = true;
    AbortCheckOnly throughTheDefault;
    const struct {
        const char* name;
        QJsonObject fault;
        qsizetype size;
        FtpProgress* progress;
        bool allDataMoved;
    } cases[] = {
        // More than the socket buffers hold, at a crawl: the percent moves every 1.2 s or so.
        {"heartbeat, while data moves", fault("slow_transfer", {{"bytes_per_second", 100000}}), 12'000'000,
         &whileDataMoves, false},
        {"heartbeat, during the wait for the final reply", fault("withhold_final_reply"), 300000,
         &duringTheFinalWait, true},
        {"abort check through the default heartbeat, during the wait", fault("withhold_final_reply"), 300000,
         &throughTheDefault, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectToDevice({c.fault}, 30000);
        client.SetProgress(c.progress);
        const QString file = localFile(QStringLiteral("up"), c.size);
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(client.PutFile(file, QStringLiteral("Up.bin")));
        EXPECT_LT(Clock::now() - start, 5s) << "not the idle timeout of 30 s";
        EXPECT_THAT(client.LastErrorText().toStdString(), HasSubstr("abort"));
        EXPECT_FALSE(client.LastFailureWasReply());
        ASSERT_TRUE(device->WaitForEvents(QStringLiteral("stor")));
        const QJsonObject stored = device->Events(QStringLiteral("stor"))[0];
        EXPECT_EQ(stored.value("complete").toBool(), c.allDataMoved);
        // The device had the whole file when the wait began: the end of the data went out first.
        EXPECT_EQ(stored.value("size").toInteger() == c.size, c.allDataMoved);
        client.SetProgress(nullptr);
        client.Disconnect();
    }
}

} // namespace
