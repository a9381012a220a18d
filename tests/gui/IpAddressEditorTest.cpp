// The device's IP address editor as a technician types into it, from a fresh installation: what it
// refuses, how it says so, and that "&Verify" and "&Begin" refuse an address that is not whole.

#include "app/IpAddressEditor.h"
#include "run/DeviceAddress.h"
#include "platform/ini/IniFile.h"
#include "support/DeviceSimulator.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// Shared by the simulated device's credentials and the text typed into the password field, so a
// verification can log in.
const QString password = QStringLiteral("Addr_pw3");
// QTest::keyClicks waits this long before each key, so the field's checks and its textChanged
// handler run between keystrokes.
constexpr int keyDelayMs = 1;
// Exact text of the error box that both "&Verify" and "&Begin" must raise; it is compared as a
// one-element list, so a second box also fails the check.
const QString invalidAddressBox = QStringLiteral("Invalid IP Address\nPlease enter a valid address.");

// Each test gets a fresh installation with the documents and one firmware image, and a window that
// is shown and active so mouse clicks and keys reach the focused field.
class IpAddressEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.installDocuments();
        // The file must exist because chooseFirmware types its full path into the file field.
        installation.writeFile("fw/C6600_2152.BIN", "image");
        form = StartForm(installation);
        form->show();
        form->activateWindow();
        // A fatal failure in SetUp skips the test body, so no test types into a window that would
        // not receive the keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The first start shows the network model 6600 and its address field.
        ASSERT_TRUE(form->ui->edtIPAddress->isVisible());
        // Connected after the first start, so the list holds only the texts produced by typing;
        // tests use it to prove an intermediate text was never shown.
        QObject::connect(form->ui->edtIPAddress, &QLineEdit::textChanged,
                         [this](const QString& text) { addressesShown.append(text); });
    }
    void TearDown() override
    {
        // The window loses the focus while it is whole: its focus handlers would otherwise run in its destructor.
        form->hide();
    }

    // Clicks into the field, selects what it holds and types over it, the window having its turn
    // between the keys as it has between a person's keystrokes.
    void typeInto(QLineEdit* field, const QString& text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        // Ctrl+A selects the whole content, so the typed text replaces what the field held instead
        // of being appended to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text, Qt::NoModifier, keyDelayMs);
    }
    void typeAddress(const QString& text) { typeInto(form->ui->edtIPAddress, text); }
    void chooseFirmware() { typeInto(form->ui->edFlashFile, installation.path("fw/C6600_2152.BIN")); }

    QString storedAddress() const
    {
        // "(none)" comes back when the key is absent, which keeps a missing key apart from an
        // empty stored address.
        return IniFile(installation.path("Quillmark.ini")).ReadString("Default", "IPAddress_6600", "(none)");
    }
    // Tests compare this text before and after a click to show that nothing was logged and no run
    // started.
    QString log() const { return form->ui->redStatus->toPlainText(); }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form;
    QStringList addressesShown;
};

// "300" fails at its third digit because 300 exceeds 255, so the field keeps "30" with a tip and
// leaves "30" selected.
TEST_F(IpAddressEditorTest, ANumberAbove255IsRefusedWithATipAndNeverJoinedToTheNextPart)
{
    typeAddress("300");
    EXPECT_EQ(form->ui->edtIPAddress->text(), "30");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "300 is out of range: each part of an address is a number from 0 to 255.");
    EXPECT_EQ(form->ui->edtIPAddress->selectedText(), "30") << "the digits typed next replace the refused number";

    // keyClicks is used directly rather than typeInto, so the dot is typed over the selection that
    // the refusal left behind.
    QTest::keyClicks(form->ui->edtIPAddress, ".1.1.1", Qt::NoModifier, keyDelayMs);
    EXPECT_EQ(form->ui->edtIPAddress->text(), "1.1.1");
    // On failure the message prints every text the field went through, in order.
    EXPECT_FALSE(addressesShown.contains("30.1.1.1")) << addressesShown.join(' ').toStdString();
    EXPECT_FALSE(addressesShown.contains("30.")) << addressesShown.join(' ').toStdString();
    // The field stores every accepted change, even an address that is not whole.
    EXPECT_EQ(storedAddress(), "1.1.1");

    // The address is typed again properly.
    typeAddress("30.1.1.1");
    EXPECT_EQ(form->ui->edtIPAddress->text(), "30.1.1.1");
    EXPECT_EQ(storedAddress(), "30.1.1.1");
}

