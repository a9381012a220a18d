/*
 * Tests the advanced serial settings dialog through the main form. Each test may write a
 * Quillmark.ini, then starts the form and creates its dialogs. It then either inspects the dialog
 * directly or opens it from its menu item with a queued script that edits it, presses a button and
 * returns the result. Shown captures what the dialog displays, so a whole display compares with
 * one ==. Stored keys are checked one by one with storedSetting, or byte for byte against the raw
 * settings file. The last test covers the COM port box of the main form.
 */
#include "PresentationSupport.h"

#include "app/dialogs/Dlg_AdvCommSettings.h"
#include "ui_Dlg_AdvCommSettings.h"
#include "ui_Dlg_EditorBase.h"

#include <QAction>
#include <QButtonGroup>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// What the dialog shows, as the user reads it.
struct Shown {
    QString baud;
    QString dataBits;
    QString parity;
    // Stop-bit captions carry trailing spaces, such as "1     " and "1.5 ", and are compared
    // exactly as shown.
    QString stopBits;
    QString modem;
    QStringList texts;  // timeout, retries, presend delay, wait factor, pad bytes
    // Check-box states in this order: send CRC, erase image buffer, packets together, verbose.
    QList<bool> ticked;

    // The defaulted operator compares every member in declaration order, so the texts and flags
    // must be listed in the same order everywhere.
    bool operator==(const Shown&) const = default;
};

QString checkedIn(QGroupBox* group)
{
    for (QRadioButton* button : group->findChildren<QRadioButton*>())
        if (button->isChecked())
            return button->text();
    return QStringLiteral("<none>");
}

// Reads every control through the dialog's ui. The lists are built in the order that defaultsShown
// and expectedLoad use.
Shown shownBy(TAdvCommSettingsForm& dialog)
{
    const auto& ui = *dialog.ui;
    return {ui.cbBaudRate->currentText(),
            checkedIn(ui.rgrpDataBits),
            checkedIn(ui.rgrpParity),
            checkedIn(ui.rgrpStopBits),
            checkedIn(ui.rgrpModem),
            {ui.edTimeOut->text(), ui.edRetries->text(), ui.edtPresendDelay->text(), ui.edtWaitFactor->text(),
             ui.edtPadBytes->text()},
            {ui.ckbxSendCRC->isChecked(), ui.ckbxEraseImageBuffer->isChecked(), ui.ckbxPacketsTogether->isChecked(),
             ui.ckbxVerboseMode->isChecked()}};
}

// What the dialog shows with no stored keys, and also what "Set to Defaults" must produce.
const Shown defaultsShown = {"115200", "8", "none", "1     ", "YModem", {"5000", "10", "50", "1.0", "0"},
                             {false, false, false, false}};

// The fourteen keys OK writes under [Default]. Entry i pairs with expected[i] in the OK test.
const char* const serialKeys[] = {"BaudRate",     "DataBits",   "Parity",   "Timeout", "Retries",
                                  "ModemType",    "StopBits",   "PresendDelay", "WaitFactor", "PadBytes",
                                  "SendCRC", "EraseImageBuffer", "SendPacketsTogether", "VerboseOutput"};

class SerialSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { writeInstructionDocuments(installation); }

    // The settings file is written before the form starts, so the form reads it at startup. An
    // empty argument writes no file. CreateDialogs makes the dialogs findable with findChild
    // before they are ever opened.
    std::unique_ptr<TMainForm> start(const QByteArray& settings = {})
    {
        if (!settings.isEmpty())
            installation.writeFile(QStringLiteral("Quillmark.ini"), settings);
        auto form = StartForm(installation);
        form->CreateDialogs();
        return form;
    }

    // Opens the dialog through its menu item and runs the script on it.
    void open(TMainForm& form, std::function<int(TAdvCommSettingsForm&)> script)
    {
        // The script is queued before the menu item is triggered, so it is in place when the
        // dialog is shown. Its return value is taken as the dialog's result.
        installation.prompts->dialogScripts.push_back(
            [script](QDialog& dialog) { return script(static_cast<TAdvCommSettingsForm&>(dialog)); });
        form.ui->dxbrbtnAdvancedCommunicationSettings1->trigger();
    }

    // Raw bytes, so that a cancel can be shown to leave the file unchanged to the byte.
    QByteArray settingsFile() const { return installation.readFile(QStringLiteral("Quillmark.ini")); }

    TestInstallation installation;
};

