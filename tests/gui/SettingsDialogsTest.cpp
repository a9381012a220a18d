/*
 * Tests the hidden dialog base form and the Available Models dialog, plus the Enter key in both
 * settings dialogs. start writes the documents and an optional settings file, starts the form and
 * creates its dialogs. Scripts queued on installation.prompts act on a dialog when it is shown and
 * return its result. The helpers find buttons by object name and model check boxes by "cbx" plus
 * the device code. Each test compares the model combo's texts with defaultModelList, and checks
 * stored [Models] keys row by row against DeviceTable.
 */
#include "PresentationSupport.h"

#include "app/dialogs/Dlg_AdvCommSettings.h"
#include "app/dialogs/Dlg_EditorBase.h"
#include "app/dialogs/Dlg_SelectModels.h"
#include "models/DeviceTypes.h"
#include "ui_Dlg_AdvCommSettings.h"
#include "ui_Dlg_EditorBase.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Searches the dialog's descendants for the button named "btnOk" and returns null if none exists.
QPushButton* okOf(QDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("btnOk"));
}

// Returns the dialog's result after the click, so a script can hand it back as the dialog's
// result.
int clickOk(QDialog& dialog)
{
    okOf(dialog)->click();
    return dialog.result();
}

int clickCancel(QDialog& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    return dialog.result();
}

// The box is named "cbx" plus the code, for example "cbxJ7" for code "J7". The result is null if
// no such box exists.
QCheckBox* modelBox(QDialog& dialog, const QString& code)
{
    return dialog.findChild<QCheckBox*>(QStringLiteral("cbx") + code);
}

// The model combo's item texts, in display order.
QStringList modelBoxTexts(const TMainForm& form)
{
    QStringList texts;
    for (int i = 0; i < form.ui->cbCorvaneType->count(); ++i)
        texts.append(form.ui->cbCorvaneType->itemText(i));
    return texts;
}

// The fourteen models offered when no [Models] keys are stored, in combo order. The 4430 is
// absent.
const QStringList defaultModelList = {"6600", "6700",   "6800",   "5500", "5600", "5600W",     "5605",
                                      "5700", "QX-III", "KVR+",   "RW7000", "PV8000", "J7", "Qk Display"};

class SettingsDialogsTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> start(const QByteArray& settings = {})
    {
        writeInstructionDocuments(installation);
        if (!settings.isEmpty())
            installation.writeFile(QStringLiteral("Quillmark.ini"), settings);
        auto form = StartForm(installation);
        form->CreateDialogs();
        return form;
    }

    QByteArray settingsFile() const { return installation.readFile(QStringLiteral("Quillmark.ini")); }

    TestInstallation installation;
};

TEST_F(SettingsDialogsTest, BaseDialogIsCreatedButNeverShown)
{
    auto form = start();
    // Looked up by object name. CreateDialogs creates it, but it must stay hidden.
    const auto* base = form->findChild<TDlgEditorBaseForm*>(QStringLiteral("DlgEditorBaseForm"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->windowTitle(), QStringLiteral("<Dialog Base Class Form>"));
    EXPECT_EQ(base->baseUi->lblTitleText->text(), QStringLiteral("Title Text"));
    EXPECT_EQ(base->baseUi->btnOk->text(), QStringLiteral("&OK"));
    EXPECT_EQ(base->baseUi->btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_TRUE(base->isHidden());
}

TEST_F(SettingsDialogsTest, AvailableModelsDialogCaptionsAndGroups)
{
    auto form = start();
    TfrmSelectModels& dialog = *form->findChild<TfrmSelectModels*>();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Available Models"));
    EXPECT_EQ(dialog.baseUi->lblTitleText->text(), QStringLiteral("Available Models"));
    EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("grpbxSelectModels"))->title(),
              QStringLiteral(" Models for selection  "));

    struct BoxCase {
        const char* code;
        const char* caption;
        const char* group;
        const char* groupTitle;
    };
    const BoxCase boxes[] = {
        {"C5500", "Corvane 5500", "grpbxFlowComputers", " Flow Computers "},
        {"C5600", "Corvane 5600", "grpbxFlowComputers", " Flow Computers "},
        {"C5600W", "Corvane 5600 Wireless", "grpbxFlowComputers", " Flow Computers "},
        {"C5700", "Corvane 5700", "grpbxFlowComputers", " Flow Computers "},
        {"C6600", "Corvane 6600", "grpbxFlowComputers", " Flow Computers "},
        {"QX_III", "QX-III", "grpbxTotalizers", " Totalizers  "},
        {"KVR_PLUS", "KVR+", "grpbxMVT", " Multi-Variable Transducers "},
        {"RW7000", "Rimwell 7000", "grpbxSC", " Sampler Controllers  "},
        {"PV8000", "PV-8000", "grpbxPV", " Pivotherms "},
        {"J7", "J7 Interface", "grpbxUGFM", " Ultrasonic Gas Flow Meters  "},
        {"QkDisplay", "Qk Prismel Display", "grpbxMPFM", " Multi-Phase Flow Meters  "},
        {"C4430", "Corvane 4430", "grpbxFlowComputersLegacy", " Flow Computers (Legacy) "},
        {"C5605", "Corvane 5605", "grpbxFlowComputers", " Flow Computers "},
        {"C6700", "Corvane 6700", "grpbxFlowComputers", " Flow Computers "},
        {"C6800", "Corvane 6800", "grpbxFlowComputers", " Flow Computers "},
    };
    // For each box the test checks its caption, its parent group's name and title, and that Tab
    // cannot reach it.
    for (const BoxCase& b : boxes) {
        SCOPED_TRACE(b.code);
        QCheckBox* box = modelBox(dialog, QLatin1String(b.code));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QLatin1String(b.caption));
        auto* group = qobject_cast<QGroupBox*>(box->parentWidget());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->objectName(), QLatin1String(b.group));
        EXPECT_EQ(group->title(), QLatin1String(b.groupTitle));
        // The Tab focus bits must not all be set in the box's focus policy.
        EXPECT_NE(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
}

