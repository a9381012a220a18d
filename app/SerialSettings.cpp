#include "FrmMain.h"

void TMainForm::LoadSerialSettings() {}
void TMainForm::dxbrbtnAdvancedCommunicationSettings1Click() {}
