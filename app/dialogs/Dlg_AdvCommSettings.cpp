#include "dialogs/Dlg_AdvCommSettings.h"

TAdvCommSettingsForm::TAdvCommSettingsForm(QWidget* parent) : QDialog(parent) {}
