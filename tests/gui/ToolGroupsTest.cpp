// The protocol-map and logic groups: enabled at start-up by the tools the installation registers,
// with their state read and kept only while enabled; ticked, unticked and browsed by mouse and
// keyboard from a fresh installation.

#include "platform/ini/IniFile.h"
#include "support/window/TestInstallation.h"
#include "support/ToolStandIn.h"
#include "support/window/WidgetClicks.h"
#include "ui_FrmMain.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// One of the two groups as a person sees it: the group's check box, its label and its source field.
struct GroupControls {
    const char* name;
    QGroupBox* Ui::TMainForm::*group;
    QLabel* Ui::TMainForm::*label;
    QLineEdit* Ui::TMainForm::*field;
};

const GroupControls groupControls[] = {
    {"map", &Ui::TMainForm::grpbxTabulon, &Ui::TMainForm::lblTabulonDatabase, &Ui::TMainForm::edtDatabaseFile},
    {"logic", &Ui::TMainForm::grpbxCLogic, &Ui::TMainForm::lblCLogicFile, &Ui::TMainForm::edtCLogicFile},
};

// A fresh installation (no settings file) with or without the tools, its window shown with a
// firmware image chosen so that both groups are on screen.
std::unique_ptr<TMainForm> showFreshWindow(const TestInstallation& installation, bool toolsRegistered)
{
    installation.writeFile("Installation.ini", "");
    if (toolsRegistered)
        RegisterStandInTools(installation.folder());
    auto form = StartForm(installation);
    form->ui->edFlashFile->setText(installation.path("C6600_2152.BIN"));
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_TRUE(form->ui->grpbxTabulon->isVisible());
    return form;
}

// Space on the group's check box, once it has the keyboard focus; false when it cannot take the focus.
bool pressSpace(QGroupBox* group)
{
    group->setFocus(Qt::TabFocusReason);
    if (!group->hasFocus())
        return false;
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
    return true;
}

