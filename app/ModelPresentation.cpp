#include "FrmMain.h"

#include "ui_FrmMain.h"

void TMainForm::cbCorvaneTypeChange() {}
void TMainForm::ShowModelInstructions(const QString&, const QString&, bool, bool, const QString&) {}
void TMainForm::ShowCompletionSteps() {}
void TMainForm::edFlashFileChange() {}
void TMainForm::edFlashFileButtonClick() {}
void TMainForm::LoadModelFlashFile() {}
void TMainForm::SaveModelFlashFile() {}
void TMainForm::LoadModelIPAddress() {}
void TMainForm::SaveModelIPAddress() {}
void TMainForm::LoadModelFTPPort() {}
void TMainForm::SaveModelFTPPort() {}
void TMainForm::EnsureComboValue(QComboBox*, bool) {}
void TMainForm::edtIPAddressEnter() {}
void TMainForm::edtIPAddressExit() {}
void TMainForm::edtIPAddressChange() {}
void TMainForm::edtFTPPortExit() {}
bool TMainForm::edtUserNamePropertiesValidate() { return true; }
bool TMainForm::edtPasswordPropertiesValidate() { return true; }
int TMainForm::FtpPortValue() const { return 21; }
