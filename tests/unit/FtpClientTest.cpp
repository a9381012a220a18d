// FtpClient against the simulated device.

#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpProgress.h"
#include "support/DeviceSimulator.h"
#include "support/FullDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The login the simulator expects; the client gets these, so login succeeds unless a case
// overrides the password.
const QString user = QStringLiteral("admin");
const QString password = QStringLiteral("Xy7secretPw");

// Builds the simulator's scenario object; an empty fault list gives a device that behaves
// normally.
QJsonObject scenario(const QJsonArray& faults = {})
{
    return QJsonObject{{"user", user}, {"password", password}, {"faults", faults}};
}

// A loopback port that nothing listens on: one the system handed out and that was closed again.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The value-initialised address leaves port 0, so bind lets the system pick a free loopback
    // port, which getsockname reads back before the socket is closed.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

QByteArray sha256(const QByteArray& data)
{
    // Hex-encoded, to match the hex digest the simulator records in its "stor" events.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Records every callback.
class RecordingProgress : public FtpProgress {
public:
    // Aborts once the latest reported percent has reached abortFromPercent; with the default of
    // -1, or before any percent, it never aborts. With abortFromPercent 10 and percents 3, 7, 12,
    // the check after 12 returns true.
    bool AbortCheck() override
    {
        ++abortChecks;
        return abortFromPercent >= 0 && !percents.empty() && percents.back() >= abortFromPercent;
    }
    // Returns false, so a transfer is never stopped through the percent report itself.
    bool ReportPercent(int percent) override
    {
        percents.push_back(percent);
        return false;
    }
    // Each info is stored as "name=value", and the tests compare these as whole strings.
    void ReportInfo(const QByteArray& name, const QByteArray& value) override { infos.push_back(name + "=" + value); }
    void UploadFinished() override { ++uploadsFinished; }
    void DownloadFinished() override { ++downloadsFinished; }
    void ReportSendRate(qint64 count, quint32) override { sentCounts.push_back(count); }
    void ReportReceiveRate(qint64 count, quint32) override { receivedCounts.push_back(count); }

    int abortFromPercent = -1;
    int abortChecks = 0;
    std::vector<int> percents;
    std::vector<QByteArray> infos;
    int uploadsFinished = 0;
    int downloadsFinished = 0;
    std::vector<qint64> sentCounts;
    std::vector<qint64> receivedCounts;
};

// One FtpClient serves every case of a test; loops replace the device and call Disconnect at the
// end of each case, and settings that startDevice does not set, such as the data connection mode
// or the progress, stay on the client.
class FtpClientTest : public ::testing::Test {
protected:
    // Sets up the device and the client's settings without connecting, so a test can change the
    // host, port or password before Connect; the 1000 ms idle timeout bounds the cases in which
    // the device withholds a reply.
    void startDevice(const QJsonObject& deviceScenario = scenario())
    {
        device = std::make_unique<DeviceSimulator>(deviceScenario);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        client.SetHostname(QStringLiteral("127.0.0.1"));
        client.SetPort(device->Port());
        client.SetUsername(user);
        client.SetPassword(password);
        client.SetConnectTimeoutMs(2000);
        client.SetIdleTimeoutMs(1000);
    }

    void connectToDevice(const QJsonObject& deviceScenario = scenario())
    {
        startDevice(deviceScenario);
        ASSERT_TRUE(client.Connect()) << client.LastErrorText().toStdString();
    }

    // Writes the content to the temporary folder and returns its path; a failed open is reported,
    // but the path is still returned.
    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir local;
    std::unique_ptr<DeviceSimulator> device;
    FtpClient client;
};

TEST_F(FtpClientTest, TracksTheRemoteFolderOverOneLogin)
{
    connectToDevice();
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.CurrentRemoteDir(), QString());
    EXPECT_THAT(client.GetTextDirListing().toStdString(), HasSubstr("bin"));

    // The current folder starts empty and follows each change as given: a relative path is
    // appended, "../" goes back up, and an absolute path replaces it. A refused change keeps the
    // folder and leaves a 550 error; from "/bin", "../config" yields "/config", which stays
    // absolute.
    const struct {
        const char* path;
        bool ok;
        const char* folder;
        const char* marker;  // listed in the folder
    } steps[] = {
        {"bin", true, "bin", "SysInfo.txt"},
        {"../", true, "", "config"},
        {"config", true, "config", "C6600_Config_Current.crf"},
        {"../", true, "", "bin"},
        {"/bin", true, "/bin", "SysInfo.txt"},
        {"missing", false, "/bin", "SysInfo.txt"},
        {"../config", true, "/config", "C6600_Config_Current.crf"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.path);
        EXPECT_EQ(client.ChangeRemoteDir(QString::fromLatin1(step.path)), step.ok);
        if (!step.ok) {
            EXPECT_THAT(client.LastErrorText().toStdString(), StartsWith("550 "));
        }
        EXPECT_EQ(client.CurrentRemoteDir(), QString::fromLatin1(step.folder));
        EXPECT_THAT(client.GetTextDirListing().toStdString(), HasSubstr(step.marker));
    }
    // Every change runs over one login, and every listing uses LIST.
    EXPECT_EQ(device->Events("login").size(), 1u);
    for (const QJsonObject& list : device->Events("list")) {
        EXPECT_EQ(list.value("command").toString(), "LIST");
    }
}

