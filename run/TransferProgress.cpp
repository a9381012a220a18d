#include "run/TransferProgress.h"

#include "run/RunHost.h"
#include "run/UploadJob.h"

#include <boost/algorithm/string/predicate.hpp>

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
    if (boost::iequals(name, FinishedInfoName) && boost::iequals(value, FinishedInfoValue))
        TransferFinished = true;
    if (!Job.consoleMode && Job.showExtraDetails)
        Host.AddLog(QStringLiteral("     Process: ") + QString::fromLocal8Bit(name) + QStringLiteral(" :-: ") +
                    QString::fromLocal8Bit(value));
}
