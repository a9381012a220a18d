#include "FrmMain.h"

void TMainForm::UploadRunFile() {}
