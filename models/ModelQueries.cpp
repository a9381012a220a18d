#include "FrmMain.h"

#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "ui_FrmMain.h"

namespace {

const DeviceTypes* rowOf(int id)
{
    if (id < 0 || id >= DeviceCount)
        return nullptr;
    return &DeviceTable[static_cast<size_t>(id)];
}

} // namespace

QString TMainForm::GetModelDisplayName(int id)
{
    const DeviceTypes* row = rowOf(id);
    return row ? row->DisplayName : QStringLiteral("Unknown");
}

bool TMainForm::IsNetworkModel(int id, bool excludeDisplay)
{
    const DeviceTypes* row = rowOf(id);
    if (!row || (excludeDisplay && id == ModelQkDisplay))
        return false;
    return row->IsNetwork;
}

bool TMainForm::IsAdapterModel(int id)
{
    const DeviceTypes* row = rowOf(id);
    return row && row->IsAdapter;
}

int TMainForm::SelectedModelId() const
{
    bool ok = false;
    const int id = ComboValue(ui->cbCorvaneType).trimmed().toInt(&ok);
    return ok ? id : -1;
}