TEST_F(FtpClientTest, ConnectFailuresGiveTheirReasons)
{
    // A port of 0 keeps the device's port; closedPort is called when the array is built, before
    // any device of this test starts.
    const struct {
        const char* name;
        QJsonArray faults;
        const char* host;
        int port;  // 0: the device's port
        const char* secret;
        int reason;
    } cases[] = {
        {"closed port", {}, "127.0.0.1", closedPort(), nullptr, FtpClient::cfConnectRejected},
        {"wrong password", {}, "127.0.0.1", 0, "wrong", FtpClient::cfLoginFailure},
        {"silent listener", {SimulatorFault("silent_listener")}, "127.0.0.1", 0, nullptr, FtpClient::cfNoGreeting},
        {"empty host", {}, "", 0, nullptr, FtpClient::cfEmptyHostname},
        {"short address", {}, "127.1", 0, nullptr, FtpClient::cfDnsLookupFailed},
        {"host name", {}, "localhost", 0, nullptr, FtpClient::cfDnsLookupFailed},
    };
    // Each case starts a fresh device, whose setup sets the host, port and password again, so an
    // override in one case does not reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(scenario(c.faults));
        client.SetHostname(QString::fromLatin1(c.host));
        if (c.port != 0)
            client.SetPort(c.port);
        if (c.secret != nullptr)
            client.SetPassword(QString::fromLatin1(c.secret));
        EXPECT_FALSE(client.Connect());
        EXPECT_EQ(client.ConnectFailReason(), c.reason);
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(client.LastErrorText().isEmpty());
        // No failure text may contain the password.
        EXPECT_THAT(client.LastErrorText().toStdString(), Not(HasSubstr(password.toStdString())));
    }
}

TEST_F(FtpClientTest, RefusesHostsOtherThanLoopbackInTests)
{
    // The variable stays set for the rest of the process; the other tests in this file connect to
    // 127.0.0.1.
    qputenv("QUILLMARK_LOOPBACK_ONLY", "1");
    startDevice();
    client.SetHostname(QStringLiteral("192.0.2.1"));
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.ConnectFailReason(), FtpClient::cfConnectRejected);
    EXPECT_THAT(client.LastErrorText().toStdString(), HasSubstr("QUILLMARK_LOOPBACK_ONLY"));
}

