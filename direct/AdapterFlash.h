#pragma once

class RunHost;

// Flashes the chosen file through the USB debug adapter.
void FlashViaAdapter(RunHost& host);
