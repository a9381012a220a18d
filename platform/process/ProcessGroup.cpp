#include "platform/process/ProcessGroup.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <unistd.h>

void StartInOwnProcessGroup(QProcess& process)
{
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

bool SignalProcessGroup(qint64 groupId, int signal)
{
    if (groupId <= 0)
        return false;
    return ::kill(-static_cast<pid_t>(groupId), signal) == 0;
}

bool ProcessGroupExists(qint64 groupId)
{
    if (groupId <= 0)
        return false;
    return ::kill(-static_cast<pid_t>(groupId), 0) == 0 || errno == EPERM;
}
