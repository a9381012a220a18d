#pragma once

class QGroupBox;
class QLineEdit;
class QToolButton;

// A mouse click on the check box in a group box's frame.
void ClickGroupCheckBox(QGroupBox* group);

// The folder button inside a field (the button's action is named after the field + "Button"), or
// nullptr when it has none.
QToolButton* FolderButtonOf(QLineEdit* field);
