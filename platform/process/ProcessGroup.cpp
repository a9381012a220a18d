/*
 * Wraps POSIX process-group calls: a child set up to lead its own group, and signals or existence
 * checks sent to a whole group through a negative pid.
 */
#include "platform/process/ProcessGroup.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void StartInOwnProcessGroup(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // This program may have ended before the request was made.
        if (::getppid() != parent)
            ::_exit(1);
    });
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
    // EPERM means the group exists even though this program may not signal it.
    return ::kill(-static_cast<pid_t>(groupId), 0) == 0 || errno == EPERM;
}
