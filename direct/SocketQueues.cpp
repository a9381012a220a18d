#include "direct/SocketQueues.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

qint64 queued(qintptr descriptor, unsigned long request)
{
    int bytes = 0;
    if (descriptor < 0 || ioctl(static_cast<int>(descriptor), request, &bytes) != 0 || bytes < 0)
        return 0;
    return bytes;
}

} // namespace

qint64 UnreadBytes(qintptr descriptor)
{
    return queued(descriptor, SIOCINQ);
}

qint64 UnacknowledgedBytes(qintptr descriptor)
{
    return queued(descriptor, SIOCOUTQ);
}
