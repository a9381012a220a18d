#include "network/Verification.h"

#include "network/DeviceIdentification.h"
#include "network/FtpSession.h"
#include "network/ImageChecks.h"
#include "run/RunHost.h"
#include "run/Target.h"
#include "run/UploadJob.h"
#include "platform/ftp/FtpClient.h"
#include "platform/registers/VersionText.h"

#include <QFile>

namespace {

const QString sysInfoName = QStringLiteral("SysInfo.txt");
const QString rule = QString(34, QLatin1Char('='));

// The lines of "SysInfo.txt" as one log text, control characters removed.
QString printableLines(const QStringList& lines)
{
    return PrintableLines(lines.join(QLatin1Char('\n')));
}

// A job reports without the communication flag; the run that asked adds its own.
void reportIdentificationError(const QString& text, bool consoleMode, RunHost& host)
{
    if (consoleMode)
        host.AddLog(QStringLiteral("Error: ") + text);
    else
        host.ReportError(text, QString());
}

} // namespace

bool ReadSysInfo(QStringList& lines, const UploadJob& job, RunHost& host)
{
    FtpClient client;
    client.SetConnectTimeoutMs(job.sysInfoConnectTimeoutMs);
    bool result = false;
    if (!ConnectFtp(client, job, host)) {
        if (job.consoleMode)
            host.AddLog(QStringLiteral("Error: Unable to connect to device. Please verify connection parameters."));
        else
            host.ReportError(QStringLiteral("*** Connection Error: ") + FtpConnectFailText(client.ConnectFailReason()),
                             PrintableText(client.LastErrorText()));
    } else {
        QString diagnostic;
        if (job.showExtraDetails)
            diagnostic = QStringLiteral("Initial directory\r\n\r\n") + client.GetTextDirListing();
        if (!client.ChangeRemoteDir(QStringLiteral("/bin"))) {
            host.ReportError(QStringLiteral("Directory not found"), PrintableText(client.LastErrorText()));
            if (job.showExtraDetails)
                host.AddLog(PrintableLines(diagnostic));
        } else {
            const QString localCopy = host.RunWorkFolder() + sysInfoName;
            client.SetIdleTimeoutMs(job.ftpShortIdleTimeoutMs);
            const bool fetched = client.GetFile(sysInfoName, localCopy);
            client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
            if (!fetched) {
                host.ReportError(QStringLiteral("Firmware version not found"), PrintableText(client.LastErrorText()));
                if (job.showExtraDetails) {
                    diagnostic += QStringLiteral("\r\nBin Directory Listing\r\n") + client.GetTextDirListing();
                    host.AddLog(PrintableLines(diagnostic));
                }
            } else {
                if (job.consoleMode) {
                    host.AddLog(QString());
                    host.AddLog(QStringLiteral("Connected and retrieved SysInfo"));
                    host.AddLog(QString());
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
    if (!result && job.showExtraDetails) {
        host.AddLog(QString());
        host.AddLog(PrintableLines(client.SessionLog()));
        SaveSessionLog(client.SessionLog());
    }
    if (client.IsConnected())
        client.Disconnect();
    return result;
}

bool DetermineTarget(Target& target, const UploadJob& job, RunHost& host)
{
    QStringList lines;
    if (!ReadSysInfo(lines, job, host)) {
        if (job.consoleMode)
            host.AddLog(QStringLiteral("Error: Unable to determine target"));
        return false;
    }
    if (job.showExtraDetails) {
        host.AddLog(printableLines(lines));
        host.AddLog(QString());
    }
    ParseSysInfo(lines, target);
    // A "SysInfo.txt" without its firmware or model ID line identifies nothing: say so.
    if (!target.valid()) {
        reportIdentificationError(QStringLiteral("Unable to determine target"), job.consoleMode, host);
        return false;
    }
    if (!ParseModelCodeId(target.ModelCodeID)) {
        reportIdentificationError(QStringLiteral("The device reported a model code id that is not hexadecimal: ") +
                                      PrintableText(target.ModelCodeID),
                                  job.consoleMode, host);
        return false;
    }
    return true;
}

namespace {

void logSystemInformation(const QStringList& lines, const QString& address, RunHost& host)
{
    // Inside an upload run "&Begin" reads "WAIT" and stays disabled until the run ends.
    host.SetBeginEnabled(!host.RunInProgress());
    host.AddLog(QString());
    host.AddLog(QStringLiteral("System Information - ") + address);
    host.AddLog(rule);
    host.AddLog(QString());
    host.AddLog(printableLines(lines).trimmed());
    host.AddLog(rule);
}

// The device answers but runs another firmware than the image it was sent: it did not install it.
void showFirmwareMismatch(const QStringList& lines, const QString& address, const QString& expectedFirmware,
                          RunHost& host)
{
    logSystemInformation(lines, address, host);
    host.AddLog(QString());
    host.AddLog(QStringLiteral("*** WARNING: The device reports firmware ") + ReportedFirmwareVersion(lines) +
                QStringLiteral(", the uploaded image is ") + expectedFirmware);
    host.SetResultsCaption(rcDoneVerifyFailed);
    host.PlayResultSound(false);
    host.AddErrorFlag(efVerification);
}

void showVerificationFailure(bool userVerify, RunHost& host)
{
    if (userVerify) {
        host.SetResultsCaption(rcVerifyFailed);
        host.AddLog(QString());
        host.AddLog(QStringLiteral("*** ERROR: Unable to Connect to Corvane."));
        host.AddLog(QString());
        host.AddLog(
            QStringLiteral("Please check IP Address, User Name/Password, FTP Port, Passive Mode and click verify."));
    } else {
        host.SetResultsCaption(rcDoneVerifyFailed);
        host.AddLog(QString());
        host.AddLog(QStringLiteral("*** POSSIBLE ERROR: Unable to Connect to Corvane."));
        host.AddLog(QString());
        host.AddLog(QStringLiteral("Upload appeared to succeed but verification failed."));
        host.AddLog(QStringLiteral("Please check IP Address and click verify."));
    }
    host.PlayResultSound(false);
    host.AddErrorFlag(efVerification);
    host.ProcessEvents();
}

} // namespace

void showSystemInformation(const QStringList& lines, const QString& address, bool userVerify, RunHost& host)
{
    if (userVerify) {
        host.SetResultsCaption(rcResultsLog);
        host.ClearResultsLog();
    }
    logSystemInformation(lines, address, host);
    if (!userVerify) {
        host.AddLog(QString());
        host.AddLog(QStringLiteral("Firmware flash complete - verify version above"));
    }
    host.PlayResultSound(true);
}

bool ShowDeviceInformation(const UploadJob& job, const VerificationRequest& request, RunHost& host)
{
    if (request.userVerify)
        host.ClearResultsLog();
    QStringList lines;
    if (!ReadSysInfo(lines, job, host)) {
        showVerificationFailure(request.userVerify, host);
        return false;
    }
    const bool otherFirmware = !request.userVerify && !request.expectedFirmware.isEmpty() &&
                               ReportedFirmwareVersion(lines) != request.expectedFirmware;
    if (otherFirmware) {
        showFirmwareMismatch(lines, job.address, request.expectedFirmware, host);
        return false;
    }
    showSystemInformation(lines, job.address, request.userVerify, host);
    return true;
}
