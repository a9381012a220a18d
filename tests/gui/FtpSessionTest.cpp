// The FTP session through the main window against the simulated device: its error lines, console
// output and settings. The session functions with a recording host are in
// tests/unit/FtpSessionHostTest.cpp.

#include "network/FtpSession.h"
#include "network/Pd_ftp_progress.h"
#include "platform/ftp/FtpClient.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>


using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The same password goes into the simulator's scenario and into the window's password field, so
// the logins succeed.
const QString password = QStringLiteral("Pw4session");

// Builds a simulator scenario with this file's password, an optional list of faults and any
// further keys.
QJsonObject deviceScenario(const QJsonArray& faults = {}, QJsonObject more = {})
{
    return SimulatorScenario(password, faults, std::move(more));
}

class FtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Idle timeouts of 1 s keep the cases where the device withholds its final reply from
        // waiting long before the reconnect.
        form->FtpIdleTimeoutMs = 1000;
        form->FtpShortIdleTimeoutMs = 1000;
        client.SetConnectTimeoutMs(1500);
    }

    void startDevice(const QJsonObject& scenario = deviceScenario())
    {
        // Any earlier simulator is replaced, and the new one's port is written into the window
        // just after, since each started simulator reports its own port.
        device = std::make_unique<DeviceSimulator>(scenario);
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        pointAtDevice(*form);
    }

    // Takes the window as a parameter, so the tests that make a fresh window for each case can
    // point it at the device too. It requires a started device.
    void pointAtDevice(TMainForm& window) const
    {
        window.ui->edtIPAddress->setText(QStringLiteral("127.0.0.1"));
        window.ui->edtFTPPort->setText(QString::number(device->Port()));
        window.ui->edtUserName->setText(QStringLiteral("admin"));
        window.ui->edtPassword->setText(password);
    }

    // The order matters: the device starts, the client connects with the job read from the
    // window's controls and enters the folder, and only then is the log cleared, so the memo holds
    // the upload's lines alone.
    void connectInFolder(const QJsonObject& scenario = deviceScenario(), const QString& folder = QStringLiteral("bin"))
    {
        startDevice(scenario);
        ASSERT_TRUE(ConnectFtp(client, currentJob(), *form)) << client.LastErrorText().toStdString();
        ASSERT_TRUE(client.ChangeRemoteDir(folder));
        form->ClearResultsLog();
    }

    // The QFile is closed when the function returns, which flushes the content before the upload
    // reads the path.
    QString localFile(const QString& name, const QByteArray& content)
    {
        const QString path = local.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // The memo's lines, with the measured transfer time replaced by "<t>".
    QStringList memoLines() const
    {
        // The measured time varies from run to run, so lines of this exact form are replaced and
        // the expected lists can match in full.
        static const QRegularExpression time(QStringLiteral("^Transfer Time: \\d+\\.\\d\\d seconds$"));
        QStringList lines = form->ui->redStatus->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines) {
            if (time.match(line).hasMatch())
                line = QStringLiteral("Transfer Time: <t> seconds");
        }
        return lines;
    }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
    std::unique_ptr<DeviceSimulator> device;
    FtpClient client;
    // The job of the next call, as the window's controls and switches hold it; the callbacks read it.
    const UploadJob& currentJob()
    {
        // The job is refreshed in place rather than returned as a new value, because progress
        // holds a reference to this member and its callbacks read the job of the current call.
        job = form->JobFromControls();
        return job;
    }
    UploadJob job;
    // Declared after job, so job already exists when progress binds to it.
    MyFtpProgress progress{*form, job};
    QTemporaryDir local;
};

// These are the memo's lines as written, leading spaces included; transferTime matches the form
// memoLines gives after replacing the time.
const QString stillConnected = QStringLiteral("     Corvane: Still Connected");
const QString processFinished = QStringLiteral("     Process: SendOnSocketFromSource :-: Finished, success=1");
const QString noFinalReply = QStringLiteral("     Warning: Didn't get Final Reply");
const QString transferTime = QStringLiteral("Transfer Time: <t> seconds");
const QString uploading = QStringLiteral("*** Uploading - BootImage.bin");
const QString unableToUpload = QStringLiteral("*** ERROR: Unable to upload BootImage.bin");

