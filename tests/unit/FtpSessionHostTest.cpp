// The FTP session functions with a recording host against the simulated device: connects,
// transfers, triggers, the erase wait and the connection state lines. What the window shows of a
// session (its error lines, console output, controls) is in tests/gui/FtpSessionTest.cpp.

#include "network/FtpSession.h"
#include "network/Pd_ftp_progress.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ftp/FtpClient.h"
#include "support/DeviceJob.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Every simulated device uses this one password, and the password checks search logs and error
// texts for exactly this text.
const QString password = QStringLiteral("Pw4session");

// Builds the device's scenario from its faults and any extra settings, such as the erase timing in
// EraseWait.
QJsonObject deviceScenario(const QJsonArray& faults = {}, QJsonObject more = {})
{
    return SimulatorScenario(password, faults, std::move(more));
}

class FtpSessionHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A little real time per sleep, so that the device's erase moves on.
        host.sleeper.realMilliseconds = 100;
        // Both idle timeouts are one second so that a withheld or lost reply ends a case quickly.
        // TriggerUploads and Downloads check that the client is back at ftpIdleTimeoutMs
        // afterwards.
        job.ftpIdleTimeoutMs = 1000;
        job.ftpShortIdleTimeoutMs = 1000;
        client.SetConnectTimeoutMs(1500);
    }

    void startDevice(const QJsonObject& scenario = deviceScenario())
    {
        // Loop cases call this once per case, so each case gets a device built from its own
        // faults.
        ASSERT_TRUE(StartDevice(device, scenario));
        PointJobAtDevice(job, *device, password);
    }

    void connectInFolder(const QJsonObject& scenario = deviceScenario(), const QString& folder = QStringLiteral("bin"))
    {
        startDevice(scenario);
        ASSERT_TRUE(ConnectFtp(client, job, host)) << client.LastErrorText().toStdString();
        ASSERT_TRUE(client.ChangeRemoteDir(folder));
        // The log is cleared after connecting, so the checks see only the lines of the step under
        // test.
        host.log.clear();
    }

    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // The log's non-empty lines, with the measured transfer time replaced by "<t>".
    QStringList logLines() const
    {
        // The measured time changes from run to run, so lines in the seconds form, such as
        // "Transfer Time: 1.23 seconds", are replaced before they are compared.
        static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d seconds$"));
        // Joining and then splitting breaks multi-line entries into single lines and drops empty
        // ones, so one log entry may give several lines.
        QStringList lines = host.log.join(QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines) {
            if (time.match(line).hasMatch())
                line = QStringLiteral("Transfer Time: <t> seconds");
        }
        return lines;
    }
    QStringList errorTexts() const
    {
        QStringList texts;
        // Only the first part of each error report is kept here; the details are checked in
        // TheSessionLogHidesThePassword.
        for (const auto& [text, detail] : host.errors)
            texts.append(text);
        return texts;
    }

    RecordingHost host;
    std::unique_ptr<DeviceSimulator> device;
    FtpClient client;
    UploadJob job;
    // Built from host and job, so it must be declared after them, because members are constructed
    // in declaration order.
    MyFtpProgress progress{host, job};
    QTemporaryDir local;
};

const QString stillConnected = QStringLiteral("     Corvane: Still Connected");
const QString transferTime = QStringLiteral("Transfer Time: <t> seconds");

TEST_F(FtpSessionHostTest, WithoutExtraDetailsALostReplyIsSilent)
{
    connectInFolder(deviceScenario({SimulatorFault("close_after_data")}));
    EXPECT_TRUE(FtpUploadFile(client, progress, 0, QStringLiteral("BootImage.bin"),
                              localFile(QStringLiteral("image.bin"), "abc"), job, host));
    // With close_after_data the upload still succeeds, and the log holds nothing but the transfer
    // time line.
    EXPECT_EQ(logLines(), QStringList{transferTime});
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(progress.TransferFinished);
}

