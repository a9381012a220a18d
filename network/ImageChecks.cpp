#include "FrmMain.h"

#include "network/FileHeaders.h"
#include "network/Target.h"

bool TMainForm::CheckFirmwareModel(Target&, ImageHeader) { return false; }
bool TMainForm::CheckConfigurationModel(Target&, ConfigHeader) { return false; }
int TMainForm::VersionCode(float) { return 0; }
double TMainForm::VersionToFloat(const QString&) { return 0; }
bool TMainForm::RegistersLibraryExists(float) const { return false; }
bool TMainForm::NeedsRestoreAfterInstall(int, int, float) { return false; }
