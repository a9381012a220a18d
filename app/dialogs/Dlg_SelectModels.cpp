#include "dialogs/Dlg_SelectModels.h"

TfrmSelectModels::TfrmSelectModels(QWidget* parent) : QDialog(parent) {}
