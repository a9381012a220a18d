#include "network/FtpSession.h"

#include "network/DeviceIdentification.h"
#include "network/Pd_ftp_progress.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"
#include "platform/ftp/FtpClient.h"
#include "platform/sleeper/Sleeper.h"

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

// What every upload does first: nothing goes to the device after "&Cancel"; the details show
// what goes up.
bool beginUpload(FtpClient& client, const QString& remoteName, const UploadJob& job, RunHost& host)
{
    if (host.RunCancelled())
        return false;
    if (job.showOptionDetails)
        host.AddLog(QStringLiteral("*** Uploading - ") + remoteName);
    if (job.showExtraDetails)
        LogConnectionState(client, host);
    return true;
}

// What every transfer does last: a press of "&Cancel" meanwhile fails it; the bar moves on.
bool endTransfer(bool result, int increment, RunHost& host)
{
    host.ProcessEvents();
    if (host.RunCancelled())
        result = false;
    host.SetProgress(static_cast<qint16>(host.Progress() + increment));
    return result;
}

} // namespace

bool ConnectFtp(FtpClient& client, const UploadJob& job, RunHost& host)
{
    IniFile& settings = host.Settings();
    client.SetPort(job.ftpPort);
    client.SetHostname(job.address);
    client.SetUsername(job.user);
    client.SetPassword(job.password);
    client.SetPassive(job.passiveMode);
    client.SetKeepSessionLog(job.showExtraDetails);
    if (settings.ReadBool(sectionFtp, QStringLiteral("UseExtraSettings"), false)) {
        client.SetPassiveUseHostAddr(settings.ReadBool(sectionFtp, QStringLiteral("PassiveUseHostAddr"), true));
        client.SetUseEpsv(settings.ReadBool(sectionFtp, QStringLiteral("PassiveUseEpsv"), false));
    }
    if (client.IsConnected() && !client.Disconnect()) {
        host.ReportError(QStringLiteral("Unable to disconnect - please try again"), client.LastErrorText());
        return false;
    }
    if (settings.ReadBool(sectionDebug, QStringLiteral("DetermineSettings"), false)) {
        host.AddLog(client.DetermineSettings());
        client.Disconnect();
    }
    if (job.consoleMode) {
        host.AddLog(QString());
        host.AddLog(QStringLiteral("Attempting to connect to: ") + job.address);
        host.AddLog(QString());
    }
    return client.Connect();
}

bool FtpUploadFile(FtpClient& client, MyFtpProgress& progress, int increment, const QString& remoteName,
                   const QString& localPath, const UploadJob& job, RunHost& host)
{
    if (!beginUpload(client, remoteName, job, host))
        return false;
    const int startPercent = host.Progress();
    QElapsedTimer clock;
    clock.start();
    client.SetProgress(&progress);
    progress.TransferFinished = false;
    client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
    const bool sent = client.PutFile(localPath, remoteName);
    bool result = sent;
    if (!sent && progress.TransferFinished && !client.LastFailureWasReply()) {
        // Every byte went out and only the final reply is missing. A negative final reply (426,
        // 451...) is the device refusing the file: that stays a failure.
        if (job.showExtraDetails)
            host.AddLog(QStringLiteral("     Warning: Didn't get Final Reply"));
        if (!client.IsConnected())
            result = client.Connect() && client.ChangeRemoteDir(folderAfterReconnect(remoteName));
    }
    if (!sent) {
        if (job.showExtraDetails)
            LogConnectionState(client, host);
        if (!result)
            host.ReportError(QStringLiteral("Unable to upload ") + remoteName, client.LastErrorText());
    }
    client.SetProgress(nullptr);
    client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
    host.SetProgress(startPercent);
    host.AddLog(TransferTimeText(clock.elapsed()));
    return endTransfer(result, increment, host);
}

bool FtpSendTrigger(FtpClient& client, int increment, const QString& remoteName, const UploadJob& job, RunHost& host)
{
    if (!beginUpload(client, remoteName, job, host))
        return false;
    // A refused trigger goes unnoticed here; the device's confirmation entry tells later.
    client.SetIdleTimeoutMs(job.ftpShortIdleTimeoutMs);
    client.PutFileFromTextData(remoteName, triggerContent, triggerCharset);
    client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
    return endTransfer(true, increment, host);
}

bool FtpDownloadFile(FtpClient& client, MyFtpProgress& progress, int increment, const QString& remoteName,
                     const QString& localPath, const UploadJob& job, RunHost& host)
{
    const int startPercent = host.Progress();
    client.SetProgress(&progress);
    client.SetIdleTimeoutMs(job.ftpShortIdleTimeoutMs);
    const bool result = client.GetFile(remoteName, localPath);
    if (!result) {
        host.ReportError(QStringLiteral("Unable to download ") + remoteName, client.LastErrorText());
        host.ReportError(QStringLiteral("Unable to download ") + localPath, client.LastErrorText());
    }
    client.SetProgress(nullptr);
    client.SetIdleTimeoutMs(job.ftpIdleTimeoutMs);
    host.SetProgress(startPercent);
    return endTransfer(result, increment, host);
}

bool EraseWait(FtpClient& client, bool alreadyErased, const QString& erasingPrefix, const QString& erasedMarker,
               bool noWait, bool eraseOnly, const UploadJob& job, RunHost& host)
{
    host.SetProgressText(QStringLiteral("Erasing"));
    host.SetRetryProgressText(QString());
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
        } else if (sinceProgress.hasExpired(job.eraseStallTimeoutMs)) {
            host.ReportError(QStringLiteral("The device made no erase progress in ") +
                                 DurationText(job.eraseStallTimeoutMs) + QStringLiteral(": ") +
                                 PrintableText(erasingPrefix + progress),
                             QString());
            result = false;
            break;
        }
        // A progress that is not two digits leaves the bar alone; the device is still erasing.
        if (const std::optional<int> percent = erasePercent(listing, progressAt))
            host.SetProgress(*percent);
        host.RunSleeper().Sleep(1000);
        host.ProcessEvents();
        if (host.RunCancelled()) {
            result = false;
            break;
        }
    }
    host.SetRetryProgressText(result ? QStringLiteral("Done") : QStringLiteral("Failed"));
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

void LogConnectionState(FtpClient& client, RunHost& host)
{
    host.AddLog(client.IsConnected() ? QStringLiteral("     Corvane: Still Connected")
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