TEST_F(FtpSessionTest, UploadOutcomes)
{
    // The logins field counts the simulator's login events. It is 2 where the upload reconnected
    // after the missing final reply, and 1 otherwise.
    const struct {
        const char* name;
        QJsonArray faults;
        bool ok;
        int logins;
        QStringList lines;
    } cases[] = {
        {"226", {}, true, 1, {uploading, stillConnected, processFinished, transferTime}},
        // libcurl drops the control connection after a timeout: the upload reconnects.
        {"final reply withheld, link up",
         {SimulatorFault("withhold_final_reply")},
         true,
         2,
         {uploading, stillConnected, processFinished, noFinalReply, stillConnected, transferTime}},
        {"final reply withheld, link closed",
         {SimulatorFault("close_after_data")},
         true,
         2,
         {uploading, stillConnected, processFinished, noFinalReply, stillConnected, transferTime}},
        {"426 after all data",
         {SimulatorFault("abort_transfer")},
         false,
         1,
         {uploading, stillConnected, processFinished, stillConnected, unableToUpload,
          "*** ERROR: 426 Connection closed; transfer aborted.", transferTime}},
        {"550 Access is denied",
         {SimulatorFault("deny", {{"command", "STOR"}})},
         false,
         1,
         {uploading, stillConnected, stillConnected, unableToUpload, "*** ERROR: Insufficient Access Level",
          "           - Login as a different user or remove configuration lock", "*** ERROR: 550 Access is denied",
          transferTime}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Error flags are reset for each case, so the check below sees only this case's failure.
        // For example, the 426 case ends with efCommunication and the next case starts again from
        // 0.
        form->ShowExtraDetails = true;
        form->ShowOptionDetails = true;
        form->ErrorFlags = 0;
        // Each case starts a new simulator with its own faults and connects to it afresh.
        connectInFolder(deviceScenario(c.faults));
        // Progress starts at 20 and the upload's share is 30, so every case, whether it passes or
        // fails, must end at 20 + 30 = 50.
        form->SetProgress(20);
        EXPECT_EQ(FtpUploadFile(client, progress, 30, QStringLiteral("BootImage.bin"),
                                localFile(QStringLiteral("image.bin"), QByteArray(200000, 'i')), currentJob(), *form),
                  c.ok);
        EXPECT_EQ(memoLines(), c.lines);
        EXPECT_EQ(form->ErrorFlags, c.ok ? 0 : int(efCommunication));
        EXPECT_EQ(form->Progress(), 50);
        EXPECT_EQ(device->Events("login").size(), size_t(c.logins));
        // After a reconnect the client must be back in the folder it was in before.
        EXPECT_EQ(client.CurrentRemoteDir(), QStringLiteral("bin"));
        EXPECT_EQ(client.Progress(), nullptr);
        EXPECT_EQ(client.IdleTimeoutMs(), form->FtpIdleTimeoutMs);
        // The client disconnects before the next case replaces the device.
        client.Disconnect();
    }
}

TEST_F(FtpSessionTest, CancelDuringAnUploadAbortsIt)
{
    // At 200000 bytes a second, the 24000000-byte file below would take about 120 s, so the cancel
    // at 300 ms lands well inside the transfer.
    connectInFolder(deviceScenario({SimulatorFault("slow_transfer", {{"bytes_per_second", 200000}})}));
    form->SetProgress(10);
    QTimer::singleShot(300, form.get(), [this] { form->btnCancelClick(); });
    // Larger than what the socket buffers swallow at once, so that data is still to go at the cancel.
    EXPECT_FALSE(FtpUploadFile(client, progress, 5, QStringLiteral("BootImage.bin"),
                               localFile(QStringLiteral("image.bin"), QByteArray(24'000'000, 'c')), currentJob(),
                               *form));
    const QStringList lines = memoLines();
    EXPECT_THAT(lines, Contains(QStringLiteral("*** Process Cancelled")));
    EXPECT_THAT(lines, Contains(unableToUpload));
    EXPECT_EQ(lines.last(), transferTime);
    // The data never all went, so the transfer is not marked finished.
    EXPECT_FALSE(progress.TransferFinished);
    // Even a cancelled upload adds its whole share: 10 + 5 = 15.
    EXPECT_EQ(form->Progress(), 15);
}

TEST_F(FtpSessionTest, ConnectAppliesTheWindowAndTheFtpSettings)
{
    const struct {
        const char* name;
        // Each key is written to the FTP section of the fresh window's settings before the
        // connect.
        std::vector<std::pair<const char*, const char*>> ftpKeys;
        bool passiveBox;
        bool extraDetails;
        bool useHostAddr;
        bool epsv;
    } cases[] = {
        {"defaults", {}, false, false, true, false},
        {"extra keys ignored", {{"PassiveUseHostAddr", "0"}, {"PassiveUseEpsv", "1"}}, true, true, true, false},
        {"extra keys applied",
         {{"UseExtraSettings", "1"}, {"PassiveUseHostAddr", "0"}, {"PassiveUseEpsv", "1"}},
         true, false, false, true},
        {"extra settings with their defaults", {{"UseExtraSettings", "1"}}, false, true, true, false},
    };
    // One device serves all cases. Each case gets its own installation and window, so settings
    // written for one case cannot leak into the next.
    startDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation fresh;
        const auto window = StartForm(fresh);
        // The cases show that PassiveUseHostAddr and PassiveUseEpsv count only when
        // UseExtraSettings is 1. With UseExtraSettings alone, the defaults hold: host address on,
        // EPSV off.
        for (const auto& [key, value] : c.ftpKeys)
            window->WriteSetting(QStringLiteral("FTP"), QString::fromLatin1(key), QString::fromLatin1(value));
        pointAtDevice(*window);
        window->ui->cbxUsePassiveMode->setChecked(c.passiveBox);
        window->ShowExtraDetails = c.extraDetails;
        const UploadJob windowJob = window->JobFromControls();
        FtpClient session;
        ASSERT_TRUE(ConnectFtp(session, windowJob, *window));
        EXPECT_EQ(session.Hostname(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(session.Port(), device->Port());
        EXPECT_EQ(session.Passive(), c.passiveBox);
        EXPECT_EQ(session.KeepSessionLog(), c.extraDetails);
        EXPECT_EQ(session.PassiveUseHostAddr(), c.useHostAddr);
        EXPECT_EQ(session.UseEpsv(), c.epsv);
    }
}

TEST_F(FtpSessionTest, ActiveAndPassiveUploads)
{
    const struct {
        const char* name;
        bool passive;
        bool useExtraSettings;
        bool ok;
    } cases[] = {
        {"active", false, false, true},
        {"passive", true, false, true},
        // The device names a wrong address in its PASV reply: followed only when the extra settings say so.
        {"passive, PASV address followed", true, true, false},
    };
    // The device names a wrong address in every PASV reply, in all three cases.
    startDevice(deviceScenario({SimulatorFault("wrong_pasv_address")}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation fresh;
        const auto window = StartForm(fresh);
        window->FtpIdleTimeoutMs = 1000;
        window->WriteSettingBool(QStringLiteral("FTP"), QStringLiteral("UseExtraSettings"), c.useExtraSettings);
        // PassiveUseHostAddr is off in every case, but it counts only when UseExtraSettings is on.
        // So only the third case follows the wrong address, and its upload fails.
        window->WriteSettingBool(QStringLiteral("FTP"), QStringLiteral("PassiveUseHostAddr"), false);
        window->ui->cbxUsePassiveMode->setChecked(c.passive);
        pointAtDevice(*window);
        const UploadJob windowJob = window->JobFromControls();
        MyFtpProgress callbacks(*window, windowJob);
        FtpClient session;
        ASSERT_TRUE(ConnectFtp(session, windowJob, *window));
        ASSERT_TRUE(session.ChangeRemoteDir(QStringLiteral("bin")));
        // The content carries the case's name, so a file left by an earlier case cannot satisfy
        // the check below.
        const QByteArray content = QByteArray("image sent ") + c.name;
        EXPECT_EQ(FtpUploadFile(session, callbacks, 0, QStringLiteral("WebImage.bin"),
                                localFile(QStringLiteral("web"), content), windowJob, *window),
                  c.ok);
        // The device holds exactly this content only when the upload was expected to succeed.
        EXPECT_EQ(device->ReadFile(QStringLiteral("bin/WebImage.bin")) == content, c.ok);
    }
}

TEST_F(FtpSessionTest, ConsoleModeAnnouncesTheConnect)
{
    startDevice();
    form->ConsoleMode = true;
    ASSERT_TRUE(ConnectFtp(client, currentJob(), *form));
    // In console mode the connect attempt is written to the installation's console, with a blank
    // line before and after it.
    EXPECT_EQ(installation.console->written, QByteArray("\nAttempting to connect to: 127.0.0.1\n\n"));
}

// A refusing device chooses its reply text: it reaches the log as the error detail, but none of
// its control characters can retitle, recolour or overwrite a technician's terminal.
TEST_F(FtpSessionTest, AReplyWithControlCharactersIsLoggedEscaped)
{
    form->ShowExtraDetails = true;
    form->ConsoleMode = true;
    // The reply carries escape, bell and carriage-return characters.
    const QString reply = QStringLiteral("550 No\x1b]0;owned\x07\x1b[2J\rOK");
    connectInFolder(deviceScenario({SimulatorFault("deny", {{"command", "STOR"}, {"reply", reply}})}));
    // The console is cleared after the connect, so only the upload's output is checked.
    installation.console->written.clear();
    EXPECT_FALSE(FtpUploadFile(client, progress, 0, QStringLiteral("BootImage.bin"),
                               localFile(QStringLiteral("image.bin"), "image"), currentJob(), *form));
    const QByteArray console = installation.console->written;
    // Escape and bell appear as the text \x1b and \x07, while the carriage return comes out as a
    // line break before "OK".
    EXPECT_THAT(console.toStdString(), HasSubstr("*** ERROR: 550 No\\x1b]0;owned\\x07\\x1b[2J\nOK\n"));
    for (const char control : {'\x1b', '\x07', '\r'})
        EXPECT_FALSE(console.contains(control)) << int(control);
    form->ConsoleMode = false;
}

} // namespace
