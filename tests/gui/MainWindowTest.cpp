/*
 * Checks the main window as built from its form: the names and captions of its widgets at the
 * first start, its menu items with their status tips and visibility, the About dialog while the
 * window is busy, the registry of product skins, and destroying a window whose editor holds the
 * focus. Each test builds a window through StartForm from a TestInstallation, and reads back what
 * the installation's prompts and console recorded instead of looking at real dialogs. The fixture
 * tests never show the window; the skin and lifetime tests make their own installation, and the
 * lifetime test reuses one installation for five windows in a row.
 */
#include "skins/OrvexSkins.h"
#include "support/window/TestInstallation.h"
#include "ui_FrmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

// Tests in this fixture only read the properties of the window StartForm returns; they never show
// it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { form = StartForm(installation); }

    TestInstallation installation;
    std::unique_ptr<TMainForm> form;
};

// Returns the caption for the three kinds of widget that have one and an empty string otherwise,
// so a widget of another kind fails any non-empty caption comparison.
QString textOf(QWidget* widget)
{
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return {};
}

TEST_F(MainWindowTest, ComponentsCarryTheirNamesAndCaptions)
{
    // Captions must match exactly, including the spaces around group titles and the "&" that marks
    // a mnemonic.
    const std::pair<const char*, const char*> captions[] = {
        {"gbxSelectCorvane", " Select Model "},
        {"lbCorvaneType", "Model:"},
        // The start-up model, "6600", is a network model: its port group asks for the IP address.
        {"gbxSelectPort", " Select Corvane IP Address "},
        {"lbCommPort", "IP:"},
        {"gbxSelectFile", " Select File "},
        {"grpbxSecurity", " Set Security "},
        {"lblUserName", "User Name:"},
        {"lblPassword", "Password:"},
        {"grpbxFTP", " Set Port "},
        {"lblFTPPort", "FTP Port:"},
        {"cbxUsePassiveMode", "Use Passive Mode"},
        {"grpbxTabulon", "Upgrade and Upload Custom Modbus Map (during firmware upload)  "},
        {"lblTabulonDatabase", "Select Tabulon Database:"},
        {"grpbxCLogic", "Upgrade and Upload Corvane Logic File (during firmware upload)  "},
        {"lblCLogicFile", "Select Corvane Logic File:"},
        {"lblCLogicWarning", "Corvane Logic IDE not installed"},
        {"gbx4Instructions", " Instructions "},
        {"gbxVerifyFile", " Verify File "},
        {"btnVerify", "&Verify"},
        {"gbxStartDownload", " Start Upload "},
        {"btnBegin", "&Begin"},
        {"btnCancel", "&Cancel"},
        {"lbStatus", "Status"},
        {"lbSize", "Size"},
        {"lbRetries", "Retries"},
        {"lblRate", "KB/Sec"},
        {"lblBytesSent", "Bytes Sent"},
        {"gbxResults", " Results Log "},
    };
    for (const auto& [name, caption] : captions) {
        auto* widget = form->findChild<QWidget*>(name);
        // Stops at the first missing name instead of going on with a null widget.
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(textOf(widget), QString::fromUtf8(caption)) << name;
    }
    // These widgets have no fixed caption; they only have to exist under these names.
    for (const char* name : {"cbCorvaneType", "cbCOMPort", "edtIPAddress", "edFlashFile", "edtUserName", "edtPassword",
                             "edtFTPPort", "edtDatabaseFile", "edtCLogicFile", "redReminder", "edtSteps",
                             "ProgressBar", "edProgress", "edRetryProgress", "redStatus", "StatusLine", "pnlMainTop",
                             "pnlPrimarySettings", "pnlSecurity", "pnlSecurityTop", "pnlTabulon", "pnlCorvaneLogic",
                             "pnlReminder", "pnlDownloadRight", "spVersion", "spClock"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;

    EXPECT_EQ(form->ui->edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ui->edtFTPPort->text(), "21");
    EXPECT_EQ(form->ui->pnlRun->maximumHeight(), 65);
    EXPECT_FALSE(form->ui->cbCorvaneType->isEditable());
    EXPECT_FALSE(form->ui->redReminder->isEnabled());
    EXPECT_TRUE(form->ui->edtSteps->isReadOnly());
    // The status bar shows the version that the build passes in as QUILLMARK_VERSION.
    EXPECT_EQ(form->findChild<QLabel*>("spVersion")->text(), QStringLiteral(QUILLMARK_VERSION));
}

TEST_F(MainWindowTest, MenusAndTheirHiddenItems)
{
    struct Item {
        const char* name;
        const char* caption;
        const char* hint;
        bool visible;
    };
    // Each row holds the action's name, its text, its status-bar hint and whether it is visible at
    // start; the two serial items exist but start hidden.
    const Item items[] = {
        {"dxbrbtnExit1", "E&xit", "Exit application", true},
        {"dxbrbtnAvailableModels", "Available &Models", "Available Models", true},
        {"dxbrbtnAdvancedCommunicationSettings1", "&Advanced Serial Settings",
         "Set Advanced Communication Settings for 44xx/QX-IV devices", false},
        {"dxbrbtnRefreshPorts", "&Refresh Serial Ports", "Refresh Serial Ports", false},
        {"dxbrbtnHelpAboutItem", "&About...", "Show program information", true},
    };
    for (const Item& item : items) {
        auto* action = form->findChild<QAction*>(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), item.caption);
        EXPECT_EQ(action->statusTip(), item.hint);
        EXPECT_EQ(action->isVisible(), item.visible) << item.name;
    }
    QStringList menus;
    // The menu bar's top-level actions, read in the order they appear.
    for (QAction* action : form->ui->dxbrmngr1Bar1->actions())
        menus.append(action->text());
    EXPECT_EQ(menus, (QStringList{"&File", "&Options", "&Help"}));
    // QMenu::actions also lists hidden actions, so the two hidden serial items still count toward
    // the three and keep their places.
    const QList<QAction*> options = form->ui->dxbrsbtmOptions1->actions();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0]->objectName(), "dxbrbtnAvailableModels");
    EXPECT_EQ(options[1]->objectName(), "dxbrbtnAdvancedCommunicationSettings1");
    EXPECT_EQ(options[2]->objectName(), "dxbrbtnRefreshPorts");
}

