#include "FrmMain.h"

void TMainForm::FlashViaAdapter() {}
