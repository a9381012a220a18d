#include "run/TransferProgress.h"

#include "run/RunHost.h"
#include "run/UploadJob.h"

bool TransferProgress::AbortCheck()
{
    return Host.RunCancelled();
}

bool TransferProgress::Heartbeat()
{
    Host.ProcessEvents();
    return AbortCheck();
}

bool TransferProgress::ReportPercent(int percent)
{
    Host.SetProgress(percent);
    Host.ProcessEvents();  // a press of "&Cancel" handled here aborts at once
    return AbortCheck();
}

void TransferProgress::ReportInfo(const QByteArray& name, const QByteArray& value)
{
    if (name.compare(FinishedInfoName, Qt::CaseInsensitive) == 0 &&
        value.compare(FinishedInfoValue, Qt::CaseInsensitive) == 0)
        TransferFinished = true;
    if (!Job.consoleMode && Job.showExtraDetails)
        Host.AddLog(QStringLiteral("     Process: ") + QString::fromLocal8Bit(name) + QStringLiteral(" :-: ") +
                    QString::fromLocal8Bit(value));
}