TEST(ToolGroups, RegisteredToolsEnableTheirGroupsAndKeepTheirState)
{
    struct Case {
        const char* name;
        QByteArray fileTypes;  // the [FileTypes] lines
        bool map;
        bool logic;
    };
    const QByteArray command = StandInOpenCommand().toUtf8();
    const Case cases[] = {
        {"none registered", "", false, false},
        {"both registered", "TBQ.File=" + command + "\r\nCLOGIC.File=" + command + "\r\n", true, true},
        {"map only", "TBQ.File=" + command + "\r\n", true, false},
        {"a value too short", "TBQ.File=\"%1\"\r\nCLOGIC.File=" + command + "\r\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation;
        installation.writeFile("Installation.ini", "[FileTypes]\r\n" + c.fileTypes);
        installation.writeFile("Quillmark.ini", "[Tabulon]\nUpgradeMap=1\nDatabaseFile=/maps/site.tbq\n"
                                                "[CLogic]\nUpgradeFile=1\nCLogicFile=/logic/site.clogic\n");
        auto form = StartForm(installation);
        EXPECT_EQ(form->ui->grpbxTabulon->isEnabled(), c.map);
        EXPECT_EQ(form->ui->lblTabulonWarning->isHidden(), c.map);
        EXPECT_EQ(form->ui->grpbxTabulon->isChecked(), c.map);
        EXPECT_EQ(form->ui->edtDatabaseFile->text(), c.map ? "/maps/site.tbq" : "");
        EXPECT_EQ(form->ui->edtDatabaseFile->isEnabled(), c.map);
        EXPECT_EQ(form->ui->grpbxCLogic->isEnabled(), c.logic);
        EXPECT_EQ(form->ui->lblCLogicWarning->isHidden(), c.logic);
        EXPECT_EQ(form->ui->grpbxCLogic->isChecked(), c.logic);
        EXPECT_EQ(form->ui->edtCLogicFile->text(), c.logic ? "/logic/site.clogic" : "");
        if (c.map) {
            EXPECT_EQ(form->TabulonPath, StandInOpenCommand().chopped(5).toUtf8());
        }

        form->ui->edtDatabaseFile->setText("/maps/other.tbq");
        form->ui->edtCLogicFile->setText("/logic/other.clogic");
        ASSERT_TRUE(form->FormClose());
        const IniFile settings(installation.path("Quillmark.ini"));
        EXPECT_EQ(settings.ReadString("Tabulon", "DatabaseFile", ""), c.map ? "/maps/other.tbq" : "/maps/site.tbq");
        EXPECT_EQ(settings.ReadString("CLogic", "CLogicFile", ""),
                  c.logic ? "/logic/other.clogic" : "/logic/site.clogic");
    }
}

TEST(ToolGroups, TickingAGroupByMouseOrKeyboardLetsTheSourceBeTyped)
{
    for (const GroupControls& controls : groupControls) {
        for (bool byMouse : {true, false}) {
            SCOPED_TRACE(std::string(controls.name) + (byMouse ? " by mouse" : " by keyboard"));
            TestInstallation installation;
            auto form = showFreshWindow(installation, true);
            QGroupBox* group = (*form->ui).*controls.group;
            QLabel* label = (*form->ui).*controls.label;
            QLineEdit* field = (*form->ui).*controls.field;
            const auto toggle = [&] {
                if (byMouse)
                    ClickGroupCheckBox(group);
                else
                    ASSERT_TRUE(pressSpace(group));
            };
            ASSERT_TRUE(group->isEnabled());
            ASSERT_FALSE(group->isChecked());
            EXPECT_FALSE(label->isEnabled());
            EXPECT_FALSE(field->isEnabled());

            toggle();
            EXPECT_TRUE(group->isChecked());
            EXPECT_TRUE(label->isEnabled());
            EXPECT_TRUE(field->isEnabled());
            QTest::keyClicks(field, "/sources/site");
            EXPECT_EQ(field->text(), "/sources/site");

            toggle();
            EXPECT_FALSE(group->isChecked());
            EXPECT_FALSE(label->isEnabled());
            EXPECT_FALSE(field->isEnabled());
            QTest::keyClicks(field, "x");
            EXPECT_EQ(field->text(), "/sources/site");
        }
    }
}

TEST(ToolGroups, AGroupWithoutItsToolDoesNotReact)
{
    TestInstallation installation;
    auto form = showFreshWindow(installation, false);
    for (const GroupControls& controls : groupControls) {
        SCOPED_TRACE(controls.name);
        QGroupBox* group = (*form->ui).*controls.group;
        ASSERT_FALSE(group->isEnabled());
        ClickGroupCheckBox(group);
        EXPECT_FALSE(pressSpace(group));
        EXPECT_FALSE(group->isChecked());
        EXPECT_FALSE(((*form->ui).*controls.label)->isEnabled());
        EXPECT_FALSE(((*form->ui).*controls.field)->isEnabled());
        QToolButton* button = FolderButtonOf((*form->ui).*controls.field);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(installation.prompts->fileRequests.empty());
}

TEST(ToolGroups, TheFolderButtonAsksForTheSourceAndAChoiceIsKeptAtExit)
{
    struct Case {
        const GroupControls& controls;
        const char* title;
        const char* filter;
        const char* extension;
        const char* section;
        const char* checkKey;
        const char* fileKey;
    };
    const Case cases[] = {
        {groupControls[0], "Select Database to open", "Tabulon Database Files (*.tbq)|*.tbq", "tbq", "Tabulon",
         "UpgradeMap", "DatabaseFile"},
        {groupControls[1], "Select Corvane Logic file to open", "Corvane Logic Files (*.clogic)|*.clogic", "clogic",
         "CLogic", "UpgradeFile", "CLogicFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls.name);
        TestInstallation installation;
        auto form = showFreshWindow(installation, true);
        QGroupBox* group = (*form->ui).*c.controls.group;
        QLineEdit* field = (*form->ui).*c.controls.field;
        ClickGroupCheckBox(group);
        QToolButton* button = FolderButtonOf(field);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::keyClicks(field, "/sources/typed");

        // The dialog proposes the field's text; the choice becomes the text.
        installation.prompts->fileAnswers.push_back(QStringLiteral("/sources/chosen"));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(installation.prompts->fileRequests.size(), 1u);
        const OpenFileRequest& asked = installation.prompts->fileRequests.front();
        EXPECT_EQ(asked.title, QString::fromLatin1(c.title));
        EXPECT_EQ(asked.filter, QString::fromLatin1(c.filter));
        EXPECT_EQ(asked.defaultExtension, QString::fromLatin1(c.extension));
        EXPECT_EQ(asked.fileName, QStringLiteral("/sources/typed"));
        EXPECT_EQ(field->text(), QStringLiteral("/sources/chosen"));

        // Cancelling changes nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(installation.prompts->fileRequests.size(), 2u);
        EXPECT_EQ(installation.prompts->fileRequests.back().fileName, QStringLiteral("/sources/chosen"));
        EXPECT_EQ(field->text(), QStringLiteral("/sources/chosen"));

        form->ui->dxbrbtnExit1->trigger();
        const IniFile settings(installation.path("Quillmark.ini"));
        EXPECT_TRUE(settings.ReadBool(QString::fromLatin1(c.section), QString::fromLatin1(c.checkKey), false));
        EXPECT_EQ(settings.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.fileKey), QString()),
                  QStringLiteral("/sources/chosen"));
    }
}

TEST(ToolGroups, TheNotInstalledNotesAreCentredAndTheLogicNoteWraps)
{
    TestInstallation installation;
    auto form = showFreshWindow(installation, false);
    EXPECT_TRUE(form->ui->lblTabulonWarning->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(form->ui->lblCLogicWarning->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(form->ui->lblCLogicWarning->wordWrap());
}

} // namespace