TEST_F(FtpClientTest, SessionLogMasksThePassword)
{
    startDevice();
    // The log is kept only after SetKeepSessionLog(true); the second client below never asks for
    // it, so its log stays empty.
    client.SetKeepSessionLog(true);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    const std::string log = client.SessionLog().toStdString();
    EXPECT_THAT(log, HasSubstr("USER admin\r\n"));
    // The password is replaced by four asterisks, while the command and the replies stay readable.
    EXPECT_THAT(log, HasSubstr("PASS ****\r\n"));
    EXPECT_THAT(log, HasSubstr("230 "));
    EXPECT_THAT(log, HasSubstr("CWD bin"));
    EXPECT_THAT(log, Not(HasSubstr(password.toStdString())));

    FtpClient quiet;
    quiet.SetHostname(QStringLiteral("127.0.0.1"));
    quiet.SetPort(device->Port());
    quiet.SetUsername(user);
    quiet.SetPassword(password);
    ASSERT_TRUE(quiet.Connect());
    EXPECT_TRUE(quiet.SessionLog().isEmpty());
}

TEST_F(FtpClientTest, DeletesByAbsolutePathAndReportsTheReply)
{
    // The deny fault makes the device refuse DELE of WebImage.bin only, with the reply "550 Access
    // is denied".
    connectToDevice(scenario({SimulatorFault("deny", {{"command", "DELE"}, {"name", "WebImage.bin"}})}));
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));

    EXPECT_TRUE(client.DeleteRemoteFile(QStringLiteral("BootImage.bin")));
    // A missing file and a denied one both fail with a 550 reply, and the control connection stays
    // up.
    EXPECT_FALSE(client.DeleteRemoteFile(QStringLiteral("NoSuchFile.bin")));
    EXPECT_THAT(client.LastErrorText().toStdString(), StartsWith("550 "));
    EXPECT_FALSE(client.DeleteRemoteFile(QStringLiteral("WebImage.bin")));
    EXPECT_EQ(client.LastErrorText(), QStringLiteral("550 Access is denied"));
    EXPECT_TRUE(client.IsConnected()) << "a refused deletion keeps the control connection";

    ASSERT_TRUE(device->WaitForEvents("dele", 3));
    const auto deletions = device->Events("dele");
    ASSERT_EQ(deletions.size(), 3u);
    // The client changed to the relative folder "bin", yet the device records the deletion in
    // "/bin" with the bare name.
    EXPECT_EQ(deletions[0].value("folder").toString(), "/bin");
    EXPECT_EQ(deletions[0].value("name").toString(), "BootImage.bin");
    EXPECT_TRUE(deletions[0].value("ok").toBool());
    EXPECT_EQ(device->Events("login").size(), 1u);
    // The listing still works over the same login and shows an entry starting with
    // "BootImage_Erasing_".
    EXPECT_THAT(client.GetTextDirListing().toStdString(), HasSubstr("BootImage_Erasing_"));
}

TEST_F(FtpClientTest, RefusesUnsafeRemoteNamesBeforeAnyCommand)
{
    connectToDevice();
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    const QString file = localFile(QStringLiteral("image.bin"), "data");
    // Each name is empty, a dot name, contains a slash, or carries CR or LF followed by another
    // command; all four operations must refuse each one before anything reaches the device.
    const char* const names[] = {"", ".", "..", "a/b", "../SysInfo.txt", "x\r\nDELE SysInfo.txt", "x\nRMD bin",
                                 "x\rQUIT"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString remote = QString::fromLatin1(name);
        EXPECT_FALSE(client.PutFile(file, remote));
        EXPECT_FALSE(client.PutFileFromTextData(remote, QStringLiteral(" "), QStringLiteral("ansi")));
        EXPECT_FALSE(client.DeleteRemoteFile(remote));
        EXPECT_FALSE(client.GetFile(remote, local.filePath(QStringLiteral("out"))));
        EXPECT_THAT(client.LastErrorText().toStdString(), HasSubstr("refused"));
    }
    // A NUL inside a name, a CWD path with CRLF and an empty path are refused as well.
    const QString withNul = QStringLiteral("x") + QChar(0) + QStringLiteral("y");
    EXPECT_FALSE(client.DeleteRemoteFile(withNul));
    EXPECT_FALSE(client.ChangeRemoteDir(QStringLiteral("bin\r\nDELE SysInfo.txt")));
    EXPECT_FALSE(client.ChangeRemoteDir(QString()));

    // No transfer or deletion reached the device, and the only folders it saw in CWD are "/" and
    // "/bin".
    EXPECT_TRUE(device->Events("stor").empty());
    EXPECT_TRUE(device->Events("dele").empty());
    EXPECT_TRUE(device->Events("retr").empty());
    for (const QJsonObject& cwd : device->Events("cwd")) {
        EXPECT_THAT(cwd.value("path").toString().toStdString(), ::testing::AnyOf("/", "/bin"));
    }
    // The refused download created no local file.
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("out"))));
}

