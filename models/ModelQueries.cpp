#include "models/ModelQueries.h"

#include "models/DeviceTypes.h"

namespace {

const DeviceTypes* rowOf(int id)
{
    if (id < 0 || id >= DeviceCount)
        return nullptr;
    return &DeviceTable[static_cast<size_t>(id)];
}

} // namespace

QString GetModelDisplayName(int id)
{
    const DeviceTypes* row = rowOf(id);
    return row ? row->DisplayName : QStringLiteral("Unknown");
}

bool IsNetworkModel(int id, bool excludeDisplay)
{
    const DeviceTypes* row = rowOf(id);
    if (!row || (excludeDisplay && id == ModelQkDisplay))
        return false;
    return row->IsNetwork;
}

bool IsAdapterModel(int id)
{
    const DeviceTypes* row = rowOf(id);
    return row && row->IsAdapter;
}

bool HasShortConfigNames(int id)
{
    return id == ModelC6700 || id == ModelC6800;
}