TEST_F(SettingsDialogsTest, ByDefaultEveryModelButThe4430IsOffered)
{
    auto form = start();
    EXPECT_EQ(modelBoxTexts(*form), defaultModelList);

    QStringList ticked;
    QStringList greyed;
    bool okEnabledAtOpen = true;
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        okEnabledAtOpen = okOf(dialog)->isEnabled();
        // Each DeviceTable code names a box in the dialog. Ticked and greyed are collected in
        // table order.
        for (const DeviceTypes& row : DeviceTable) {
            if (modelBox(dialog, row.Code)->isChecked())
                ticked.append(row.Code);
            if (!modelBox(dialog, row.Code)->isEnabled())
                greyed.append(row.Code);
        }
        return clickCancel(dialog);
    });
    form->ui->dxbrbtnAvailableModels->trigger();

    EXPECT_EQ(installation.prompts->dialogsShown, QStringList{"frmSelectModels"});
    EXPECT_FALSE(okEnabledAtOpen);
    // Fourteen ticked boxes match the fourteen combo entries, and the 4430 is the one left
    // unticked.
    EXPECT_EQ(ticked.size(), 14);
    EXPECT_FALSE(ticked.contains(QStringLiteral("C4430")));
    EXPECT_EQ(greyed, QStringList{"C6600"});  // the model shown in the model box
}

TEST_F(SettingsDialogsTest, The4430IsListedBetween5700AndQxIiiWhenOffered)
{
    // Storing C4430=1 offers the 4430. Inserting it right before QX-III puts it after 5700.
    auto form = start("[Models]\nC4430=1\n");
    QStringList expected = defaultModelList;
    expected.insert(expected.indexOf(QStringLiteral("QX-III")), QStringLiteral("4430"));
    EXPECT_EQ(modelBoxTexts(*form), expected);
}

TEST_F(SettingsDialogsTest, UntickingAModelRemovesItAtOnceAndTickingPutsItBackInPlace)
{
    // The assertion confirms that the stored model id was selected at startup, before the list is
    // rebuilt.
    auto form = start("[Default]\nCorvaneType=13\n");
    ASSERT_EQ(form->SelectedModelId(), 13);
    form->ShowCompletionSteps();  // shows whether the model change runs again
    // The completion text is captured now. If the model change ran again on the rebuild, this text
    // would change.
    const QString completion = form->ui->redReminder->toPlainText();

    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        modelBox(dialog, QStringLiteral("C5500"))->click();
        EXPECT_TRUE(okOf(dialog)->isEnabled());
        return clickOk(dialog);
    });
    form->dxbrbtnAvailableModelsClick();

    QStringList without5500 = defaultModelList;
    without5500.removeAll(QStringLiteral("5500"));
    EXPECT_EQ(modelBoxTexts(*form), without5500);
    // Removing 5500 rebuilds the list, but the selected id and its text stay in place.
    EXPECT_EQ(form->ui->cbCorvaneType->currentText(), QStringLiteral("6700"));
    EXPECT_EQ(form->SelectedModelId(), 13);
    EXPECT_EQ(form->ui->redReminder->toPlainText(), completion);
    // OK writes a key for every DeviceTable code. Only the unticked C5500 and the never-offered
    // C4430 are "0".
    for (const DeviceTypes& row : DeviceTable)
        EXPECT_EQ(storedSetting(installation, QStringLiteral("Models"), row.Code),
                  row.Code == QLatin1String("C5500") || row.Code == QLatin1String("C4430") ? QStringLiteral("0")
                                                                                          : QStringLiteral("1"))
            << row.Code.toStdString();

    // The stored "0" shows C5500 unticked on the next opening. Ticking it restores the full
    // default list, with 5500 back in its place.
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        EXPECT_FALSE(modelBox(dialog, QStringLiteral("C5500"))->isChecked());
        modelBox(dialog, QStringLiteral("C5500"))->click();
        return clickOk(dialog);
    });
    form->dxbrbtnAvailableModelsClick();
    EXPECT_EQ(modelBoxTexts(*form), defaultModelList);
    EXPECT_EQ(form->SelectedModelId(), 13);
}

