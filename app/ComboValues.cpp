#include "app/ComboValues.h"

#include <QComboBox>

QString ComboValue(const QComboBox* box)
{
    if (box->currentIndex() < 0)
        return {};
    return box->currentData().toString();
}

void SetComboValue(QComboBox* box, const QString& value)
{
    box->setCurrentIndex(box->findData(value));
}
