#pragma once

#include <QString>

// Bits of the run's error mask; the mask is the command line's exit code.
enum ErrorFlag {
    efVerification = 1,
    efFlashing = 2,
    efTabulon = 4,
    efCLogicIDE = 8,
    efCommunication = 16,
};

// Codes of the caption over the results log.
enum ResultsCaption {
    rcResultsLog = 0,
    rcProcessing = 1,
    rcDone = 2,
    rcDoneVerifyFailed = 3,
    rcVerified = 4,
    rcVerifyFailed = 5,
    rcCancelled = 6,
    rcError = 7,
};

// The last step's status after a press of "&Cancel".
constexpr int ResultCancelled = -99;

// The set bits' texts joined with " and ", in bit order: 18 is "Flashing Error and Communication Error".
QString ErrorFlagsText(int flags);
// The caption text of a code; empty for a code outside rcResultsLog..rcError.
QString ResultsCaptionText(int code);
