#pragma once

#include <QProcess>
#include <QString>

// A simulator runs as a child process that prints "PORT <n>" when it listens and ends when its
// standard input closes or on SIGTERM.

// Starts the process as set up and waits for its port line: the port, or 0 with the reason (the line
// it printed and its standard error) in *error, the process then stopped.
int StartAndReadPort(QProcess& process, int timeoutMs, const QString& what, QString* error);
// Closes its standard input and terminates it; kills it when it lingers.
void StopSimulatorProcess(QProcess& process);
