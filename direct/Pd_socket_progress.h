#pragma once

#include "run/TransferProgress.h"

// The callbacks of the run-file upload's socket: cancel, the progress bar as the file's bytes leave,
// and the end-of-data pair. It has no rate or end-of-transfer boxes: the two boxes beside the
// progress bar stay as they were.
class MySocketProgress : public TransferProgress {
public:
    using TransferProgress::TransferProgress;
};