TEST_F(FtpSessionHostTest, TriggerUploads)
{
    const struct {
        const char* name;
        QJsonArray faults;
        bool cancelled;
        bool ok;
        bool stored;
    } cases[] = {
        {"sent", {}, false, true, true},
        {"refused by the device", {SimulatorFault("deny", {{"command", "STOR"}, {"name", "ExecuteBootLoad.M4"}})}, false, true, false},
        {"final reply withheld", {SimulatorFault("withhold_final_reply")}, false, true, true},
        {"after a cancel nothing is sent", {}, true, false, false},
    };
    // Every case reuses the fixture, so the host state is reset by hand and the client is
    // disconnected at the end, letting the next case connect anew.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectInFolder(deviceScenario(c.faults));
        host.cancelled = c.cancelled;
        host.errorFlags = 0;
        host.errors.clear();
        host.progressText = QStringLiteral("before");
        host.SetProgress(10);
        // Worked numbers: progress starts at 10 and the trigger's share is 25. A sent trigger,
        // even a refused one, ends at 35, while a cancelled one stays at 10.
        EXPECT_EQ(FtpSendTrigger(client, 25, QStringLiteral("ExecuteBootLoad.M4"), job, host), c.ok);
        // A stored trigger file holds one space. A refused or cancelled trigger leaves nothing
        // stored, while a withheld final reply still stores it.
        EXPECT_EQ(device->ReadFile(QStringLiteral("bin/ExecuteBootLoad.M4")), c.stored ? QByteArray(" ") : QByteArray());
        EXPECT_EQ(logLines(), QStringList()) << "no error, no transfer time";
        EXPECT_TRUE(host.errors.empty());
        EXPECT_EQ(host.errorFlags, 0);
        EXPECT_EQ(host.Progress(), c.cancelled ? 10 : 35);
        // A trigger leaves the progress text as it was.
        EXPECT_EQ(host.progressText, QStringLiteral("before"));
        EXPECT_EQ(client.IdleTimeoutMs(), job.ftpIdleTimeoutMs);
        client.Disconnect();
    }
}

// A failed download is reported twice; in the window each report adds the communication flag.
TEST_F(FtpSessionHostTest, Downloads)
{
    connectInFolder();
    host.SetProgress(40);
    const QString copy = local.filePath(QStringLiteral("SysInfo.txt"));
    // Progress 40 plus the download's share of 15 gives the 55 checked below.
    ASSERT_TRUE(FtpDownloadFile(client, progress, 15, QStringLiteral("SysInfo.txt"), copy, job, host));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), device->ReadFile(QStringLiteral("bin/SysInfo.txt")));
    EXPECT_EQ(host.progressText, QStringLiteral("Download"));
    EXPECT_EQ(host.retryProgressText, QStringLiteral("Done"));
    EXPECT_EQ(host.Progress(), 55);
    // After the download the client holds no progress object.
    EXPECT_EQ(client.Progress(), nullptr);
    EXPECT_EQ(client.IdleTimeoutMs(), job.ftpIdleTimeoutMs);
    EXPECT_EQ(logLines(), QStringList());
    EXPECT_TRUE(host.errors.empty());

    const QString missing = local.filePath(QStringLiteral("Missing.crf"));
    // A missing remote file gives two error reports, one naming the remote file and one the local
    // path. It sets no error flag in this host and leaves no local file behind.
    EXPECT_FALSE(FtpDownloadFile(client, progress, 15, QStringLiteral("Missing.crf"), missing, job, host));
    EXPECT_EQ(logLines(), QStringList());
    EXPECT_EQ(errorTexts(), (QStringList{QStringLiteral("Unable to download Missing.crf"),
                                         QStringLiteral("Unable to download ") + missing}));
    EXPECT_EQ(host.errorFlags, 0);
    EXPECT_FALSE(QFile::exists(missing));

    // With the cancel flag set, even an existing file is not downloaded.
    host.cancelled = true;
    EXPECT_FALSE(FtpDownloadFile(client, progress, 15, QStringLiteral("SysInfo.txt"), copy, job, host));
}

