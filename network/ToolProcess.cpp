#include "network/ToolProcess.h"

#include "network/RunHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <cstdint>

namespace {

constexpr int TerminateGraceMs = 2000;

bool startTool(QProcess& process, const QByteArray& command, const QString& settingsPath)
{
    QStringList arguments = QProcess::splitCommand(QString::fromLocal8Bit(command));
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    arguments.append(settingsPath);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    return process.waitForStarted();
}

// A normal exit's status is read as a signed byte, so that a tool reports -N by exiting with 256 - N.
int exitCodeOf(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return 1;
    return static_cast<std::int8_t>(process.exitCode() & 0xFF);
}

void endTool(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(TerminateGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace

ToolExit RunToolHidden(RunHost& host, bool consoleMode, const QByteArray& command, const QString& settingsPath)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!startTool(process, command, settingsPath))
        return {};
    int wakeUps = 0;
    for (;;) {
        if (process.state() == QProcess::NotRunning) {
            if (consoleMode)
                host.WriteConsoleText(QByteArrayLiteral("\n"));
            break;
        }
        // Sleeps until an event arrives; the tool's end is one.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        host.ProcessEvents();
        if (process.state() == QProcess::NotRunning)
            continue;
        if (host.RunCancelled()) {
            endTool(process);
            return {true, 1};
        }
        if (consoleMode)
            host.WriteConsoleText(QByteArrayLiteral("."));
        else
            host.SetProgress(++wakeUps / 10);
    }
    return {true, exitCodeOf(process)};
}

ToolExit RunToolVerbose(RunHost& host, const QByteArray& command, const QString& settingsPath)
{
    QProcess process;
    if (!startTool(process, command, settingsPath))
        return {};
    QByteArray pending;
    const auto logLine = [&host](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        host.AddLog(QString::fromLocal8Bit(line));
    };
    const auto logCompleteLines = [&] {
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            logLine(pending.left(end));
            pending.remove(0, end + 1);
        }
    };
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        logCompleteLines();
    }
    logCompleteLines();
    if (!pending.isEmpty())
        logLine(pending);
    return {true, exitCodeOf(process)};
}
