#include "FrmMain.h"

void TMainForm::UploadViaFtp(QObject*) {}
