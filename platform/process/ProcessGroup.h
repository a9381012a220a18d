#pragma once

#include <QtGlobal>

class QProcess;

// A started program and everything it starts in turn, as one process group, so that ending the
// group leaves no child of a wrapper script behind.

// Makes the process, when started, the leader of a new process group (call before start()). Outside
// this program's group it no longer hears a terminal's interrupt, so it is asked to terminate when
// this program ends.
void StartInOwnProcessGroup(QProcess& process);

// Sends the signal to every process of the group; false when the group has no process left.
bool SignalProcessGroup(qint64 groupId, int signal);

// Whether any process of the group is left (one that has ended but was not yet collected counts).
bool ProcessGroupExists(qint64 groupId);
