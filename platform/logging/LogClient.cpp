/*
 * Sends log lines to the destination chosen by the last Enable or Disable call. In File mode each
 * line opens the dated file, appends a time-stamped UTF-8 line and closes it again, so a run that
 * crosses midnight moves on to the next date's file.
 */
#include "platform/logging/LogClient.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <syslog.h>

void LogClient::EnableLiveViewer()
{
    destination = Destination::LiveViewer;
    openlog("quillmark", LOG_PID, LOG_USER);
}

void LogClient::EnableFile(const QString& path)
{
    destination = Destination::File;
    filePath = path;
}

void LogClient::Disable()
{
    destination = Destination::Off;
}

QString LogClient::currentFilePath() const
{
    const QFileInfo info(filePath);
    const QString date = QDate::currentDate().toString(Qt::ISODate);
    // completeBaseName keeps all but the last suffix, so "a.tar.gz" becomes "a.tar_<date>.gz". A
    // name without a suffix gets no dot.
    QString name = info.completeBaseName() + QLatin1Char('_') + date;
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

void LogClient::Send(const QString& message)
{
    write(message);
}

void LogClient::AddSeparator()
{
    write(QString(60, QLatin1Char('-')));
}

void LogClient::AddResetSeparator()
{
    write(QString(60, QLatin1Char('=')));
}

void LogClient::write(const QString& line)
{
    switch (destination) {
    case Destination::Off:
        return;
    case Destination::LiveViewer:
        // The message is passed as the argument to "%s", so any % inside it is printed and not
        // taken as a format directive.
        syslog(LOG_INFO, "%s", line.toUtf8().constData());
        return;
    case Destination::File: {
        const QString path = currentFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A file that cannot be opened drops the line without any report.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        file.write((stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
        return;
    }
    }
}
