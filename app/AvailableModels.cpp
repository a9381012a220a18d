#include "FrmMain.h"

#include "models/DeviceTypes.h"
#include "ui_FrmMain.h"

#include <QSignalBlocker>

void TMainForm::FillModelCombo()
{
    // The box keeps showing the current model; the change handler does not run.
    QComboBox* box = ui->cbCorvaneType;
    const QSignalBlocker blocker(box);
    const QString shown = box->currentText();
    box->clear();
    for (const int32_t id : ModelDisplayOrder) {
        const DeviceTypes& row = DeviceTable[static_cast<size_t>(id)];
        if (IniCtrlMain.ReadBool(QStringLiteral("Models"), row.Code, row.EnabledByDefault))
            box->addItem(row.ShortName, QString::number(id));
    }
    box->setCurrentIndex(shown.isEmpty() ? -1 : box->findText(shown, Qt::MatchExactly));
}

void TMainForm::dxbrbtnAvailableModelsClick() {}
void TMainForm::BindModelCheckBoxes() {}
void TMainForm::LoadModelChoices() {}
void TMainForm::SaveModelChoices() {}
