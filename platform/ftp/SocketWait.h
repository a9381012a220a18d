#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

// The local and the remote port of a connected IPv4 TCP socket: enough to tell one connection of
// a session from another, and to notice that a socket number now belongs to another connection.
struct SocketPorts {
    quint16 local = 0;
    quint16 peer = 0;
    bool operator==(const SocketPorts&) const = default;
};

// The ports of `socket`; nothing when it is not a connected IPv4 socket.
std::optional<SocketPorts> PortsOf(int socket);

// How many bytes the program has read from the TCP socket `socket` since it was connected (what
// arrived, less what still waits to be read); nothing when the system cannot tell.
std::optional<quint64> BytesReadFrom(int socket);

// How many of the bytes the program wrote to the TCP socket `socket` the peer has not yet
// acknowledged (sent or not); nothing when the system cannot tell.
std::optional<quint64> BytesUnacknowledged(int socket);

enum class SocketWaitResult {
    Readable,  // something to read: data, the peer's end, or an error to collect
    TimedOut,
    Aborted,   // `idle` answered true
};

// Waits until `socket` has something to read or `deadline` passes. Whenever `slice` passes without
// anything arriving, calls `idle`; true from it ends the wait.
SocketWaitResult WaitUntilReadable(int socket, std::chrono::steady_clock::time_point deadline,
                                   std::chrono::milliseconds slice, const std::function<bool()>& idle);
