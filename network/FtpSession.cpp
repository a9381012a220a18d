#include "network/FtpSession.h"

#include "FrmMain.h"
#include "network/Pd_ftp_progress.h"
#include "network/UploadJob.h"
#include "platform/ftp/FtpClient.h"
#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

const QString sectionFtp = QStringLiteral("FTP");
const QString sectionDebug = QStringLiteral("Debug");
const QString triggerContent = QStringLiteral(" ");
const QString triggerCharset = QStringLiteral("ansi");

// The folder an upload goes on in after a reconnect: configuration restore files live in "config".
QString folderAfterReconnect(const QString& remoteName)
{
    return remoteName.endsWith(QLatin1String(".crf"), Qt::CaseInsensitive) ? QStringLiteral("config")
                                                                            : QStringLiteral("bin");
}

// The percent of an erasing entry: the two characters after its prefix, when both are digits.
std::optional<int> erasePercent(const QString& listing, qsizetype digitsAt)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const QString digits = listing.mid(digitsAt, 2);
    if (digits.size() != 2 || !isDigit(digits.at(0)) || !isDigit(digits.at(1)))
        return std::nullopt;
    return digits.toInt();
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool TMainForm::ConnectFtp(FtpClient& client, const UploadJob& job)
{
    client.SetPort(job.ftpPort);
    client.SetHostname(job.address);
    client.SetUsername(job.user);
    client.SetPassword(job.password);
    client.SetPassive(job.passiveMode);
    client.SetKeepSessionLog(job.showExtraDetails);
    if (IniCtrlMain.ReadBool(sectionFtp, QStringLiteral("UseExtraSettings"), false)) {
        client.SetPassiveUseHostAddr(IniCtrlMain.ReadBool(sectionFtp, QStringLiteral("PassiveUseHostAddr"), true));
        client.SetUseEpsv(IniCtrlMain.ReadBool(sectionFtp, QStringLiteral("PassiveUseEpsv"), false));
    }
    if (client.IsConnected() && !client.Disconnect()) {
        ReportError(QStringLiteral("Unable to disconnect - please try again"), client.LastErrorText());
        return false;
    }
    if (IniCtrlMain.ReadBool(sectionDebug, QStringLiteral("DetermineSettings"), false)) {
        AddLog(client.DetermineSettings());
        client.Disconnect();
    }
    if (job.consoleMode) {
        AddLog(QString());
        AddLog(QStringLiteral("Attempting to connect to: ") + job.address);
        AddLog(QString());
    }
    return client.Connect();
}

bool TMainForm::FtpUploadFile(FtpClient& client, MyFtpProgress& progress, bool isFile, int increment,
                              const QString& remoteName, const QString& localPath)
{
    // After "&Cancel" nothing more goes to the device.
    if (LastResult == ResultCancelled)
        return false;
    const int startPercent = Progress();
    if (ShowOptionDetails)
        AddLog(QStringLiteral("*** Uploading - ") + remoteName);
    if (ShowExtraDetails)
        LogConnectionState(client);
    QElapsedTimer clock;
    clock.start();
    bool result = true;
    if (isFile) {
        client.SetProgress(&progress);
        progress.TransferFinished = false;
        client.SetIdleTimeoutMs(FtpIdleTimeoutMs);
        const bool sent = client.PutFile(localPath, remoteName);
        result = sent;
        if (!sent && progress.TransferFinished && !client.LastFailureWasReply()) {
            // Every byte went out and only the final reply is missing. A negative final reply (426,
            // 451...) is the device refusing the file: that stays a failure.
            if (ShowExtraDetails)
                AddLog(QStringLiteral("     Warning: Didn't get Final Reply"));
            if (!client.IsConnected())
                result = client.Connect() && client.ChangeRemoteDir(folderAfterReconnect(remoteName));
        }
        if (!sent) {
            if (ShowExtraDetails)
                LogConnectionState(client);
            if (!result)
                ReportError(QStringLiteral("Unable to upload ") + remoteName, client.LastErrorText());
        }
        client.SetProgress(nullptr);
        client.SetIdleTimeoutMs(FtpIdleTimeoutMs);
        SetProgress(startPercent);
        AddLog(TransferTimeText(clock.elapsed()));
    } else {
        // A refused trigger goes unnoticed here; the device's confirmation entry tells later.
        client.SetIdleTimeoutMs(FtpShortIdleTimeoutMs);
        client.PutFileFromTextData(remoteName, triggerContent, triggerCharset);
        client.SetIdleTimeoutMs(FtpIdleTimeoutMs);
    }
    QCoreApplication::processEvents();
    if (LastResult == ResultCancelled)
        result = false;
    SetProgress(static_cast<qint16>(Progress() + increment));
    return result;
}

