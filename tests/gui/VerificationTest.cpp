// "&Verify" through the window against the simulated device: its controls, cursor, console output
// and error lines. The identification with a recording host is in tests/unit/DetermineTargetTest.cpp.

#include "app/ComboValues.h"
#include "support/DeviceSimulator.h"
#include "support/QtPrinters.h"
#include "support/window/RecordingForm.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

const QString password = QStringLiteral("Pw4verify");
const QString rule = QString(34, QLatin1Char('='));
// Sound names recorded by installation.sound: a passing verification plays success once, and a
// reported failure in the window plays failure twice.
const QString success = QStringLiteral("SystemExclamation");
const QString failure = QStringLiteral("SystemHand");
// The lines the default scenario's SysInfo.txt yields once they are logged; the extra-details test
// also finds "bin" holding BootImage.bin beside a "config" folder.
const QStringList defaultSysInfo = {"Model Name: C6600-G1", "M4 Firmware: 2.152", "Model CodeID: 66000001"};

// Every scenario shares the same password, so the credentials startDevice enters log in unless a
// case overwrites edtPassword; faults and extra keys pass through unchanged.
QJsonObject deviceScenario(const QJsonArray& faults = {}, QJsonObject more = {})
{
    return SimulatorScenario(password, faults, std::move(more));
}

// Replaces the device's SysInfo.txt content with text, which lets a case control exactly what the
// verification downloads.
QJsonObject sysInfoScenario(const QString& text)
{
    return deviceScenario({}, {{"sysinfo_text", text}});
}

// The block a successful verification logs.
QStringList systemInformation(const QStringList& sysInfo)
{
    // For defaultSysInfo this gives eight lines: blank, header, rule, blank, the three info lines,
    // rule. The leading blank is there because the memo's text starts with a newline once it is
    // split.
    return QStringList{"", "System Information - 127.0.0.1", rule, ""} + sysInfo + QStringList{rule};
}

// Closing lines of a failed user verification; in console mode the same four lines reach the
// console, joined by newlines.
const QStringList userFailureLines = {
    "", "*** ERROR: Unable to Connect to Corvane.", "",
    "Please check IP Address, User Name/Password, FTP Port, Passive Mode and click verify."};
// Closing lines of a failed automatic verification, which follows an upload, so they hint the
// upload may still have worked.
const QStringList automaticFailureLines = {
    "", "*** POSSIBLE ERROR: Unable to Connect to Corvane.", "", "Upload appeared to succeed but verification failed.",
    "Please check IP Address and click verify."};

// Runs the process in another current folder for the time of one scope.
class CurrentFolder {
public:
    // entered records whether the switch worked; the destructor restores the previous folder
    // either way.
    explicit CurrentFolder(const QString& folder) : previous(QDir::currentPath()) { entered = QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(previous); }
    // Not copyable, so only one destructor restores the folder for each switch.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    bool entered = false;

private:
    QString previous;
};

class VerificationTest : public ::testing::Test {
protected:
    // The firmware file is written before the window starts because startForm points edFlashFile
    // at it.
    void SetUp() override
    {
        installation.writeFile("fw/firmware.bin", "image");
        startForm();
    }

    // A new window on the installation as it now stands (settings written before it count).
    void startForm()
    {
        form = StartForm<RecordingForm>(installation);
        // The short timeouts make the failing cases end quickly. The download uses
        // FtpShortIdleTimeoutMs, which is shorter than the general idle timeout.
        form->SysInfoConnectTimeoutMs = 1500;
        form->FtpIdleTimeoutMs = 1500;
        form->FtpShortIdleTimeoutMs = 1000;
        form->ui->edFlashFile->setText(installation.path("fw/firmware.bin"));
        // Clearing the log and the recorded sounds means that output from start-up never counts in
        // an expectation.
        form->ClearResultsLog();
        installation.sound->played.clear();
    }

    void startDevice(const QJsonObject& scenario = deviceScenario())
    {
        device = std::make_unique<DeviceSimulator>(scenario);
        // A failed start returns only from this helper; the error text names the cause, and the
        // caller's later checks then fail as well.
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        form->ui->edtIPAddress->setText(QStringLiteral("127.0.0.1"));
        form->ui->edtFTPPort->setText(QString::number(device->Port()));
        form->ui->edtUserName->setText(QStringLiteral("admin"));
        form->ui->edtPassword->setText(password);
    }

    // Sets the combo and then calls the change handler itself. The form must then report that
    // model, or the case stops.
    void chooseModel(int id)
    {
        SetComboValue(form->ui->cbCorvaneType, QString::number(id));
        form->cbCorvaneTypeChange();
        ASSERT_EQ(form->SelectedModelId(), id);
    }

