#include "FrmMain.h"

#include "network/Target.h"

bool TMainForm::ReadSysInfo(QStringList&) { return false; }
bool TMainForm::DetermineTarget(Target&) { return false; }
void TMainForm::ParseSysInfo(const QStringList&, Target&) {}
void TMainForm::btnVerifyClick() {}
