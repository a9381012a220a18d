#pragma once

#include "platform/ftp/FtpProgress.h"

#include <QByteArray>

class RunHost;
struct UploadJob;

// What the callbacks of the FTP client and of the run-file socket share: cancel through the host's
// cancel state, the progress bar with an event pump, and the watch for the end-of-data pair.
class TransferProgress : public FtpProgress {
public:
    TransferProgress(RunHost& host, const UploadJob& job) : Host(host), Job(job) {}

    using FtpProgress::AbortCheck;
    using FtpProgress::ReportPercent;

    bool AbortCheck() override;
    // The transfer's turn while it has nothing else to report: pumps the host's events once, so
    // that the window stays alive and a press of "&Cancel" is seen, then answers as AbortCheck does.
    bool Heartbeat() override;
    bool ReportPercent(int percent) override;
    void ReportInfo(const QByteArray& name, const QByteArray& value) override;

    RunHost& Host;
    const UploadJob& Job;
    // Set once the transfer reported FinishedInfoName / FinishedInfoValue; its user clears it.
    bool TransferFinished = false;
};
