#include "network/ToolProcess.h"

#include "run/RunHost.h"
#include "network/ToolOutputLines.h"
#include "platform/process/ProcessGroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>

namespace {

constexpr int TerminateGraceMs = 2000;
constexpr int KillWaitMs = 10000;
constexpr int WaitSliceMs = 20;

enum class Output { Discarded, Read };

struct ToolCommand {
    QString program;
    QStringList arguments;
};

// The program a command names and its fixed arguments. A path that names an existing file as a
// whole is that file, blanks and all (a registered path need not be quoted); any other text is
// split into words, the first of them the program.
ToolCommand commandOf(const QByteArray& command)
{
    const QString text = QString::fromLocal8Bit(command);
    const QFileInfo whole(text);
    if (text.contains(QLatin1Char('/')) && whole.exists() && !whole.isDir())
        return {whole.absoluteFilePath(), {}};
    QStringList words = QProcess::splitCommand(text);
    if (words.isEmpty())
        return {};
    const QString program = words.takeFirst();
    return {program, words};
}

// Starts the tool in a process group of its own, reading nothing and writing no errors anywhere.
bool startTool(QProcess& process, const QByteArray& command, const QString& settingsPath, Output output)
{
    ToolCommand tool = commandOf(command);
    if (tool.program.isEmpty())
        return false;
    tool.arguments.append(settingsPath);
    process.setStandardInputFile(QProcess::nullDevice());
    if (output == Output::Discarded)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    StartInOwnProcessGroup(process);
    process.start(tool.program, tool.arguments, QIODevice::ReadOnly);
    return process.waitForStarted();
}

// A normal exit's status is read as a signed byte, so that a tool reports -N by exiting with 256 - N.
int exitCodeOf(const QProcess& process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return 1;
    return static_cast<std::int8_t>(process.exitCode() & 0xFF);
}

bool ended(const QProcess& process)
{
    return process.state() == QProcess::NotRunning;
}

// Sleeps until an event arrives (the tool's end and its output are events) and serves the host's.
void awaitWakeUp(RunHost& host)
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    host.ProcessEvents();
}

// Serves the host's events in short slices until `done` holds; false when `limitMs` passed first.
bool waitServing(RunHost& host, const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            return false;
        QEventLoop slice;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, WaitSliceMs)), &slice, &QEventLoop::quit);
        slice.exec();
        host.ProcessEvents();
    }
    return true;
}

// Ends the tool and whatever it started: a request to terminate, and after a grace a kill.
void endTool(RunHost& host, QProcess& process)
{
    const qint64 group = process.processId();
    SignalProcessGroup(group, SIGTERM);
    const auto groupEnded = [&] { return ended(process) && !ProcessGroupExists(group); };
    if (!waitServing(host, groupEnded, TerminateGraceMs))
        SignalProcessGroup(group, SIGKILL);
    waitServing(host, [&] { return ended(process); }, KillWaitMs);
}

} // namespace

ToolExit RunToolHidden(RunHost& host, bool consoleMode, const QByteArray& command, const QString& settingsPath)
{
    QProcess process;
    if (!startTool(process, command, settingsPath, Output::Discarded))
        return {};
    int wakeUps = 0;
    while (!ended(process)) {
        awaitWakeUp(host);
        if (ended(process))
            break;
        if (host.RunCancelled()) {
            endTool(host, process);
            return {true, 1};
        }
        if (consoleMode)
            host.WriteConsoleText(QByteArrayLiteral("."));
        else
            host.SetProgress(++wakeUps / 10);
    }
    if (consoleMode)
        host.WriteConsoleText(QByteArrayLiteral("\n"));
    return {true, exitCodeOf(process)};
}

ToolExit RunToolVerbose(RunHost& host, const QByteArray& command, const QString& settingsPath)
{
    QProcess process;
    if (!startTool(process, command, settingsPath, Output::Read))
        return {};
    ToolOutputLines lines([&host](const QString& line) { host.AddLog(line); });
    // Read through one buffer: a large output does not allocate anew at every read.
    QByteArray chunk(ToolOutputLines::MaxPieceBytes, Qt::Uninitialized);
    const auto logOutput = [&] {
        for (qint64 size; (size = process.read(chunk.data(), chunk.size())) > 0;)
            lines.Append(QByteArrayView(chunk.constData(), size));
    };
    while (!ended(process)) {
        awaitWakeUp(host);
        logOutput();
        if (!ended(process) && host.RunCancelled()) {
            endTool(host, process);
            logOutput();
            lines.Finish();
            return {true, 1};
        }
    }
    logOutput();
    lines.Finish();
    return {true, exitCodeOf(process)};
}
