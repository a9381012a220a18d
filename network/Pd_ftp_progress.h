#pragma once

#include "run/TransferProgress.h"

// The callbacks of one network run's file transfers: cancel through the host's cancel state, the
// progress bar, the byte and rate boxes, and the end-of-data pair.
// TransferFinished is cleared by FtpUploadFile before each file upload. The heartbeat keeps the
// window alive above all while the device checks an uploaded image before its final reply.
class MyFtpProgress : public TransferProgress {
public:
    using TransferProgress::TransferProgress;

    void DownloadFinished() override;
    void UploadFinished() override;
    void ReportSendRate(qint64 byteCount, quint32 bytesPerSecond) override;
    void ReportReceiveRate(qint64 byteCount, quint32 bytesPerSecond) override;

private:
    void showTransferEnd(const char* direction);
};
