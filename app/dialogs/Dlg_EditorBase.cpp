#include "dialogs/Dlg_EditorBase.h"

TDlgEditorBaseForm::TDlgEditorBaseForm(QWidget* parent) : QDialog(parent) {}
