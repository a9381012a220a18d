#include "support/ToolStandIn.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString StandInOpenCommand()
{
    return QStringLiteral("\"/usr/bin/python3\" \"" QUILLMARK_SIM_DIR "/tool_standin.py\" \"%1\"");
}

void RegisterStandInTools(const QString& installFolder)
{
    QFile file(installFolder + QStringLiteral("/Installation.ini"));
    if (!file.open(QIODevice::Append))
        return;
    const QByteArray command = StandInOpenCommand().toUtf8();
    file.write("\r\n[FileTypes]\r\nTBQ.File=" + command + "\r\nCLOGIC.File=" + command + "\r\n");
}

void WriteScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray StandInWrapperScript()
{
    return "/usr/bin/python3 '" QUILLMARK_SIM_DIR "/tool_standin.py' \"$@\"\nexit $?\n";
}

void WriteToolSource(const QString& path, const QByteArray& directives)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(directives);
}

QList<ToolInvocation> ToolInvocations(const QString& sourcePath)
{
    QList<ToolInvocation> invocations;
    QFile file(sourcePath + QStringLiteral(".invocations"));
    if (!file.open(QIODevice::ReadOnly))
        return invocations;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        ToolInvocation invocation;
        for (const QJsonValue& value : record.value(QStringLiteral("argv")).toArray())
            invocation.argv.append(value.toString());
        invocation.settings = QByteArray::fromBase64(record.value(QStringLiteral("settings")).toString().toLatin1());
        invocation.pid = record.value(QStringLiteral("pid")).toInteger();
        const QJsonObject streams = record.value(QStringLiteral("streams")).toObject();
        for (const char* fd : {"0", "1", "2"})
            invocation.streams.append(streams.value(QLatin1String(fd)).toString());
        invocations.append(invocation);
    }
    return invocations;
}

bool ProcessEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 || text.mid(nameEnd + 2, 1) == "Z";
}