TEST_F(FtpClientTest, StreamsFilesBothWaysWithProgress)
{
    connectToDevice();
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    // 3 MiB plus 17 bytes, so the size is not a round number; each byte depends on its index, so a
    // reordered or dropped chunk changes the digest.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 1000);
    const QString file = localFile(QStringLiteral("big.bin"), content);

    RecordingProgress progress;
    client.SetProgress(&progress);
    ASSERT_TRUE(client.PutFile(file, QStringLiteral("Custom Image.bin"))) << client.LastErrorText().toStdString();
    const auto stored = device->Events("stor");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value("name").toString(), "Custom Image.bin");
    EXPECT_EQ(stored[0].value("size").toInteger(), content.size());
    EXPECT_EQ(stored[0].value("sha256").toString().toLatin1(), sha256(content));
    // A finished upload reports exactly one info, the one ending in success=1, and UploadFinished
    // once.
    EXPECT_EQ(progress.infos, std::vector<QByteArray>{"SendOnSocketFromSource=Finished, success=1"});
    EXPECT_EQ(progress.uploadsFinished, 1);
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 100);
    // Percents rise strictly: sorted, with no equal neighbours, and the last is 100.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(std::adjacent_find(progress.percents.begin(), progress.percents.end()), progress.percents.end());

    // Assigning a fresh recorder clears its records while the client keeps pointing at the same
    // object.
    progress = RecordingProgress();
    const QString copy = local.filePath(QStringLiteral("copy.bin"));
    ASSERT_TRUE(client.GetFile(QStringLiteral("Custom Image.bin"), copy)) << client.LastErrorText().toStdString();
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256(copied.readAll()), sha256(content));
    EXPECT_EQ(progress.downloadsFinished, 1);
    // A download reports no info, only percents and DownloadFinished.
    EXPECT_TRUE(progress.infos.empty());
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 100);

    // The 550 reply becomes the error text, and the earlier copy keeps its full size.
    EXPECT_FALSE(client.GetFile(QStringLiteral("Missing.bin"), copy));
    EXPECT_THAT(client.LastErrorText().toStdString(), StartsWith("550 "));
    ASSERT_TRUE(copied.seek(0));
    EXPECT_EQ(copied.size(), content.size()) << "a failed download leaves the local file alone";
    EXPECT_EQ(device->Events("login").size(), 1u);
}

// The process may not make files longer than a limit here, which fails its writes as a full disk does.
TEST_F(FtpClientTest, ADownloadTheDiskCannotHoldNeverTakesTheLocalName)
{
    connectToDevice();
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("config")));
    const QString copy = local.filePath(QStringLiteral("C6600_Config_Current.crf"));
    bool fetched = true;
    {
        // FileSizeLimit lasts until the end of this block; with a limit of 100 bytes the 256-byte
        // file cannot be written.
        const FileSizeLimit limit(100);  // the device's configuration has 256 bytes
        fetched = client.GetFile(QStringLiteral("C6600_Config_Current.crf"), copy);
    }
    EXPECT_FALSE(fetched);
    EXPECT_THAT(client.LastErrorText().toStdString(), HasSubstr("File too large"));
    // Counting hidden files too, the folder is empty: neither the target name nor any partial file
    // was left behind.
    EXPECT_TRUE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Once the limit is gone, the same download succeeds under the same name.
    ASSERT_TRUE(client.GetFile(QStringLiteral("C6600_Config_Current.crf"), copy)) << client.LastErrorText().toStdString();
    EXPECT_EQ(QFile(copy).size(), 256);
}