TEST_F(SerialSettingsDialogTest, ItsLayoutAndCaptions)
{
    auto form = start();
    // The dialog already exists after CreateDialogs, so its layout can be read without opening it.
    TAdvCommSettingsForm& dialog = *form->findChild<TAdvCommSettingsForm*>();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Advanced Serial Communications"));
    EXPECT_EQ(dialog.baseUi->lblTitleText->text(), QStringLiteral("Advanced Serial Communications"));
    // In this dialog the QXIV group is hidden and the 44xx group is shown.
    EXPECT_TRUE(dialog.ui->grpbxQXIV->isHidden());
    EXPECT_FALSE(dialog.ui->grpbx44xx->isHidden());
    EXPECT_EQ(dialog.ui->rgrpDataBits->title(), QStringLiteral("Data Bits: "));
    EXPECT_EQ(dialog.ui->rgrpParity->title(), QStringLiteral("Parity:  "));
    EXPECT_EQ(dialog.ui->rgrpStopBits->title(), QStringLiteral("Stop Bits:  "));
    EXPECT_EQ(dialog.ui->rgrpModem->title(), QStringLiteral("Modem Type: "));
    EXPECT_EQ(dialog.ui->ckbxSendCRC->text(), QStringLiteral("Actvate ROM Image"));
    EXPECT_EQ(dialog.ui->btnDefaults->text(), QStringLiteral("Set to Defaults"));
    QStringList bauds;
    for (int i = 0; i < dialog.ui->cbBaudRate->count(); ++i)
        bauds.append(dialog.ui->cbBaudRate->itemText(i));
    EXPECT_EQ(bauds, BaudRateItems());
    // As designed, the controls hold the defaults.
    EXPECT_TRUE(shownBy(dialog) == defaultsShown);
}

TEST_F(SerialSettingsDialogTest, WithoutStoredKeysItShowsTheDefaultsThatSetToDefaultsSets)
{
    auto form = start();
    Shown loaded;
    Shown afterDefaults;
    open(*form, [&](TAdvCommSettingsForm& dialog) {
        loaded = shownBy(dialog);
        // OK starts disabled and needs an edit before it enables.
        EXPECT_FALSE(dialog.baseUi->btnOk->isEnabled());
        // "Set to Defaults" enables OK even though the displayed values do not change.
        dialog.ui->btnDefaults->click();
        afterDefaults = shownBy(dialog);
        EXPECT_TRUE(dialog.baseUi->btnOk->isEnabled());
        dialog.baseUi->btnCancel->click();
        return dialog.result();
    });
    EXPECT_TRUE(loaded == defaultsShown);
    EXPECT_TRUE(afterDefaults == defaultsShown);
    // Cancel writes nothing, so the BaudRate key is still absent after the dialog closes.
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("BaudRate")),
              QStringLiteral("<missing>"));
}

TEST_F(SerialSettingsDialogTest, OkWritesAllFourteenKeysWithTheLoadedValues)
{
    // Only some keys are stored. The loaded display must mix these values with defaults for the
    // keys that are missing.
    auto form = start("[Default]\nParity=2\nTimeout=250\nStopBits=1\nPresendDelay=75\nWaitFactor=2.5\nSendCRC=1\n"
                      "VerboseOutput=1\n");
    Shown loaded;
    open(*form, [&](TAdvCommSettingsForm& dialog) {
        loaded = shownBy(dialog);
        // Changing the baud rate is the edit that enables OK, so the click below saves.
        dialog.ui->cbBaudRate->setCurrentText(QStringLiteral("57600"));
        EXPECT_TRUE(dialog.baseUi->btnOk->isEnabled());
        dialog.baseUi->btnOk->click();
        return dialog.result();
    });
    // Stored Parity=2 shows "even" and StopBits=1 shows "1.5 ". Timeout, delay, wait factor and
    // the two ticks come from the file, and the rest are defaults.
    const Shown expectedLoad = {"115200", "8", "even", "1.5 ", "YModem", {"250", "10", "75", "2.5", "0"},
                                {true, false, false, true}};
    EXPECT_TRUE(loaded == expectedLoad);

    // All fourteen keys are written, including those the file lacked. Lists are stored as indexes,
    // not captions: the chosen "57600" is written as "7", and the shown data bits "8" as "1".
    const QString expected[] = {"7", "1", "2", "250", "10", "0", "1", "75", "2.5", "0", "1", "0", "0", "1"};
    for (size_t i = 0; i < std::size(serialKeys); ++i)
        EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QLatin1String(serialKeys[i])), expected[i])
            << serialKeys[i];
}

