#include "FrmMain.h"

#include "app/HourglassCursor.h"
#include "network/Target.h"
#include "network/UploadJob.h"
#include "platform/ftp/FtpClient.h"
#include "platform/registers/VersionText.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace {

const QString sysInfoName = QStringLiteral("SysInfo.txt");
const QString rule = QString(34, QLatin1Char('='));

// The lines of "SysInfo.txt" as one log text, control characters removed.
QString printableLines(const QStringList& lines)
{
    return PrintableLines(lines.join(QLatin1Char('\n')));
}

} // namespace

bool TMainForm::ReadSysInfo(QStringList& lines, const UploadJob& job)
{
    FtpClient client;
    client.SetConnectTimeoutMs(job.sysInfoConnectTimeoutMs);
    bool result = false;
    if (!ConnectFtp(client, job, *this)) {
        if (job.consoleMode)
            AddLog(QStringLiteral("Error: Unable to connect to device. Please verify connection parameters."));
        else
            ReportError(QStringLiteral("*** Connection Error: ") + FtpConnectFailText(client.ConnectFailReason()),
                        PrintableText(client.LastErrorText()));
    } else {
        QString diagnostic;
        if (ShowExtraDetails)
            diagnostic = QStringLiteral("Initial directory\r\n\r\n") + client.GetTextDirListing();
        if (!client.ChangeRemoteDir(QStringLiteral("/bin"))) {
            ReportError(QStringLiteral("Directory not found"), PrintableText(client.LastErrorText()));
            if (ShowExtraDetails)
                AddLog(PrintableLines(diagnostic));
        } else {
            if (WorkFolder.isEmpty())
                CreateWorkFolder();
            const QString localCopy = WorkFolder + sysInfoName;
            client.SetIdleTimeoutMs(job.ftpShortIdleTimeoutMs);
            const bool fetched = client.GetFile(sysInfoName, localCopy);
            client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
            if (!fetched) {
                ReportError(QStringLiteral("Firmware version not found"), PrintableText(client.LastErrorText()));
                if (ShowExtraDetails) {
                    diagnostic += QStringLiteral("\r\nBin Directory Listing\r\n") + client.GetTextDirListing();
                    AddLog(PrintableLines(diagnostic));
                }
            } else {
                if (ConsoleMode) {
                    AddLog(QString());
                    AddLog(QStringLiteral("Connected and retrieved SysInfo"));
                    AddLog(QString());
                }
                QFile file(localCopy);
                if (file.open(QIODevice::ReadOnly))
                    lines = SysInfoLines(file.readAll());
                file.close();
                QFile::remove(localCopy);
                result = true;
            }
        }
    }
    if (!result && ShowExtraDetails) {
        AddLog(QString());
        AddLog(PrintableLines(client.SessionLog()));
        SaveSessionLog(client.SessionLog());
    }
    if (client.IsConnected())
        client.Disconnect();
    return result;
}

bool TMainForm::DetermineTarget(Target& target, const UploadJob& job)
{
    QStringList lines;
    if (!ReadSysInfo(lines, job)) {
        if (job.consoleMode)
            AddLog(QStringLiteral("Error: Unable to determine target"));
        return false;
    }
    if (ShowExtraDetails) {
        AddLog(printableLines(lines));
        AddLog(QString());
    }
    ParseSysInfo(lines, target);
    // A "SysInfo.txt" without its firmware or model ID line identifies nothing: say so.
    if (!target.valid()) {
        reportIdentificationError(QStringLiteral("Unable to determine target"), job.consoleMode);
        return false;
    }
    if (!ParseModelCodeId(target.ModelCodeID)) {
        reportIdentificationError(QStringLiteral("The device reported a model code id that is not hexadecimal: ") +
                                      PrintableText(target.ModelCodeID),
                                  job.consoleMode);
        return false;
    }
    return true;
}

// A job reports without the communication flag; the run that asked adds its own.
void TMainForm::reportIdentificationError(const QString& text, bool consoleMode)
{
    if (consoleMode)
        AddLog(QStringLiteral("Error: ") + text);
    else
        ReportError(text, QString());
}

void TMainForm::btnVerifyClick()
{
    VerifyDevice(JobFromControls());
}

