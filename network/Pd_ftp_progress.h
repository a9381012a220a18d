#pragma once

#include "platform/ftp/FtpProgress.h"

#include <QByteArray>

class RunHost;
struct UploadJob;

// The information pair by which the FTP client reports that every byte of an upload was sent.
extern const QByteArray FinishedInfoName;   // "SendOnSocketFromSource"
extern const QByteArray FinishedInfoValue;  // "Finished, success=1"

// The callbacks of one network run's file transfers: cancel through the host's cancel state, the
// progress bar, the byte and rate boxes, and the end-of-data pair.
class MyFtpProgress : public FtpProgress {
public:
    MyFtpProgress(RunHost& host, const UploadJob& job) : Host(host), Job(job) {}

    using FtpProgress::AbortCheck;
    using FtpProgress::ReportPercent;

    bool AbortCheck() override;
    // The client's turn while a transfer has nothing else to report - above all while the device
    // checks an uploaded image before its final reply: pumps the host's events once, so that the
    // window stays alive and a press of "&Cancel" is seen, then answers as AbortCheck does.
    bool Heartbeat() override;
    bool ReportPercent(int percent) override;
    void ReportInfo(const QByteArray& name, const QByteArray& value) override;
    void DownloadFinished() override;
    void UploadFinished() override;
    void ReportSendRate(qint64 byteCount, quint32 bytesPerSecond) override;
    void ReportReceiveRate(qint64 byteCount, quint32 bytesPerSecond) override;

    RunHost& Host;
    const UploadJob& Job;
    // Set once the client reported FinishedInfoName / FinishedInfoValue during the current upload;
    // cleared by FtpUploadFile before each file upload.
    bool TransferFinished = false;

private:
    void showTransferEnd(const char* direction);
};
