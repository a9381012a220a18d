#include "run/TransferProgress.h"

#include "run/RunHost.h"
#include "run/UploadJob.h"

#include <boost/algorithm/string/predicate.hpp>

#include <string>

const QByteArray FinishedInfoName = QByteArrayLiteral("SendOnSocketFromSource");
const QByteArray FinishedInfoValue = QByteArrayLiteral("Finished, success=1");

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
    const std::string nameText = name.toStdString();
    const std::string valueText = value.toStdString();
    if (boost::iequals(nameText, FinishedInfoName.toStdString()) &&
        boost::iequals(valueText, FinishedInfoValue.toStdString()))
        TransferFinished = true;
    if (!Job.consoleMode && Job.showExtraDetails)
        Host.AddLog(QStringLiteral("     Process: ") + QString::fromLocal8Bit(name) + QStringLiteral(" :-: ") +
                    QString::fromLocal8Bit(value));
}