void TMainForm::VerifyDevice(const UploadJob& job)
{
    VerifyPassed = false;
    const QFileInfo file(job.file);
    if (job.file.isEmpty() || !file.isFile()) {
        ShowErrorBox(QStringLiteral("File Does not exist. Please select\nan existing file and try again."));
        ui->edFlashFile->clear();
        AddErrorFlag(efVerification);
        return;
    }
    if (!IsNetworkModel(job.modelId, false)) {
        btnBeginClick(ui->btnVerify);
        return;
    }
    if (job.address == QLatin1String("0.0.0.0")) {
        ShowErrorBox(QStringLiteral("Invalid IP Address\nPlease enter a valid address."));
        ui->edtIPAddress->setFocus();
        AddErrorFlag(efVerification);
        return;
    }
    if (CodeSite.Enabled()) {
        CodeSite.AddSeparator();
        CodeSite.Send(QStringLiteral("Begin Verification"));
        CodeSite.AddResetSeparator();
        CodeSite.AddSeparator();
    }
    {
        const HourglassCursor cursor;
        ui->btnBegin->setEnabled(false);
        if (UserVerify)
            ClearResultsLog();
        QStringList lines;
        VerifyPassed = ReadSysInfo(lines, job);
        const bool otherFirmware = VerifyPassed && !UserVerify && !ExpectedFirmwareVersion.isEmpty() &&
                                   ReportedFirmwareVersion(lines) != ExpectedFirmwareVersion;
        if (otherFirmware) {
            VerifyPassed = false;
            showFirmwareMismatch(lines, job.address);
        } else if (VerifyPassed) {
            showSystemInformation(lines, job.address);
        } else {
            showVerificationFailure();
        }
    }
    if (CodeSite.Enabled())
        CodeSite.AddSeparator();
}

void TMainForm::showSystemInformation(const QStringList& lines, const QString& address)
{
    if (UserVerify) {
        SetResultsCaption(rcResultsLog);
        ClearResultsLog();
    }
    logSystemInformation(lines, address);
    if (!UserVerify) {
        AddLog(QString());
        AddLog(QStringLiteral("Firmware flash complete - verify version above"));
    }
    PlayResultSound(true);
}

void TMainForm::logSystemInformation(const QStringList& lines, const QString& address)
{
    // Inside an upload run "&Begin" reads "WAIT" and stays disabled until the run ends.
    ui->btnBegin->setEnabled(!RunInProgress());
    AddLog(QString());
    AddLog(QStringLiteral("System Information - ") + address);
    AddLog(rule);
    AddLog(QString());
    AddLog(printableLines(lines).trimmed());
    AddLog(rule);
}

// The device answers but runs another firmware than the image it was sent: it did not install it.
void TMainForm::showFirmwareMismatch(const QStringList& lines, const QString& address)
{
    logSystemInformation(lines, address);
    AddLog(QString());
    AddLog(QStringLiteral("*** WARNING: The device reports firmware ") + ReportedFirmwareVersion(lines) +
           QStringLiteral(", the uploaded image is ") + ExpectedFirmwareVersion);
    SetResultsCaption(rcDoneVerifyFailed);
    PlayResultSound(false);
    AddErrorFlag(efVerification);
}

void TMainForm::showVerificationFailure()
{
    if (UserVerify) {
        SetResultsCaption(rcVerifyFailed);
        AddLog(QString());
        AddLog(QStringLiteral("*** ERROR: Unable to Connect to Corvane."));
        AddLog(QString());
        AddLog(QStringLiteral("Please check IP Address, User Name/Password, FTP Port, Passive Mode and click verify."));
    } else {
        SetResultsCaption(rcDoneVerifyFailed);
        AddLog(QString());
        AddLog(QStringLiteral("*** POSSIBLE ERROR: Unable to Connect to Corvane."));
        AddLog(QString());
        AddLog(QStringLiteral("Upload appeared to succeed but verification failed."));
        AddLog(QStringLiteral("Please check IP Address and click verify."));
    }
    PlayResultSound(false);
    AddErrorFlag(efVerification);
    QCoreApplication::processEvents();
}
