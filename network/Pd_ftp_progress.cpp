#include "network/Pd_ftp_progress.h"

#include "run/RunHost.h"
#include "run/UploadJob.h"

void MyFtpProgress::DownloadFinished()
{
    showTransferEnd("Download");
}

void MyFtpProgress::UploadFinished()
{
    showTransferEnd("Upload");
}

void MyFtpProgress::ReportSendRate(qint64 byteCount, quint32 bytesPerSecond)
{
    if (Job.consoleMode)
        return;
    const auto count = static_cast<qint32>(static_cast<quint32>(byteCount));  // the low 32 bits, signed
    Host.SetProgressText(QString::number(count / 1000) + QStringLiteral(" KB"));
    const float rate = static_cast<float>(static_cast<double>(bytesPerSecond) / 1000.0);
    Host.SetRetryProgressText(QString::number(rate, 'f', rate < 100 ? 2 : 0));
    Host.ProcessEvents();
}

void MyFtpProgress::ReportReceiveRate(qint64 byteCount, quint32 bytesPerSecond)
{
    ReportSendRate(byteCount, bytesPerSecond);
}

void MyFtpProgress::showTransferEnd(const char* direction)
{
    if (Job.consoleMode)
        return;
    Host.SetProgressText(QLatin1String(direction));
    Host.SetRetryProgressText(QStringLiteral("Done"));
    Host.ProcessEvents();
}
