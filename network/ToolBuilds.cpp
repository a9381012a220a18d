#include "network/ToolBuilds.h"

#include "network/Target.h"

// The protocol-map tool and the logic IDE are not looked up yet: both count as not installed.
bool LocateTabulon()
{
    return false;
}

bool LocateCLogicIDE()
{
    return false;
}

bool UpgradeProtocolMap(Target&, float)
{
    return false;
}

bool UpgradeCLogicFile(Target&, float)
{
    return false;
}
