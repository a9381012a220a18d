#include "app/FrmMain.h"

#include "app/SerialSettings.h"
#include "app/dialogs/Dlg_AdvCommSettings.h"

#include <QDialog>

namespace {

const QString sectionDefault = QStringLiteral("Default");

} // namespace

void TMainForm::LoadSerialSettings()
{
    if (AdvCommSettingsForm)
        AdvCommSettingsForm->setValues(ReadSerialSettings(IniCtrlMain));
}

void TMainForm::dxbrbtnAdvancedCommunicationSettings1Click()
{
    if (!AdvCommSettingsForm)
        return;
    LoadSerialSettings();
    if (Context.prompts->ExecDialog(*AdvCommSettingsForm) != QDialog::Accepted)
        return;
    for (const auto& [key, text] : SerialSettingsKeys(AdvCommSettingsForm->values()))
        WriteSetting(sectionDefault, key, text);
}
