#include "network/Pd_ftp_progress.h"

#include "FrmMain.h"
#include "ui_FrmMain.h"

#include <QCoreApplication>

#include <boost/algorithm/string/predicate.hpp>

#include <string>

const QByteArray FinishedInfoName = QByteArrayLiteral("SendOnSocketFromSource");
const QByteArray FinishedInfoValue = QByteArrayLiteral("Finished, success=1");

bool MyFtpProgress::AbortCheck()
{
    return Owner->LastResult == ResultCancelled;
}

bool MyFtpProgress::Heartbeat()
{
    QCoreApplication::processEvents();
    return AbortCheck();
}

bool MyFtpProgress::ReportPercent(int percent)
{
    Owner->SetProgress(percent);
    QCoreApplication::processEvents();  // a press of "&Cancel" handled here aborts at once
    return AbortCheck();
}

void MyFtpProgress::ReportInfo(const QByteArray& name, const QByteArray& value)
{
    const std::string nameText = name.toStdString();
    const std::string valueText = value.toStdString();
    if (boost::iequals(nameText, FinishedInfoName.toStdString()) &&
        boost::iequals(valueText, FinishedInfoValue.toStdString()))
        TransferFinished = true;
    if (!Owner->ConsoleMode && Owner->ShowExtraDetails)
        Owner->AddLog(QStringLiteral("     Process: ") + QString::fromLocal8Bit(name) + QStringLiteral(" :-: ") +
                      QString::fromLocal8Bit(value));
}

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
    if (Owner->ConsoleMode)
        return;
    const auto count = static_cast<qint32>(static_cast<quint32>(byteCount));  // the low 32 bits, signed
    Owner->ui->edProgress->setText(QString::number(count / 1000) + QStringLiteral(" KB"));
    const float rate = static_cast<float>(static_cast<double>(bytesPerSecond) / 1000.0);
    Owner->ui->edRetryProgress->setText(QString::number(rate, 'f', rate < 100 ? 2 : 0));
    QCoreApplication::processEvents();
}

void MyFtpProgress::ReportReceiveRate(qint64 byteCount, quint32 bytesPerSecond)
{
    ReportSendRate(byteCount, bytesPerSecond);
}

void MyFtpProgress::showTransferEnd(const char* direction)
{
    if (Owner->ConsoleMode)
        return;
    Owner->ui->edProgress->setText(QLatin1String(direction));
    Owner->ui->edRetryProgress->setText(QStringLiteral("Done"));
    QCoreApplication::processEvents();
}
