#pragma once

#include <QString>
#include <QtGlobal>

class FtpClient;
class MyFtpProgress;
class RunHost;
struct UploadJob;

// The FTP session of a run with the device: connect, transfers, the erase wait, and their texts.

// Sets the client up for the job's device (and the extra FTP settings) and connects it.
bool ConnectFtp(FtpClient& client, const UploadJob& job, RunHost& host);
// Uploads a local file; the bar shows its progress and then moves on by `increment`. A file whose
// bytes all went out but whose final reply never came counts as sent (after a reconnect when the
// connection was lost). False after "&Cancel".
bool FtpUploadFile(FtpClient& client, MyFtpProgress& progress, int increment, const QString& remoteName,
                   const QString& localPath, const UploadJob& job, RunHost& host);
// Sends a trigger (a file of one blank) by its name; the device acts on its arrival.
bool FtpSendTrigger(FtpClient& client, int increment, const QString& remoteName, const UploadJob& job, RunHost& host);
bool FtpDownloadFile(FtpClient& client, MyFtpProgress& progress, int increment, const QString& remoteName,
                     const QString& localPath, const UploadJob& job, RunHost& host);
// Waits while the listing shows the erasing entry. False when cancelled, and when the entry stays
// the same for the job's stall limit.
bool EraseWait(FtpClient& client, bool alreadyErased, const QString& erasingPrefix, const QString& erasedMarker,
               bool noWait, bool eraseOnly, const UploadJob& job, RunHost& host);
void LogConnectionState(FtpClient& client, RunHost& host);
QString FtpConnectFailText(int code);
// "Transfer Time: 59.50 seconds", or in minutes from 60 seconds on.
QString TransferTimeText(qint64 milliseconds);
// "10 minutes" for whole minutes, else seconds: "0.3 seconds".
QString DurationText(qint64 milliseconds);
// Saves an FTP session log as "sessionLog.txt" in the process's current folder, in ISO-8859-1,
// readable by the user only. False when it could not be written.
bool SaveSessionLog(const QString& sessionLog);
