#include "FrmMain.h"

// The run-file upload is not part of this version: a run says so and fails, so that no job ever
// reports an upload that did not happen.
void TMainForm::UploadRunFile()
{
    LastResult = 0;
    SetResultsCaption(rcError);
    AddLog(QStringLiteral("*** ERROR: The run-file upload is not available in this version"));
    AddErrorFlag(efFlashing);
    PlayResultSound(false);
}
