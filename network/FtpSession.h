#pragma once

#include <QString>
#include <QtGlobal>

// Texts and files of an FTP session.
QString FtpConnectFailText(int code);
// "Transfer Time: 59.50 seconds", or in minutes from 60 seconds on.
QString TransferTimeText(qint64 milliseconds);
// "10 minutes" for whole minutes, else seconds: "0.3 seconds".
QString DurationText(qint64 milliseconds);
// Saves an FTP session log as "sessionLog.txt" in the process's current folder, in ISO-8859-1,
// readable by the user only. False when it could not be written.
bool SaveSessionLog(const QString& sessionLog);
