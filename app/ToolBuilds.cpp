#include "FrmMain.h"

#include "network/ToolBuilds.h"

bool TMainForm::LocateTabulon()
{
    return ::LocateTabulon();
}

bool TMainForm::LocateCLogicIDE()
{
    return ::LocateCLogicIDE();
}

bool TMainForm::UpgradeProtocolMap(Target& target, float firmwareVersion)
{
    return ::UpgradeProtocolMap(target, firmwareVersion);
}

bool TMainForm::UpgradeCLogicFile(Target& target, float firmwareVersion)
{
    return ::UpgradeCLogicFile(target, firmwareVersion);
}
