/*
 * Asks the Linux kernel about a connected TCP socket: its two ports, how much of what arrived the
 * program has read, how much it wrote is still unacknowledged, and when it becomes readable. The
 * functions keep no state of their own; each one queries the system afresh for the socket number
 * it is given. WaitUntilReadable polls in slices so that a callback gets a turn between them.
 */
#include "platform/ftp/SocketWait.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

std::optional<SocketPorts> PortsOf(int socket)
{
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // getpeername fails on a socket that is not connected, and IPv6 families are refused, so only
    // a connected IPv4 socket yields ports.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || local.sin_family != AF_INET ||
        peer.sin_family != AF_INET)
        return std::nullopt;
    return SocketPorts{ntohs(local.sin_port), ntohs(peer.sin_port)};
}

namespace {

std::optional<quint64> bytesArrived(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // A kernel that fills a shorter tcp_info, without tcpi_bytes_received, reports a smaller
    // length; then nothing is returned instead of a zero field.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

} // namespace

std::optional<quint64> BytesReadFrom(int socket)
{
    // Data that arrives between the two questions would be counted as unread but not as
    // arrived: ask again until the count of arrived bytes held still.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<quint64> before = bytesArrived(socket);
        int waiting = 0;
        if (!before || ioctl(socket, SIOCINQ, &waiting) != 0)
            return std::nullopt;
        // With 5000 bytes arrived and 1200 still queued, 3800 have been read; after three attempts
        // in which the count kept moving, nothing is returned.
        if (bytesArrived(socket) == before)
            return *before - static_cast<quint64>(waiting);
    }
    return std::nullopt;
}

std::optional<quint64> BytesUnacknowledged(int socket)
{
    int queued = 0;
    if (ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0)
        return std::nullopt;
    return static_cast<quint64>(queued);
}

SocketWaitResult WaitUntilReadable(int socket, std::chrono::steady_clock::time_point deadline,
                                   std::chrono::milliseconds slice, const std::function<bool()>& idle)
{
    using namespace std::chrono;
    for (;;) {
        const auto now = steady_clock::now();
        if (now >= deadline)
            return SocketWaitResult::TimedOut;
        // Rounding up makes a deadline 0.4 ms away poll for 1 ms instead of a zero-length poll
        // that would spin.
        const auto left = ceil<milliseconds>(deadline - now);
        pollfd poller{socket, POLLIN | POLLRDHUP, 0};
        const int ready = poll(&poller, 1, static_cast<int>(std::min(left, slice).count()));
        // Any poll error but EINTR counts as readable, so the caller's read collects the error;
        // EINTR just loops without calling idle.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return SocketWaitResult::Readable;
        // Idle is called only when a whole slice passed short of the deadline: with a 15 ms slice
        // and 40 ms left it runs after 15 ms; with 10 ms left the poll runs to the deadline and
        // the next round returns TimedOut.
        if (ready == 0 && left > slice && idle())
            return SocketWaitResult::Aborted;
    }
}