TEST_F(SerialSettingsDialogTest, EditsLeftByCancelAreReloadedFromTheSettings)
{
    // ModemType=1 is the XModem choice, as the reopened display below shows.
    auto form = start("[Default]\nModemType=1\n");
    const QByteArray before = settingsFile();
    open(*form, [&](TAdvCommSettingsForm& dialog) {
        // Three edits of different kinds, all dropped by the Cancel that follows.
        dialog.ui->rbModemYModem->click();
        dialog.ui->edRetries->setText(QStringLiteral("3"));
        dialog.ui->ckbxEraseImageBuffer->setChecked(true);
        EXPECT_TRUE(dialog.baseUi->btnOk->isEnabled());
        dialog.baseUi->btnCancel->click();
        return dialog.result();
    });
    EXPECT_EQ(settingsFile(), before);

    Shown reopened;
    // The second opening must show the stored XModem and default values, not the abandoned edits.
    // The script returns Rejected without pressing any button.
    open(*form, [&](TAdvCommSettingsForm& dialog) {
        reopened = shownBy(dialog);
        return int(QDialog::Rejected);
    });
    Shown expected = defaultsShown;
    expected.modem = QStringLiteral("XModem");
    EXPECT_TRUE(reopened == expected);
}

TEST_F(SerialSettingsDialogTest, StoredIndexesOutsideTheirListsShowTheDefaults)
{
    // Every stored index is outside its list, including -1. The display must fall back to the
    // defaults instead of leaving a group with nothing checked.
    auto form = start("[Default]\nBaudRate=12\nDataBits=-1\nParity=3\nStopBits=9\nModemType=2\n");
    Shown loaded;
    open(*form, [&](TAdvCommSettingsForm& dialog) {
        loaded = shownBy(dialog);
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(loaded == defaultsShown);
}

TEST_F(SerialSettingsDialogTest, EveryEditEnablesOk)
{
    auto form = start();
    using Edit = std::function<void(TAdvCommSettingsForm&)>;
    // One edit for each control that Shown reads, so no control is left out of the check that an
    // edit enables OK.
    const std::pair<const char*, Edit> edits[] = {
        {"baud rate", [](auto& d) { d.ui->cbBaudRate->setCurrentIndex(0); }},
        {"data bits", [](auto& d) { d.ui->rbDataBits7->click(); }},
        {"parity", [](auto& d) { d.ui->rbParityOdd->click(); }},
        {"stop bits", [](auto& d) { d.ui->rbStopBits2->click(); }},
        {"modem", [](auto& d) { d.ui->rbModemXModem->click(); }},
        {"timeout", [](auto& d) { d.ui->edTimeOut->setText(QStringLiteral("1")); }},
        {"retries", [](auto& d) { d.ui->edRetries->setText(QStringLiteral("1")); }},
        {"presend delay", [](auto& d) { d.ui->edtPresendDelay->setText(QStringLiteral("1")); }},
        {"wait factor", [](auto& d) { d.ui->edtWaitFactor->setText(QStringLiteral("2.0")); }},
        {"pad bytes", [](auto& d) { d.ui->edtPadBytes->setText(QStringLiteral("1")); }},
        {"send CRC", [](auto& d) { d.ui->ckbxSendCRC->click(); }},
        {"erase buffer", [](auto& d) { d.ui->ckbxEraseImageBuffer->click(); }},
        {"packets together", [](auto& d) { d.ui->ckbxPacketsTogether->click(); }},
        {"verbose", [](auto& d) { d.ui->ckbxVerboseMode->click(); }},
    };
    // Each edit gets its own opening of the same form. Rejecting it writes nothing, so every
    // opening starts from the same stored state.
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        bool enabled = false;
        open(*form, [&](TAdvCommSettingsForm& dialog) {
            // OK must be disabled again on reopening, even after the previous opening enabled it.
            EXPECT_FALSE(dialog.baseUi->btnOk->isEnabled());
            edit(dialog);
            enabled = dialog.baseUi->btnOk->isEnabled();
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(enabled);
    }
}

TEST_F(SerialSettingsDialogTest, NumericEditsTakeWholeNumbersAndTheWaitFactorThreeCharacters)
{
    auto form = start();
    TAdvCommSettingsForm& dialog = *form->findChild<TAdvCommSettingsForm*>();
    // The box is cleared first, so the check sees only the typed characters after input filtering.
    dialog.ui->edTimeOut->clear();
    typeInto(dialog.ui->edTimeOut, QStringLiteral("12.5e3x"));
    // "12.5e3x" keeps only its digits, giving "1253". The point, the "e" and the "x" are refused.
    EXPECT_EQ(dialog.ui->edTimeOut->text(), QStringLiteral("1253"));
    dialog.ui->edtWaitFactor->clear();
    typeInto(dialog.ui->edtWaitFactor, QStringLiteral("1.25e"));
    // "1.25e" gives "1.2". One point is accepted, the "5" would make four characters, and the "e"
    // is refused.
    EXPECT_EQ(dialog.ui->edtWaitFactor->text(), QStringLiteral("1.2"));
}

TEST_F(SerialSettingsDialogTest, AStoredWaitFactorKeepsItsDecimalsThroughAChangeOfAnotherValue)
{
    // Some of these stored values exceed what typing allows, such as the six characters of
    // "100.75". They must load and save back unchanged.
    for (const char* stored : {"12.5", "1.25", "0.125", "100.75", "2.5"}) {
        SCOPED_TRACE(stored);
        auto form = start(QByteArray("[Default]\nWaitFactor=") + stored + "\n");
        QString shown;
        open(*form, [&](TAdvCommSettingsForm& dialog) {
            shown = dialog.ui->edtWaitFactor->text();
            // The parity change enables OK, so the save rewrites every key, WaitFactor included.
            // Odd parity is stored as index "1".
            dialog.ui->rbParityOdd->click();
            dialog.baseUi->btnOk->click();
            return dialog.result();
        });
        EXPECT_EQ(shown, QLatin1String(stored));
        EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("WaitFactor")),
                  QLatin1String(stored));
        EXPECT_EQ(storedSetting(installation, QStringLiteral("Default"), QStringLiteral("Parity")), QStringLiteral("1"));
    }
}

TEST_F(SerialSettingsDialogTest, ComPortBoxListsTheSystemPortsAndKeepsTheStoredOne)
{
    // The system reports ports in no particular order. The box must list them by port number, with
    // each number as its item data.
    installation.serialPorts->ports = {{"\\Device\\Silabser0", "COM3"}, {"\\Device\\Serial0", "COM1"},
                                       {"\\Device\\Npdrv2", "COM12"}};
    // COMPort=3 selects the item whose data is 3 at startup.
    auto form = start("[Default]\nCOMPort=3\n");
    QStringList items;
    for (int i = 0; i < form->ui->cbCOMPort->count(); ++i)
        items.append(form->ui->cbCOMPort->itemText(i) + QLatin1Char('=') + form->ui->cbCOMPort->itemData(i).toString());
    EXPECT_EQ(items, QStringList({"1 - (Serial)=1", "3 - (USB)=3", "12 - (Virtual)=12"}));
    EXPECT_EQ(ComboValue(form->ui->cbCOMPort), QStringLiteral("3"));

    // A refresh lists the ports again and selects the first, not the stored one.
    installation.serialPorts->ports.push_back({"\\Device\\Serial1", "COM2"});
    // A refresh through the menu item must pick up the added COM2, giving four items.
    form->ui->dxbrbtnRefreshPorts->trigger();
    EXPECT_EQ(form->ui->cbCOMPort->count(), 4);
    EXPECT_EQ(form->ui->cbCOMPort->currentText(), QStringLiteral("1 - (Serial)"));

    installation.serialPorts->ports.clear();
    // Calling the slot directly with no system ports leaves the box empty.
    form->dxbrbtnRefreshPortsClick();
    EXPECT_EQ(form->ui->cbCOMPort->count(), 0);
}

} // namespace
