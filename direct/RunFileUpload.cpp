#include "direct/RunFileUpload.h"

#include "network/RunHost.h"

// The run-file upload is not part of this version: a run says so and fails, so that no job ever
// reports an upload that did not happen.
void UploadRunFile(RunHost& host)
{
    host.ResetLastResult();
    host.SetResultsCaption(rcError);
    host.AddLog(QStringLiteral("*** ERROR: The run-file upload is not available in this version"));
    host.AddErrorFlag(efFlashing);
    host.PlayResultSound(false);
}