bool TMainForm::FtpDownloadFile(FtpClient& client, MyFtpProgress& progress, int increment, const QString& remoteName,
                                const QString& localPath)
{
    const int startPercent = Progress();
    client.SetProgress(&progress);
    client.SetIdleTimeoutMs(FtpShortIdleTimeoutMs);
    bool result = client.GetFile(remoteName, localPath);
    if (!result) {
        ReportError(QStringLiteral("Unable to download ") + remoteName, client.LastErrorText());
        ReportError(QStringLiteral("Unable to download ") + localPath, client.LastErrorText());
    }
    client.SetProgress(nullptr);
    client.SetIdleTimeoutMs(FtpIdleTimeoutMs);
    SetProgress(startPercent);
    QCoreApplication::processEvents();
    if (LastResult == ResultCancelled)
        result = false;
    SetProgress(static_cast<qint16>(Progress() + increment));
    return result;
}

bool TMainForm::EraseWait(FtpClient& client, bool alreadyErased, const QString& erasingPrefix,
                          const QString& erasedMarker, bool noWait, bool eraseOnly)
{
    ui->edProgress->setText(QStringLiteral("Erasing"));
    ui->edRetryProgress->clear();
    bool result = true;
    QString lastProgress;
    QElapsedTimer sinceProgress;
    while (!alreadyErased) {
        const QString listing = client.GetTextDirListing();  // a failed listing reads as empty
        if (listing.contains(erasedMarker) || (eraseOnly && noWait))
            break;
        const qsizetype erasing = listing.indexOf(erasingPrefix);
        if (erasing < 0)
            break;
        const qsizetype progressAt = erasing + erasingPrefix.size();
        const QString progress = listing.mid(progressAt, 2);
        if (!sinceProgress.isValid() || progress != lastProgress) {
            lastProgress = progress;
            sinceProgress.start();
        } else if (sinceProgress.hasExpired(EraseStallTimeoutMs)) {
            ReportError(QStringLiteral("The device made no erase progress in ") + DurationText(EraseStallTimeoutMs) +
                            QStringLiteral(": ") + PrintableText(erasingPrefix + progress),
                        QString());
            result = false;
            break;
        }
        // A progress that is not two digits leaves the bar alone; the device is still erasing.
        if (const std::optional<int> percent = erasePercent(listing, progressAt))
            SetProgress(*percent);
        Context.sleeper->Sleep(1000);
        QCoreApplication::processEvents();
        if (LastResult == ResultCancelled) {
            result = false;
            break;
        }
    }
    ui->edRetryProgress->setText(result ? QStringLiteral("Done") : QStringLiteral("Failed"));
    return result;
}

QString DurationText(qint64 milliseconds)
{
    if (milliseconds >= 60000 && milliseconds % 60000 == 0)
        return QString::number(milliseconds / 60000) + QStringLiteral(" minutes");
    return QString::number(static_cast<double>(milliseconds) / 1000.0, 'g', 6) + QStringLiteral(" seconds");
}

QString FtpConnectFailText(int code)
{
    switch (code) {
    case FtpClient::cfEmptyHostname:
        return QStringLiteral("Empty hostname");
    case FtpClient::cfDnsLookupFailed:
        return QStringLiteral("DNS lookup failed");
    case FtpClient::cfDnsTimeout:
        return QStringLiteral("DNS timeout");
    case FtpClient::cfAborted:
        return QStringLiteral("Aborted by application");
    case FtpClient::cfInternalFailure:
        return QStringLiteral("Internal failure");
    case FtpClient::cfConnectTimedOut:
        return QStringLiteral("Connect Timed Out");
    case FtpClient::cfConnectRejected:
        return QStringLiteral("Connect Rejected");
    case FtpClient::cfNoGreeting:
        return QStringLiteral("Connected, but failed to receive greeting");
    case FtpClient::cfAuthFailed:
        return QStringLiteral("Failed to do AUTH");
    case FtpClient::cfAsyncInProgress:
        return QStringLiteral("asynch op in progress");
    case FtpClient::cfLoginFailure:
        return QStringLiteral("Login failure");
    default:
        return QStringLiteral("Error Code: ") + QString::number(code);
    }
}

void TMainForm::LogConnectionState(FtpClient& client)
{
    AddLog(client.IsConnected() ? QStringLiteral("     Corvane: Still Connected")
                                : QStringLiteral("     Corvane: Not Connected"));
}

QString TransferTimeText(qint64 milliseconds)
{
    const float seconds = static_cast<float>(milliseconds) / 1000.0f;
    if (seconds < 60)
        return QStringLiteral("Transfer Time: ") + QString::number(seconds, 'f', 2) + QStringLiteral(" seconds");
    return QStringLiteral("Transfer Time: ") + QString::number(seconds / 60, 'f', 2) + QStringLiteral(" minutes");
}

bool SaveSessionLog(const QString& sessionLog)
{
    const QByteArray bytes = QStringEncoder(QStringConverter::Latin1).encode(sessionLog);
    const int fd = ::open("sessionLog.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool saved = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);  // an older file may be readable by others
    saved = ::close(fd) == 0 && saved;
    return saved;
}
