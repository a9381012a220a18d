#include "FrmMain.h"

#include "network/UploadPlan.h"

C6000_Boot_Image TMainForm::GetBootImagePlan(const QString&) { return {}; }
void TMainForm::CreateTriggerFiles(const C6000_Boot_Image&) {}
QByteArray TMainForm::ExpectedUpdateFlagsName(const C6000_Boot_Image&) const { return {}; }
