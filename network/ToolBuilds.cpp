#include "FrmMain.h"

#include "network/Target.h"

// The protocol-map tool and the logic IDE are not looked up yet: both count as not installed.
bool TMainForm::LocateTabulon()
{
    return false;
}

bool TMainForm::LocateCLogicIDE()
{
    return false;
}

bool TMainForm::UpgradeProtocolMap(Target&, float)
{
    return false;
}

bool TMainForm::UpgradeCLogicFile(Target&, float)
{
    return false;
}