// The erase wait from the device's marker entries.
TEST_F(FtpSessionHostTest, EraseWait)
{
    const struct {
        const char* name;
        QJsonArray faults;
        bool deleteFirst;
        bool alreadyErased;
        bool noWait;
        bool eraseOnly;
        size_t cancelAtSleep;  // 0: never
        bool ok;
        bool sleeps;           // polled at least once more after a sleep
        std::vector<int> bar;  // percents that may show; empty: the bar keeps 7
    } cases[] = {
        {"already erased: no listing", {}, true, true, false, false, 0, true, false, {}},
        {"erasing entries count up, then erased", {}, true, false, false, false, 0, true, true, {0, 25, 50, 75}},
        {"neither entry listed", {}, false, false, false, false, 0, true, false, {}},
        {"failed listing", {SimulatorFault("fail_listing", {{"folder", "bin"}})}, true, false, false, false, 0, true, false, {}},
        {"erase only and no wait", {}, true, false, true, true, 0, true, false, {}},
        {"no wait alone waits", {}, true, false, true, false, 0, true, true, {0, 25, 50, 75}},
        {"erase only alone waits", {}, true, false, false, true, 0, true, true, {0, 25, 50, 75}},
        {"progress that is not digits", {SimulatorFault("bad_erase_progress", {{"name", "BootImage"}})}, true, false, false,
         false, 0, true, true, {}},
        {"never ends until cancelled", {SimulatorFault("erase_never_ends", {{"name", "BootImage"}})}, true, false, false,
         false, 3, false, true, {0, 25, 50, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The four erase steps show as 0, 25, 50 and 75 percent on the bar. With 100 ms of real
        // time per one-second sleep, the 0.6 second erase passes after a few polls.
        connectInFolder(deviceScenario(c.faults, {{"erase_seconds", 0.6}, {"erase_steps", 4}}));
        // Deleting the image is what starts the device's erase entries; without it, neither entry
        // is listed.
        if (c.deleteFirst) {
            ASSERT_TRUE(client.DeleteRemoteFile(QStringLiteral("BootImage.bin")));
        }
        host.cancelled = false;
        host.SetProgress(7);
        host.progressChanges.clear();
        host.sleeper.requested.clear();
        size_t listingsAtCancel = 0;
        bool cancelPending = false;
        // The cancel is armed inside the chosen sleep, together with the listing count at that
        // moment, and takes effect only at the next processEvents.
        host.sleeper.afterSleep = [&](int count) {
            if (static_cast<size_t>(count) == c.cancelAtSleep) {
                listingsAtCancel = device->Events(QStringLiteral("list")).size();
                cancelPending = true;
            }
        };
        // "&Cancel" lands at the next turn of the event loop.
        host.onProcessEvents = [&] {
            if (cancelPending)
                host.cancelled = true;
        };

        EXPECT_EQ(EraseWait(client, c.alreadyErased, QStringLiteral("BootImage_Erasing_"),
                            QStringLiteral("BootImage_Erased"), c.noWait, c.eraseOnly, job, host),
                  c.ok);
        host.sleeper.afterSleep = nullptr;
        host.onProcessEvents = nullptr;
        EXPECT_EQ(host.progressText, QStringLiteral("Erasing"));
        // The retry text tells success from failure.
        EXPECT_EQ(host.retryProgressText, c.ok ? QStringLiteral("Done") : QStringLiteral("Failed"));
        const std::vector<int>& requested = host.sleeper.requested;
        EXPECT_EQ(!requested.empty(), c.sleeps);
        for (int milliseconds : requested) {
            EXPECT_EQ(milliseconds, 1000);
        }
        // One listing per sleep, plus the first listing when the wait runs and ends well. For
        // example, three sleeps in a successful wait mean four listings, and already erased means
        // no listing and no sleep. A cancel after sleep 3 means three listings.
        const size_t listings = requested.size() + (c.alreadyErased || !c.ok ? 0 : 1);
        // Fault cases may list differently, so the count is checked only without faults or with a
        // cancel.
        if (c.faults.isEmpty() || c.cancelAtSleep > 0) {
            EXPECT_EQ(device->Events(QStringLiteral("list")).size(), listings) << "one listing per poll";
        }
        if (c.cancelAtSleep > 0) {
            // The cancel armed in sleep 3 stops the wait before any further listing.
            EXPECT_EQ(requested.size(), c.cancelAtSleep) << "stops right after the sleep it was cancelled in";
            EXPECT_EQ(device->Events(QStringLiteral("list")).size(), listingsAtCancel);
        }
        // Each percent the bar took must be a step value. An empty list therefore allows no change
        // at all, because Contains never matches in an empty vector.
        for (int value : host.progressChanges) {
            EXPECT_THAT(c.bar, Contains(value));
        }
        if (c.sleeps && !c.bar.empty()) {
            EXPECT_FALSE(host.progressChanges.isEmpty());
        }
        client.Disconnect();
    }
}

TEST_F(FtpSessionHostTest, ConnectFailuresGiveTheReasonText)
{
    const struct {
        const char* name;
        QJsonArray faults;
        const char* password;  // nullptr: the right one
        bool closedPort;
        const char* text;
    } cases[] = {
        {"closed port", {}, nullptr, true, "Connect Rejected"},
        {"wrong password", {}, "wrong", false, "Login failure"},
        {"silent listener", {SimulatorFault("silent_listener")}, nullptr, false, "Connected, but failed to receive greeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case maps through FtpConnectFailText: a stopped device gives a rejected connect
        // (7), a wrong password gives a login failure (301), and a listener that never greets
        // gives 200.
        startDevice(deviceScenario(c.faults));
        if (c.password != nullptr)
            job.password = QString::fromLatin1(c.password);
        if (c.closedPort)
            device->Stop();
        host.log.clear();
        EXPECT_FALSE(ConnectFtp(client, job, host));
        EXPECT_EQ(FtpConnectFailText(client.ConnectFailReason()), QString::fromLatin1(c.text));
        EXPECT_EQ(logLines(), QStringList()) << "the caller reports a failed connect";
        EXPECT_TRUE(host.errors.empty()) << "the caller reports a failed connect";
        // The client's error text must not echo the password, even after a login failure.
        EXPECT_THAT(client.LastErrorText().toStdString(), Not(HasSubstr(password.toStdString())));
    }
}

TEST_F(FtpSessionHostTest, AConnectedClientIsDisconnectedFirst)
{
    startDevice();
    ASSERT_TRUE(ConnectFtp(client, job, host));
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    // A second connect on a live client disconnects it first. The remote folder goes back to the
    // login folder's empty text, and the device sees two logins.
    ASSERT_TRUE(ConnectFtp(client, job, host));
    EXPECT_EQ(client.CurrentRemoteDir(), QString());
    // The disconnect may reach the device a little later, so the test waits for it.
    ASSERT_TRUE(device->WaitForEvents(QStringLiteral("disconnect")));
    EXPECT_EQ(device->Events(QStringLiteral("login")).size(), 2u);
}

TEST_F(FtpSessionHostTest, DetermineSettingsIsLoggedBeforeTheConnect)
{
    // The Debug/DetermineSettings switch makes the connect log its probes, starting with the host
    // line.
    host.settings.WriteBool(QStringLiteral("Debug"), QStringLiteral("DetermineSettings"), true);
    startDevice();
    host.log.clear();
    ASSERT_TRUE(ConnectFtp(client, job, host));
    EXPECT_TRUE(client.IsConnected());
    const QString log = host.log.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.startsWith(QStringLiteral("Host: 127.0.0.1"))) << log.toStdString();
    EXPECT_THAT(log.toStdString(), HasSubstr("Passive mode (PASV): works"));
    EXPECT_THAT(log.toStdString(), Not(HasSubstr(password.toStdString())));
}

TEST_F(FtpSessionHostTest, ConnectionStateLines)
{
    connectInFolder();
    // Each state line reflects whether the client is connected at the moment of the call.
    LogConnectionState(client, host);
    client.Disconnect();
    LogConnectionState(client, host);
    EXPECT_EQ(logLines(), (QStringList{stillConnected, QStringLiteral("     Corvane: Not Connected")}));
}

// A failed upload is reported as an error: in the window an "*** ERROR: " line.
TEST_F(FtpSessionHostTest, AReconnectGoesBackToTheFolderOfTheUpload)
{
    const struct {
        const char* name;
        const char* folder;
        QJsonArray faults;
        bool ok;
        const char* folderAfter;
    } cases[] = {
        {"C6600_Config_Upload.crf", "config", {SimulatorFault("close_after_data")}, true, "config"},
        {"Saved.CRF", "config", {SimulatorFault("close_after_data")}, true, "config"},
        {"WebImage.bin", "bin", {SimulatorFault("close_after_data")}, true, "bin"},
        {"Other.bin", "config",
         {SimulatorFault("close_after_data"), SimulatorFault("deny", {{"command", "CWD"}, {"name", "bin"}})}, false, ""},
        {"BootImage.bin", "bin", {SimulatorFault("close_after_data"), SimulatorFault("silent_listener", {{"from_session", 2}})}, false,
         ""},
    };
    // The connection closes after the data, so the upload reconnects and changes folder again. For
    // Other.bin, stored in config, a refused CWD into bin is enough to fail it. A device that
    // stops greeting from the second session on also fails. Either failure leaves the client in no
    // folder, though the data was already stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // connectInFolder keeps earlier error reports, so they are cleared here for each case.
        host.errors.clear();
        connectInFolder(deviceScenario(c.faults), QString::fromLatin1(c.folder));
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(FtpUploadFile(client, progress, 0, name, localFile(QStringLiteral("f"), "data"), job, host), c.ok);
        EXPECT_EQ(client.CurrentRemoteDir(), QString::fromLatin1(c.folderAfter));
        EXPECT_EQ(errorTexts().contains(QStringLiteral("Unable to upload ") + name), !c.ok);
        EXPECT_EQ(device->ReadFile(QString::fromLatin1(c.folder) + QLatin1Char('/') + name), QByteArray("data"));
        client.Disconnect();
    }
}

// With extra details the window shows each error report's detail too: no password in any of it.
TEST_F(FtpSessionHostTest, TheSessionLogHidesThePassword)
{
    // showExtraDetails adds each report's detail, which is one more place the password must not
    // reach.
    job.showExtraDetails = true;
    connectInFolder(deviceScenario({SimulatorFault("deny", {{"command", "STOR"}})}));
    EXPECT_FALSE(FtpUploadFile(client, progress, 0, QStringLiteral("BootImage.bin"),
                               localFile(QStringLiteral("image.bin"), "image"), job, host));
    const QString log = client.SessionLog();
    EXPECT_THAT(log.toStdString(), HasSubstr("PASS ****"));
    EXPECT_THAT(log.toStdString(), HasSubstr("550 Access is denied"));
    EXPECT_THAT(log.toStdString(), Not(HasSubstr(password.toStdString())));
    // Everything the window could show: the log lines plus each error's text and detail.
    QStringList shown = host.log;
    for (const auto& [text, detail] : host.errors)
        shown << text << detail;
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_THAT(shown.join('\n').toStdString(), Not(HasSubstr(password.toStdString())));

    QTemporaryDir folder;
    // SaveSessionLog writes into the current folder, so the test switches to a temporary one and
    // back.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    EXPECT_TRUE(SaveSessionLog(log));
    QDir::setCurrent(previous);
    QFile saved(folder.filePath(QStringLiteral("sessionLog.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved file may carry no group or other read bit.
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(QString::fromLatin1(saved.readAll()), log);
}

} // namespace