TEST_F(FtpClientTest, ReportsTheEndOfAnEmptyUpload)
{
    connectToDevice();
    RecordingProgress progress;
    client.SetProgress(&progress);
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    // An empty file still ends with the success info and a stored size of 0.
    ASSERT_TRUE(client.PutFile(localFile(QStringLiteral("empty"), QByteArray()), QStringLiteral("Empty.bin")));
    EXPECT_EQ(progress.infos, std::vector<QByteArray>{"SendOnSocketFromSource=Finished, success=1"});
    const auto stored = device->Events("stor");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value("size").toInt(), 0);
}

TEST_F(FtpClientTest, TextDataGoesUpWithoutProgress)
{
    connectToDevice();
    RecordingProgress progress;
    client.SetProgress(&progress);
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    // Text data bypasses the progress entirely: no percent, no info and no abort check.
    ASSERT_TRUE(client.PutFileFromTextData(QStringLiteral("ExecuteBootLoad.M4"), QStringLiteral(" "),
                                           QStringLiteral("ansi")));
    EXPECT_EQ(device->ReadFile(QStringLiteral("bin/ExecuteBootLoad.M4")), QByteArray(" "));
    EXPECT_TRUE(progress.percents.empty());
    EXPECT_TRUE(progress.infos.empty());
    EXPECT_EQ(progress.abortChecks, 0);
    // The simulator records one "trigger" event for this write.
    EXPECT_EQ(device->Events("trigger").size(), 1u);
}

TEST_F(FtpClientTest, AbortFromTheProgressFailsTheUpload)
{
    // At 400000 bytes per second the 2 MiB upload would take about 5.2 s, so an abort at 10
    // percent comes well before the end.
    connectToDevice(scenario({SimulatorFault("slow_transfer", {{"bytes_per_second", 400000}})}));
    RecordingProgress progress;
    progress.abortFromPercent = 10;
    client.SetProgress(&progress);
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    EXPECT_FALSE(client.PutFile(localFile(QStringLiteral("f"), QByteArray(2 * 1024 * 1024, 'x')),
                                QStringLiteral("Cancelled.bin")));
    EXPECT_THAT(client.LastErrorText().toStdString(), HasSubstr("abort"));
    EXPECT_TRUE(progress.infos.empty()) << "not every byte went out";
    // An aborted upload reports neither the finish callback nor 100 percent.
    EXPECT_EQ(progress.uploadsFinished, 0);
    EXPECT_LT(progress.percents.back(), 100);
}

