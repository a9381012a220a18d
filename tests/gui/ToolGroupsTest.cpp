// The protocol-map and logic groups at start-up and close: enabled by the tools the installation
// registers, with their state read and kept only while enabled.

#include "platform/ini/IniFile.h"
#include "support/TestInstallation.h"
#include "support/ToolStandIn.h"
#include "ui_FrmMain.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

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

} // namespace
