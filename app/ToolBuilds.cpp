#include "FrmMain.h"

#include "network/ToolBuilds.h"

bool TMainForm::LocateTabulon()
{
    return ::LocateTabulon(Install, TabulonPath);
}

bool TMainForm::LocateCLogicIDE()
{
    return ::LocateCLogicIDE(Install, CLogicIDEPath);
}

bool TMainForm::UpgradeProtocolMap(Target& target, float firmwareVersion)
{
    return ::UpgradeProtocolMap(*this, JobFromControls(), target, firmwareVersion);
}

bool TMainForm::UpgradeCLogicFile(Target& target, float firmwareVersion)
{
    return ::UpgradeCLogicFile(*this, JobFromControls(), target, firmwareVersion);
}