// Even while the window is busy the About item stays enabled and opens the dialog, which the test
// reads through a queued script.
TEST_F(MainWindowTest, AboutShowsTheProductAndStaysAvailableWhileBusy)
{
    form->SetBusy(true);
    ASSERT_TRUE(form->ui->dxbrbtnHelpAboutItem->isEnabled());
    QString product;
    // The script reads the product label and accepts the dialog, so trigger() returns without
    // anyone clicking.
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        product = dialog.findChild<QLabel*>("lblProductName")->text();
        return int(QDialog::Accepted);
    });
    form->ui->dxbrbtnHelpAboutItem->trigger();
    EXPECT_EQ(installation.prompts->dialogsShown, QStringList{"AboutBox"});
    EXPECT_TRUE(product.contains("Quillmark"));
    // Ends the busy state that the test set.
    form->SetBusy(false);
}

// Registering the painters makes both product skins known with a non-empty style sheet, and a new
// window applies the first skin's sheet to the whole application; after they are unregistered, a
// new window leaves the application without a sheet and raises no error box.
TEST(SkinTest, BothProductSkinsRegisterAndTheMainSkinApplies)
{
    RegisterSkinPainters();
    EXPECT_EQ(ProductSkinNames(), (QStringList{"PellardPro", "PellardProSub"}));
    for (const QString& name : ProductSkinNames()) {
        EXPECT_TRUE(SkinRegistered(name)) << name.toStdString();
        EXPECT_FALSE(SkinStyleSheet(name).isEmpty());
    }
    TestInstallation installation;
    auto form = StartForm(installation);
    EXPECT_EQ(qApp->styleSheet(), SkinStyleSheet("PellardPro"));

    UnregisterSkinPainters();
    EXPECT_FALSE(SkinRegistered("PellardPro"));
    // The first window's sheet stays on qApp, so it is cleared here; otherwise the empty-sheet
    // check below would still see it.
    qApp->setStyleSheet(QString());
    auto unskinned = StartForm(installation);  // starts without the skins and without a message
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(installation.prompts->errorBoxes.isEmpty());
}

} // namespace

namespace {

// Each editor in turn gets the focus in a shown, active window, which is then destroyed.
TEST(MainWindowLifetimeTest, ClosingWithAFocusedEditorRunsNoHandlerOnTheWayOut)
{
    TestInstallation installation;
    for (const char* editor : {"edtIPAddress", "edtFTPPort", "edtUserName", "edtPassword", "edFlashFile"}) {
        auto form = StartForm(installation);
        form->show();
        form->activateWindow();
        auto* field = form->findChild<QWidget*>(editor);
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Lets the focus-in event arrive, so the editor really holds the focus when the window
        // goes.
        QCoreApplication::processEvents();
        form.reset();  // must not crash in a focus-out handler
    }
}

} // namespace
