#pragma once

#include <QByteArray>
#include <QString>

class RunHost;

// How a tool's run ended: whether it started, and its exit code (a signed 8-bit status; a crash or a
// cancel reads as 1).
struct ToolExit {
    bool started = false;
    int code = 1;
};

// Starts `command` (a program and any fixed arguments) with `settingsPath` as one more argument, in a
// process group of its own, with no input and its output and errors discarded, and waits for it while
// the host's events are served. A cancel ends the tool and everything it started: terminated, and
// killed when it has not ended two seconds later. In console mode each wake-up writes "." and the end
// a line end; otherwise every ten wake-ups move the bar one percent.
ToolExit RunToolHidden(RunHost& host, bool consoleMode, const QByteArray& command, const QString& settingsPath);

// Starts and waits for the tool the same way, but logs each line of its output as it arrives; the bar
// does not move.
ToolExit RunToolVerbose(RunHost& host, const QByteArray& command, const QString& settingsPath);
