#pragma once

#include <QString>

class QComboBox;

// Combo boxes whose items carry a value beside their text, as the model and COM-port boxes do.

// The selected item's value; empty when nothing is selected.
QString ComboValue(const QComboBox* box);
// Selects the item with this value; selects nothing when no item has it.
void SetComboValue(QComboBox* box, const QString& value);