TEST_F(SettingsDialogsTest, AnyClickEnablesOkAndOkWritesAllFifteenKeys)
{
    auto form = start();
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        QCheckBox* box = modelBox(dialog, QStringLiteral("J7"));
        box->click();
        // The second click undoes the first. OK stays enabled anyway, because any click counts as
        // an edit.
        box->click();  // back to its previous state
        EXPECT_TRUE(okOf(dialog)->isEnabled());
        return clickOk(dialog);
    });
    form->dxbrbtnAvailableModelsClick();
    const IniFile stored(installation.path(QStringLiteral("Quillmark.ini")));
    // Fifteen keys, one per DeviceTable row, are written even though nothing changed.
    EXPECT_EQ(stored.ReadSection(QStringLiteral("Models")).size(), 15);
    EXPECT_EQ(storedSetting(installation, QStringLiteral("Models"), QStringLiteral("C4430")), QStringLiteral("0"));
    EXPECT_EQ(modelBoxTexts(*form), defaultModelList);
}

TEST_F(SettingsDialogsTest, CancelWritesNothingAndTheNextOpeningShowsTheStoredStates)
{
    // With J7=0 stored, J7 is not offered in the combo.
    auto form = start("[Models]\nJ7=0\n");
    const QByteArray before = settingsFile();
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        modelBox(dialog, QStringLiteral("J7"))->click();
        modelBox(dialog, QStringLiteral("C5700"))->click();
        return clickCancel(dialog);
    });
    form->dxbrbtnAvailableModelsClick();
    // Cancel leaves the file unchanged to the byte, and J7 is still not offered.
    EXPECT_EQ(settingsFile(), before);
    EXPECT_FALSE(modelBoxTexts(*form).contains(QStringLiteral("J7")));

    bool j7Ticked = true;
    bool c5700Ticked = false;
    // The next opening reloads the stored states: J7 unticked and C5700 ticked, not the cancelled
    // clicks.
    installation.prompts->dialogScripts.push_back([&](QDialog& dialog) {
        j7Ticked = modelBox(dialog, QStringLiteral("J7"))->isChecked();
        c5700Ticked = modelBox(dialog, QStringLiteral("C5700"))->isChecked();
        return QDialog::Rejected;
    });
    form->dxbrbtnAvailableModelsClick();
    EXPECT_FALSE(j7Ticked);
    EXPECT_TRUE(c5700Ticked);
}

TEST_F(SettingsDialogsTest, EnterInAFreshlyOpenedDialogPressesCancel)
{
    auto form = start();
    const QByteArray before = settingsFile();
    // Both dialogs are cast to QDialog, so one list can hold the two different types.
    for (QDialog* dialog : {static_cast<QDialog*>(form->findChild<TfrmSelectModels*>()),
                            static_cast<QDialog*>(form->findChild<TAdvCommSettingsForm*>())}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        // Whatever the caller changed before showing, the dialog opens with OK disabled.
        static_cast<TDlgEditorBaseForm*>(dialog)->EnableOk();
        // The result starts as Accepted, so the expectation below fails if the script never ran.
        int result = QDialog::Accepted;
        installation.prompts->dialogScripts.push_back([&](QDialog& shown) {
            EXPECT_FALSE(okOf(shown)->isEnabled());
            EXPECT_TRUE(shown.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isDefault());
            // A result of -1 is neither Accepted nor Rejected. A Rejected result can then only
            // come from the Enter press.
            shown.setResult(-1);
            // The key goes to the focused widget, or to the dialog itself when nothing has focus.
            QWidget* target = shown.focusWidget() ? shown.focusWidget() : &shown;
            pressKey(target, Qt::Key_Return);
            // Enter pressed the default Cancel button, which closed the dialog.
            EXPECT_TRUE(shown.isHidden());
            result = shown.result();
            return result;
        });
        // The dialog is shown directly, not through its menu item, and the queued script runs when
        // it appears.
        installation.prompts->ExecDialog(*dialog);
        EXPECT_EQ(result, QDialog::Rejected);
    }
    // Neither dialog wrote anything, because Enter only ever pressed Cancel.
    EXPECT_EQ(settingsFile(), before);
}

} // namespace