    // A run's state before the verification: a memo line, an earlier caption, "&Begin" enabled.
    void resetRunState()
    {
        form->ClearResultsLog();
        form->AddLog(QStringLiteral("earlier line"));
        form->SetResultsCaption(rcDone);
        form->ui->btnBegin->setEnabled(true);
        form->ErrorFlags = 0;
        form->VerifyPassed = true;
        installation.sound->played.clear();
        installation.console->written.clear();
    }

    // Splits on '\n', so an empty memo gives one empty string, not an empty list.
    QStringList memoLines() const { return form->ui->redStatus->toPlainText().split(QLatin1Char('\n')); }
    QString caption() const { return form->ui->gbxResults->title(); }

    TestInstallation installation;
    std::unique_ptr<RecordingForm> form;
    std::unique_ptr<DeviceSimulator> device;
};

TEST_F(VerificationTest, AUserVerificationShowsOnlyTheSystemInformation)
{
    // All cases share one window but each gets its own device, which replaces the one before it.
    const struct {
        const char* name;
        QJsonObject scenario;
        QStringList shown;
    } cases[] = {
        {"the device's file", deviceScenario(), defaultSysInfo},
        // Blank lines around the text are trimmed; control characters reach the log escaped.
        {"blank lines and control characters",
         sysInfoScenario("\r\n  \r\nModel Name: C6600\x1b[2J-G1\r\nM4 Firmware: 2.152\a\r\nModel CodeID: 66000001\r\n"
                         "Serial:\t\x1b]0;owned\x07" "4711\r\n\r\n"),
         {"Model Name: C6600\\x1b[2J-G1", "M4 Firmware: 2.152\\x07", "Model CodeID: 66000001",
          "Serial:\t\\x1b]0;owned\\x074711"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(c.scenario);
        resetRunState();
        // Clicks the button itself, so its link to the handler is tested as well. The other tests
        // call btnVerifyClick directly.
        form->ui->btnVerify->click();

        // "earlier line" is gone: a user verification starts the memo afresh.
        EXPECT_EQ(memoLines(), systemInformation(c.shown));
        EXPECT_EQ(caption(), " Results Log ");
        EXPECT_TRUE(form->ui->btnBegin->isEnabled());
        EXPECT_TRUE(form->VerifyPassed);
        EXPECT_EQ(form->ErrorFlags, 0);
        EXPECT_EQ(installation.sound->played, QStringList{success});
        EXPECT_EQ(installation.prompts->errorBoxes, QStringList());
        // ran holds no entries, so no upload program was launched.
        EXPECT_TRUE(form->ran.isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The downloaded SysInfo.txt is written to WorkFolder and must be gone by now.
        EXPECT_FALSE(QFile::exists(form->WorkFolder + "SysInfo.txt")) << "the local copy is deleted";
        // Exactly one RETR, issued after changing into "/bin".
        ASSERT_EQ(device->Events("retr").size(), 1u);
        EXPECT_EQ(device->Events("retr").front().value("folder").toString(), "/bin");
        EXPECT_TRUE(device->WaitForEvents("disconnect")) << "the session is closed";
    }
}

TEST_F(VerificationTest, AnAutomaticVerificationAddsToTheRunsLog)
{
    startDevice();
    resetRunState();
    // With UserVerify false the verification keeps "earlier line", appends the flash-complete line
    // and sets the upload caption.
    form->UserVerify = false;
    form->btnVerifyClick();

    const QStringList expected = QStringList{"earlier line"} + systemInformation(defaultSysInfo) +
                                 QStringList{"", "Firmware flash complete - verify version above"};
    EXPECT_EQ(memoLines(), expected);
    EXPECT_EQ(caption(), " Upload Status - Done ");
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_TRUE(form->VerifyPassed);
    EXPECT_EQ(form->ErrorFlags, 0);
    EXPECT_EQ(installation.sound->played, QStringList{success});
}

TEST_F(VerificationTest, FailuresInBothKindsOfVerification)
{
    const QString noSuchFile = QStringLiteral("550 No such file or directory.");
    const QStringList accessDenied = {"*** ERROR: Insufficient Access Level",
                                      "           - Login as a different user or remove configuration lock"};
    const struct {
        const char* name;
        QJsonArray faults;
        // Only the "wrong password" case sets this; the others keep the password startDevice
        // entered.
        const char* password;  // nullptr: the right one
        // Stopping the simulator after it started leaves the port number in the form with nothing
        // listening, which gives "Connect Rejected".
        bool closedPort;
        QStringList reported;
    } cases[] = {
        {"no \"bin\" folder",
         {SimulatorFault("deny", {{"command", "CWD"}, {"reply", noSuchFile}})},
         nullptr,
         false,
         {"*** ERROR: Directory not found"}},
        {"\"bin\" refused",
         {SimulatorFault("deny", {{"command", "CWD"}})},
         nullptr,
         false,
         QStringList{"*** ERROR: Directory not found"} + accessDenied},
        {"no \"SysInfo.txt\"",
         {SimulatorFault("deny", {{"command", "RETR"}, {"reply", noSuchFile}})},
         nullptr,
         false,
         {"*** ERROR: Firmware version not found"}},
        {"\"SysInfo.txt\" refused",
         {SimulatorFault("deny", {{"command", "RETR"}})},
         nullptr,
         false,
         QStringList{"*** ERROR: Firmware version not found"} + accessDenied},
        // The download's short idle timeout ends the wait for a final reply that never comes.
        {"final reply to the download withheld",
         {SimulatorFault("withhold_final_reply", {{"command", "RETR"}})},
         nullptr,
         false,
         {"*** ERROR: Firmware version not found"}},
        {"wrong password", {}, "wrong", false, {"*** ERROR: *** Connection Error: Login failure"}},
        {"closed port", {}, nullptr, true, {"*** ERROR: *** Connection Error: Connect Rejected"}},
        {"silent listener",
         {SimulatorFault("silent_listener")},
         nullptr,
         false,
         {"*** ERROR: *** Connection Error: Connected, but failed to receive greeting"}},
    };
    // With the upload idle timeout at 30 s, the 20 s bound below shows that the withheld-reply
    // case ends through the 1000 ms short timeout.
    form->FtpIdleTimeoutMs = 30000;  // only the download's short idle timeout may end the wait for its reply
    for (const auto& c : cases) {
        // Every case runs once as a user verification and once as an automatic one.
        for (const bool user : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (user ? ", user verification" : ", automatic verification"));
            startDevice(deviceScenario(c.faults));
            if (c.password != nullptr)
                form->ui->edtPassword->setText(QString::fromLatin1(c.password));
            if (c.closedPort)
                device->Stop();
            resetRunState();
            form->UserVerify = user;
            QElapsedTimer clock;
            clock.start();
            form->btnVerifyClick();

            const QStringList before = user ? QStringList() : QStringList{"earlier line"};
            // For "\"bin\" refused" as a user verification: three reported lines, then the four
            // lines of userFailureLines. The automatic run has "earlier line" first and uses the
            // five automatic lines.
            EXPECT_EQ(memoLines(), before + c.reported + (user ? userFailureLines : automaticFailureLines));
            EXPECT_EQ(caption(), user ? " Verification - FAILED! " : " Upload Status - Done / Verification - FAILED! ");
            // A failure reported in the window sets both flags; the console and input checks below
            // set efVerification alone.
            EXPECT_EQ(form->ErrorFlags, efVerification | efCommunication);
            // Two failure sounds for one failed verification in the window, unlike one in console
            // mode.
            EXPECT_EQ(installation.sound->played, (QStringList{failure, failure}));
            // A failed verification disables "&Begin", which resetRunState had enabled.
            EXPECT_FALSE(form->ui->btnBegin->isEnabled());
            EXPECT_FALSE(form->VerifyPassed);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_LT(clock.elapsed(), 20000) << "no wait as long as the upload's idle timeout";
        }
    }
}

TEST_F(VerificationTest, InConsoleModeAFailedConnectIsLoggedNotReported)
{
    const struct {
        const char* name;
        const char* password;
        bool closedPort;
    } cases[] = {
        {"closed port", nullptr, true},
        {"wrong password", "wrong", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice();
        if (c.password != nullptr)
            form->ui->edtPassword->setText(QString::fromLatin1(c.password));
        if (c.closedPort)
            device->Stop();
        resetRunState();
        // Console mode is switched off again at once, so later cases and teardown run in window
        // mode.
        form->ConsoleMode = true;
        form->btnVerifyClick();
        form->ConsoleMode = false;

        // The console gets the attempt and generic error lines, then the user failure lines joined
        // by newlines. In both cases the wording is the same whatever the cause of the failure.
        EXPECT_EQ(installation.console->written,
                  "\nAttempting to connect to: 127.0.0.1\n\n"
                  "Error: Unable to connect to device. Please verify connection parameters.\n"
                  "\n*** ERROR: Unable to Connect to Corvane.\n\n"
                  "Please check IP Address, User Name/Password, FTP Port, Passive Mode and click verify.\n");
        EXPECT_EQ(form->ErrorFlags, int(efVerification)) << "no error report, so no communication flag";
        // Only one failure sound here, while a failure reported in the window plays two.
        EXPECT_EQ(installation.sound->played, QStringList{failure});
        EXPECT_FALSE(form->ui->btnBegin->isEnabled());
    }
}

TEST_F(VerificationTest, TheAddressZeroIsRefusedWithoutAConnection)
{
    startDevice();
    form->ui->edtIPAddress->setText(QStringLiteral("0.0.0.0"));
    // The window has to be shown and active for focus to be checked. Focusing edtUserName first
    // makes the move to edtIPAddress visible.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->ui->edtUserName->setFocus();
    resetRunState();
    form->btnVerifyClick();

    EXPECT_EQ(installation.prompts->errorBoxes, QStringList{"Invalid IP Address\nPlease enter a valid address."});
    EXPECT_TRUE(form->ui->edtIPAddress->hasFocus());
    EXPECT_EQ(form->ErrorFlags, int(efVerification));
    EXPECT_FALSE(form->VerifyPassed);
    // The memo and caption stay as resetRunState left them, since the address is refused before
    // anything is logged.
    EXPECT_EQ(memoLines(), QStringList{"earlier line"});
    EXPECT_EQ(caption(), " Upload Status - Done ");
    EXPECT_TRUE(form->ui->btnBegin->isEnabled());
    EXPECT_EQ(installation.sound->played, QStringList());
    // The pause gives any stray connection attempt time to reach the simulator before the
    // connections are counted.
    QTest::qWait(200);
    EXPECT_EQ(device->Events("connect").size(), 0u);
    // The window loses the focus while it is whole: its focus handlers would otherwise run in its destructor.
    form->hide();
}

TEST_F(VerificationTest, AFileThatDoesNotExistIsRefusedForEveryModel)
{
    // Creates fw/folder as a directory, so the "fw/folder" case names something that exists but is
    // not a file.
    installation.writeFile("fw/folder/inside", "x");
    const struct {
        int model;
        const char* file;
    } cases[] = {
        {4, "fw/absent.bin"},
        {0, "fw/absent.bin"},  // not a network model: still refused before anything else
        {4, "fw/folder"},
        {4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + c.file);
        startDevice();
        chooseModel(c.model);
        // An empty name leaves the field empty instead of holding the installation root.
        form->ui->edFlashFile->setText(*c.file ? installation.path(c.file) : QString());
        resetRunState();
        // resetRunState does not clear errorBoxes, so they are cleared here and each case counts
        // only its own box.
        installation.prompts->errorBoxes.clear();
        form->btnVerifyClick();

        EXPECT_EQ(installation.prompts->errorBoxes,
                  QStringList{"File Does not exist. Please select\nan existing file and try again."});
        // The refused name is cleared from the field.
        EXPECT_EQ(form->ui->edFlashFile->text(), QString());
        EXPECT_EQ(form->ErrorFlags, int(efVerification));
        EXPECT_FALSE(form->VerifyPassed);
        EXPECT_TRUE(form->ran.isEmpty());
        EXPECT_EQ(memoLines(), QStringList{"earlier line"});
        EXPECT_EQ(device->Events("connect").size(), 0u);
    }
}

TEST_F(VerificationTest, AModelOutsideTheNetworkFamilyStartsTheUploadInstead)
{
    const struct {
        int model;
        QStringList ran;
        bool verified;
    } cases[] = {
        {0, {"adapter"}, false},
        {9, {"run-file"}, false},
        {10, {}, true},  // the display counts as a network model here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The model is chosen before the device starts; each case starts a fresh simulator for
        // that model.
        chooseModel(c.model);
        startDevice();
        form->ui->edFlashFile->setText(installation.path("fw/firmware.bin"));
        // ran is cleared so it holds only what this case launched.
        form->ran.clear();
        resetRunState();
        form->btnVerifyClick();

        // Model 0 launches "adapter" and model 9 launches "run-file", with no connection. Model 10
        // verifies over one connection and launches nothing.
        EXPECT_EQ(form->ran, c.ran);
        EXPECT_EQ(form->VerifyPassed, c.verified);
        EXPECT_EQ(device->Events("connect").size(), c.verified ? 1u : 0u);
        EXPECT_EQ(form->ErrorFlags, 0);
        EXPECT_EQ(installation.prompts->errorBoxes, QStringList());
    }
}

TEST_F(VerificationTest, ExtraDetailsShowTheListingsAndSaveTheSessionLog)
{
    // The ini file is written before a new window starts, because only a window started afterwards
    // reads ShowExtraDetails.
    installation.writeFile("Quillmark.ini", "[Debug]\nShowExtraDetails=1\n");
    startForm();
    const QString noSuchFile = QStringLiteral("550 No such file or directory.");
    const struct {
        const char* name;
        QJsonArray faults;
        QString reported;
        bool binListing;
    } cases[] = {
        {"no \"bin\" folder", {SimulatorFault("deny", {{"command", "CWD"}, {"reply", noSuchFile}})}, "Directory not found", false},
        {"no \"SysInfo.txt\"",
         {SimulatorFault("deny", {{"command", "RETR"}, {"reply", noSuchFile}})},
         "Firmware version not found",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startDevice(deviceScenario(c.faults));
        resetRunState();
        // A fresh temporary current folder for each case, because the session log is expected in
        // the current folder and not in the installation.
        QTemporaryDir current;
        {
            // The inner scope restores the previous folder before the checks, while the temporary
            // folder still holds the log.
            const CurrentFolder inside(current.path());
            ASSERT_TRUE(inside.entered);
            form->btnVerifyClick();
        }
        const QStringList memo = memoLines();
        ASSERT_GE(memo.size(), 4);
        // The first four memo lines are the error, the server's 550 reply, the "Initial directory"
        // heading and a blank line.
        EXPECT_EQ(memo.mid(0, 4), (QStringList{"*** ERROR: " + c.reported, "*** ERROR: " + noSuchFile,
                                               "Initial directory", ""}));
        // The login folder's listing shows the two folders; "bin" holds the device's files.
        const auto listed = [&](const QString& name) {
            // Counts listing entries (lines starting with 'd' or '-') that end in a space and the
            // name. A name can then be found as a listed entry without matching other text.
            return std::count_if(memo.begin(), memo.end(), [&](const QString& line) {
                return line.startsWith('d') || line.startsWith('-') ? line.endsWith(" " + name) : false;
            });
        };
        EXPECT_EQ(listed("bin"), 1);
        EXPECT_EQ(listed("config"), 1);
        // The bin listing appears only when changing into "bin" succeeded, that is in the RETR
        // case.
        EXPECT_EQ(memo.contains("Bin Directory Listing"), c.binListing);
        EXPECT_EQ(listed("BootImage.bin"), c.binListing ? 1 : 0);
        // The last four memo lines are the user failure lines.
        EXPECT_EQ(memo.mid(memo.size() - 4), userFailureLines);
        for (const QString& line : memo) {
            // Line endings from the server must reach the memo with no carriage returns left.
            EXPECT_FALSE(line.contains('\r'));
        }

        const QString memoText = form->ui->redStatus->toPlainText();
        // The memo shows the password step as "PASS ****", and the real password appears nowhere
        // in it.
        EXPECT_THAT(memo, Contains("PASS ****"));
        EXPECT_THAT(memo, Contains(noSuchFile));
        EXPECT_THAT(memoText.toStdString(), Not(HasSubstr(password.toStdString())));

        const QString saved = current.filePath("sessionLog.txt");
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromLatin1(file.readAll());
        EXPECT_THAT(log.toStdString(), HasSubstr("PASS ****\r\n"));
        EXPECT_THAT(log.toStdString(), Not(HasSubstr(password.toStdString())));
        // The same dialogue as in the log, line by line.
        QStringList logLines = log.split("\r\n");
        // The log ends with "\r\n", so the split leaves an empty last element, which is removed
        // before comparing.
        ASSERT_EQ(logLines.takeLast(), QString());
        // Every line of the saved log also appears in the memo.
        EXPECT_THAT(memo, IsSupersetOf(logLines));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &status), 0);
        // The saved log may be read and written only by its owner.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_FALSE(QFile::exists(installation.path("sessionLog.txt")));
    }

    // A verification that succeeds writes no session log.
    startDevice();
    resetRunState();
    QTemporaryDir current;
    {
        const CurrentFolder inside(current.path());
        form->btnVerifyClick();
    }
    EXPECT_TRUE(form->VerifyPassed);
    // A passing run leaves the current folder with no session log, even with extra details on.
    EXPECT_FALSE(QFile::exists(current.filePath("sessionLog.txt")));
    EXPECT_EQ(memoLines(), systemInformation(defaultSysInfo));
}

} // namespace
