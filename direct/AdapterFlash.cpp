#include "direct/AdapterFlash.h"

#include "network/RunHost.h"

// Adapter flashing is not part of this version: a run says so and fails, so that no job ever
// reports a flash that did not happen.
void FlashViaAdapter(RunHost& host)
{
    host.ResetLastResult();
    host.SetResultsCaption(rcError);
    host.AddLog(QStringLiteral("*** ERROR: Flashing through the USB debug adapter is not available in this version"));
    host.AddErrorFlag(efFlashing);
    host.PlayResultSound(false);
}
