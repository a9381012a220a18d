#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The stand-in for the protocol-map tool and the logic IDE (tests/sim/tool_standin.py): what a test
// installation registers for them, and what the stand-in recorded of its runs.
struct ToolInvocation {
    QStringList argv;
    QByteArray settings;
    qint64 pid = 0;
    // What its standard input, output and error were connected to ("/dev/null", "pipe:[...]").
    QStringList streams;
};

// An open command as an installation registers it: the quoted program, its script and the quoted placeholder.
QString StandInOpenCommand();
// Adds [FileTypes] naming the stand-in for both tools to the folder's Installation.ini.
void RegisterStandInTools(const QString& installFolder);
// Writes an executable shell script.
void WriteScript(const QString& path, const QByteArray& body);
// The stand-in started by a shell that stays its parent, as an installed tool's wrapper may.
QByteArray StandInWrapperScript();
// Writes a source file whose lines are the stand-in's directives.
void WriteToolSource(const QString& path, const QByteArray& directives);
// Whether the process has ended (one that has ended but that nobody collects counts as ended).
bool ProcessEnded(qint64 pid);
// The runs the stand-in recorded for a source file, oldest first.
QList<ToolInvocation> ToolInvocations(const QString& sourcePath);