// What PutFile answers, and whether all data was reported as sent, for each way an upload ends.
TEST_F(FtpClientTest, UploadOutcomes)
{
    // Each case uploads 300000 bytes; allSent is read from whether the success info came, and
    // error is the expected start of LastErrorText, empty where no fixed start is checked.
    const struct {
        const char* name;
        QJsonObject fault;
        bool ok;
        bool allSent;
        const char* error;  // start of LastErrorText
    } cases[] = {
        {"226", {}, true, true, ""},
        {"final reply withheld", SimulatorFault("withhold_final_reply"), false, true, ""},
        {"closed after the data", SimulatorFault("close_after_data"), false, true, ""},
        {"426", SimulatorFault("abort_transfer"), false, true, "426 "},
        {"access denied", SimulatorFault("deny", {{"command", "STOR"}}), false, false, "550 Access is denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectToDevice(scenario(c.fault.isEmpty() ? QJsonArray() : QJsonArray{c.fault}));
        RecordingProgress progress;
        client.SetProgress(&progress);
        ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
        EXPECT_EQ(client.PutFile(localFile(QStringLiteral("f"), QByteArray(300000, 'q')), QStringLiteral("Up.bin")),
                  c.ok);
        // When the final reply is withheld or the connection closes after the data, every byte
        // went out yet the upload fails; a denied STOR sends nothing.
        EXPECT_EQ(!progress.infos.empty(), c.allSent);
        EXPECT_THAT(client.LastErrorText().toStdString(), StartsWith(c.error));
        EXPECT_EQ(client.LastErrorText().isEmpty(), c.ok);
        // LastFailureWasReply must be true only for the cases whose error starts with a reply
        // code, 426 and 550.
        EXPECT_EQ(client.LastFailureWasReply(), *c.error != '\0');
        // The folder survives whatever libcurl did with the connection.
        EXPECT_THAT(client.GetTextDirListing().toStdString(), HasSubstr("SysInfo.txt"));
        client.Disconnect();
    }
}

TEST_F(FtpClientTest, DataConnectionModes)
{
    const struct {
        const char* name;
        bool passive;
        bool epsv;
        bool useHostAddr;
        bool wrongPasvAddress;
        bool ok;
    } cases[] = {
        {"active", false, false, true, false, true},
        {"passive", true, false, true, false, true},
        {"passive with EPSV", true, true, true, false, true},
        {"wrong PASV address, host address used", true, false, true, true, true},
        {"wrong PASV address followed", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the wrong PASV address, the upload succeeds only when the client uses the host's
        // address instead of the one in the reply; following the reply fails, and the device has
        // no Mode.bin.
        connectToDevice(scenario(c.wrongPasvAddress ? QJsonArray{SimulatorFault("wrong_pasv_address")} : QJsonArray()));
        // The mode settings are set again in every case because the client is reused across the
        // loop.
        client.SetPassive(c.passive);
        client.SetUseEpsv(c.epsv);
        client.SetPassiveUseHostAddr(c.useHostAddr);
        ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
        EXPECT_EQ(client.PutFile(localFile(QStringLiteral("m"), "mode"), QStringLiteral("Mode.bin")), c.ok);
        EXPECT_EQ(device->ReadFile(QStringLiteral("bin/Mode.bin")) == "mode", c.ok);
        client.Disconnect();
    }
}

TEST_F(FtpClientTest, ConnectionStateFollowsTheControlConnection)
{
    // With close_after_data the device closes after the data, so the upload fails and the client
    // reports itself disconnected.
    connectToDevice(scenario({SimulatorFault("close_after_data")}));
    EXPECT_TRUE(client.IsConnected());
    ASSERT_TRUE(client.ChangeRemoteDir(QStringLiteral("bin")));
    EXPECT_FALSE(client.PutFile(localFile(QStringLiteral("f"), "abc"), QStringLiteral("Up.bin")));
    EXPECT_FALSE(client.IsConnected());
    // A new Connect restores the session, with an empty current folder.
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.CurrentRemoteDir(), QString());
    EXPECT_TRUE(client.Disconnect());
    EXPECT_FALSE(client.IsConnected());
    // After Disconnect, commands fail with "Not connected".
    EXPECT_FALSE(client.ChangeRemoteDir(QStringLiteral("bin")));
    EXPECT_EQ(client.LastErrorText(), QStringLiteral("Not connected"));
    // The device must see two disconnects: the one after the upload and the explicit one.
    ASSERT_TRUE(device->WaitForEvents("disconnect", 2));
}

TEST_F(FtpClientTest, DetermineSettingsReportsTheServer)
{
    // Only startDevice is called, so DetermineSettings runs without a prior Connect and must still
    // report the greeting, the system type and both data connection modes.
    startDevice();
    const QString report = client.DetermineSettings();
    EXPECT_THAT(report.toStdString(), HasSubstr("Greeting: 220 "));
    EXPECT_THAT(report.toStdString(), HasSubstr("System type: 215 "));
    EXPECT_THAT(report.toStdString(), HasSubstr("Passive mode (PASV): works"));
    EXPECT_THAT(report.toStdString(), HasSubstr("Active mode (PORT): works"));
    EXPECT_THAT(report.toStdString(), Not(HasSubstr(password.toStdString())));
}

} // namespace
