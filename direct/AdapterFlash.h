#pragma once

#include "direct/AdapterLibrary.h"
#include "run/UploadJob.h"

#include <QString>
#include <QStringList>

#include <optional>

class RunHost;

// One adapter flashing run: checks the part files, erases the target, connects, logs the adapter's
// identity, downloads every part in order, restarts the target and disconnects, each step shown in
// the results log and on the progress bar. A failure after connecting skips ahead to the disconnect.
class AdapterFlash {
public:
    AdapterFlash(RunHost& host, UploadJob job);
    AdapterFlash(const AdapterFlash&) = delete;
    AdapterFlash& operator=(const AdapterFlash&) = delete;

    void Run();

    // The check after each step: on success the bar rises by `increment` and `okText` is logged; on
    // failure `failText`, the ERROR caption and the reason (the library's text, or the cancel lines).
    void CheckStep(int stepStatus, int increment, const QString& failText, const QString& okText);

private:
    // False, with the run ended, when the chosen file names no complete set of parts.
    bool checkParts();
    void identifyAdapter();
    void downloadParts();
    void finish(bool failedBefore);
    void endFailed();
    // Logs a line; each press of "&Cancel" meanwhile becomes the run status.
    void log(const QString& text);
    void raiseProgress(int increment);

    RunHost& host;
    UploadJob job;
    std::optional<AdapterLibrary> library;
    QStringList parts;
    int protocol = 0;
    int status = 0;
};

// Flashes the job's file through the USB debug adapter.
void FlashViaAdapter(RunHost& host, const UploadJob& job);
