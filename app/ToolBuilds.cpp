#include "app/FrmMain.h"

#include "network/ToolBuilds.h"
#include "ui_FrmMain.h"

namespace {

// While the group is enabled, its label and source field are enabled exactly when it is checked.
void followCheckBox(QGroupBox* group, QLabel* label, QLineEdit* field)
{
    if (!group->isEnabledTo(group->parentWidget()))
        return;
    label->setEnabled(group->isChecked());
    field->setEnabled(group->isChecked());
}

// The dialog proposes the field's text; a confirmed choice becomes it.
void browseForSource(TMainForm& form, OpenFileRequest& dialog, QLineEdit* field)
{
    dialog.fileName = field->text();
    const std::optional<QString> chosen = form.Context.prompts->OpenFile(&form, dialog);
    if (chosen)
        field->setText(*chosen);
}

} // namespace

bool TMainForm::LocateTabulon()
{
    return ::LocateTabulon(Install, TabulonPath);
}

bool TMainForm::LocateCLogicIDE()
{
    return ::LocateCLogicIDE(Install, CLogicIDEPath);
}

bool TMainForm::UpgradeProtocolMap(Target& target, float firmwareVersion)
{
    return ::UpgradeProtocolMap(*this, JobFromControls(), target, firmwareVersion);
}

bool TMainForm::UpgradeCLogicFile(Target& target, float firmwareVersion)
{
    return ::UpgradeCLogicFile(*this, JobFromControls(), target, firmwareVersion);
}

void TMainForm::grpbxTabulonCheckBoxClick()
{
    followCheckBox(ui->grpbxTabulon, ui->lblTabulonDatabase, ui->edtDatabaseFile);
}

void TMainForm::grpbxCLogicCheckBoxClick()
{
    followCheckBox(ui->grpbxCLogic, ui->lblCLogicFile, ui->edtCLogicFile);
}

void TMainForm::edtDatabaseFileButtonClick()
{
    browseForSource(*this, dlgOpenTBQ, ui->edtDatabaseFile);
}

void TMainForm::edtCLogicFileButtonClick()
{
    browseForSource(*this, dlgOpenCLogicFile, ui->edtCLogicFile);
}
