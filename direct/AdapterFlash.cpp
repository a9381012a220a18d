#include "FrmMain.h"

// Adapter flashing is not part of this version: a run says so and fails, so that no job ever
// reports a flash that did not happen.
void TMainForm::FlashViaAdapter()
{
    LastResult = 0;
    SetResultsCaption(rcError);
    AddLog(QStringLiteral("*** ERROR: Flashing through the USB debug adapter is not available in this version"));
    AddErrorFlag(efFlashing);
    PlayResultSound(false);
}
