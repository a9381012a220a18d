#include "app/FrmMain.h"

#include "app/dialogs/Dlg_SelectModels.h"
#include "models/DeviceTypes.h"
#include "ui_FrmMain.h"

#include <QCheckBox>
#include <QDialog>
#include <QSignalBlocker>

namespace {

const QString sectionModels = QStringLiteral("Models");

} // namespace

void TMainForm::FillModelCombo()
{
    // The box keeps showing the current model; the change handler does not run.
    QComboBox* box = ui->cbCorvaneType;
    const QSignalBlocker blocker(box);
    const QString shown = box->currentText();
    box->clear();
    for (const int32_t id : ModelDisplayOrder) {
        const DeviceTypes& row = DeviceTable[static_cast<size_t>(id)];
        if (IniCtrlMain.ReadBool(sectionModels, row.Code, row.EnabledByDefault))
            box->addItem(row.ShortName, QString::number(id));
    }
    box->setCurrentIndex(shown.isEmpty() ? -1 : box->findText(shown, Qt::MatchExactly));
}

void TMainForm::dxbrbtnAvailableModelsClick()
{
    if (!frmSelectModels)
        return;
    BindModelCheckBoxes();
    LoadModelChoices();
    if (Context.prompts->ExecDialog(*frmSelectModels) != QDialog::Accepted)
        return;
    SaveModelChoices();
    FillModelCombo();
}

void TMainForm::BindModelCheckBoxes()
{
    if (ModelCheckBoxesBound || !frmSelectModels)
        return;
    // Each box is named after its model's settings key.
    for (const DeviceTypes& row : DeviceTable)
        ModelCheckBoxes[static_cast<size_t>(row.Id)] =
            frmSelectModels->findChild<QCheckBox*>(QStringLiteral("cbx") + row.Code);
    ModelCheckBoxesBound = true;
}

void TMainForm::LoadModelChoices()
{
    const int current = SelectedModelId();
    for (const DeviceTypes& row : DeviceTable) {
        QCheckBox* box = ModelCheckBoxes[static_cast<size_t>(row.Id)];
        if (!box)
            continue;
        box->setChecked(IniCtrlMain.ReadBool(sectionModels, row.Code, row.EnabledByDefault));
        box->setEnabled(row.Id != current);
    }
}

void TMainForm::SaveModelChoices()
{
    for (const DeviceTypes& row : DeviceTable) {
        if (const QCheckBox* box = ModelCheckBoxes[static_cast<size_t>(row.Id)])
            WriteSettingBool(sectionModels, row.Code, box->isChecked());
    }
}