TEST_F(IpAddressEditorTest, EveryRefusedEntryTellsTheAllowedRange)
{
    const struct {
        const char* typed;
        const char* shown;
        const char* tip;
    } cases[] = {
        {"192.168.1.256", "192.168.1.25", "256 is out of range: each part of an address is a number from 0 to 255."},
        {"1.2.3.4.5", "1.2.3.5", "An IP address is four numbers from 0 to 255, separated by dots."},
        {"10.a", "10.", "An IP address is four numbers from 0 to 255, separated by dots."},
        {"01", "0", "An IP address is four numbers from 0 to 255, separated by dots."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // QToolTip::text() is empty while no tip is visible, so hiding it first makes each row's
        // check see only its own tip.
        QToolTip::hideText();
        typeAddress(c.typed);
        EXPECT_EQ(form->ui->edtIPAddress->text(), c.shown);
        EXPECT_EQ(QToolTip::text(), c.tip);
    }
    QToolTip::hideText();
    typeAddress("10.0.0.255");
    EXPECT_EQ(form->ui->edtIPAddress->text(), "10.0.0.255");
    EXPECT_FALSE(QToolTip::isVisible()) << "a whole address is taken without a word";
}

TEST_F(IpAddressEditorTest, VerifyRefusesAnAddressThatIsNotWholeWithoutConnecting)
{
    chooseFirmware();
    // The file is chosen first so that the button is enabled and the refusal can only come from
    // the address.
    ASSERT_TRUE(form->ui->btnVerify->isEnabled());
    for (const char* address : {"127.0.0.", "127.0.0", "127", "", "0.0.0.0"}) {
        SCOPED_TRACE(address);
        // The boxes and flags are reset for each address, so each one is judged by itself.
        installation.prompts->errorBoxes.clear();
        form->ErrorFlags = 0;
        typeAddress(address);
        QTest::mouseClick(form->ui->btnVerify, Qt::LeftButton);

        EXPECT_EQ(installation.prompts->errorBoxes, QStringList{invalidAddressBox});
        EXPECT_TRUE(form->ui->edtIPAddress->hasFocus());
        EXPECT_EQ(form->ErrorFlags, int(efVerification));
        EXPECT_FALSE(log().contains("DNS")) << log().toStdString();
        EXPECT_FALSE(log().contains("ERROR")) << log().toStdString();
    }
}

TEST_F(IpAddressEditorTest, BeginRefusesAnAddressMadeIncompleteAfterAVerification)
{
    DeviceSimulator device({{"user", "admin"}, {"password", password}});
    ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
    chooseFirmware();
    typeAddress("127.0.0.1");
    typeInto(form->ui->edtFTPPort, QString::number(device.Port()));
    typeInto(form->ui->edtPassword, password);
    QTest::mouseClick(form->ui->btnVerify, Qt::LeftButton);
    ASSERT_TRUE(form->ui->btnBegin->isEnabled()) << log().toStdString();
    const QString verifiedLog = log();
    // Waiting for the verification's disconnect means that its own connection is already in the
    // count taken next.
    ASSERT_TRUE(device.WaitForEvents("disconnect"));
    const size_t connections = device.Events("connect").size();

    typeAddress("127.0.0.");
    QTest::mouseClick(form->ui->btnBegin, Qt::LeftButton);

    EXPECT_EQ(installation.prompts->errorBoxes, QStringList{invalidAddressBox});
    EXPECT_TRUE(form->ui->edtIPAddress->hasFocus());
    EXPECT_EQ(log(), verifiedLog) << "no run started";
    EXPECT_FALSE(form->ui->btnCancel->isEnabled());
    // The pause gives any connection that a run had started time to reach the simulator before the
    // count is compared.
    QTest::qWait(200);
    EXPECT_EQ(device.Events("connect").size(), connections);
}

TEST(DeviceAddressTest, OnlyAWholeAddressOtherThanZeroIsADeviceAddress)
{
    for (const char* address : {"127.0.0.1", "10.0.0.5", "255.255.255.255", "0.0.0.1"})
        EXPECT_TRUE(IsDeviceAddress(address)) << address;
    for (const char* address : {"0.0.0.0", "127.0.0.", "127.0.0", "", "300.1.1.1", "01.2.3.4", "localhost", " 1.2.3.4"})
        EXPECT_FALSE(IsDeviceAddress(address)) << address;
}

} // namespace
