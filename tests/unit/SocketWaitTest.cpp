/*
 * Checks the socket helpers from SocketWait.h against real sockets. PortsOf is expected to report
 * a connection's local and remote ports. BytesReadFrom is expected to count only bytes already
 * taken from a socket. WaitUntilReadable is expected to end on data, on the peer's close, at a
 * deadline, or when its idle callback asks it to stop. TcpPair builds a connected loopback TCP
 * pair for the first two helpers, and the wait cases use AF_UNIX socket pairs.
 */
#include "platform/ftp/SocketWait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connected loopback TCP pair: `client` connected to `server` (accepted).
class TcpPair {
public:
    TcpPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves port 0, so bind lets the kernel choose a free loopback port.
        // getsockname then reads that port back into the same struct, which connect uses.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
        client = socket(AF_INET, SOCK_STREAM, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        server = accept(listener, nullptr, nullptr);
        // Closing the listener after accept leaves the accepted connection open; it only stops new
        // connections.
        close(listener);
        // The same address struct and length are reused to read the client's own ephemeral port.
        getsockname(client, reinterpret_cast<sockaddr*>(&address), &length);
        clientPort = ntohs(address.sin_port);
    }
    ~TcpPair()
    {
        close(client);
        close(server);
    }
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;

    // Waits until what the server sent has arrived at the client.
    void awaitArrival() const
    {
        pollfd poller{client, POLLIN, 0};
        // Waits two seconds at most and ignores the result, so a late arrival shows up as a failed
        // check further on.
        poll(&poller, 1, 2000);
    }

    int client = -1;
    int server = -1;
    quint16 listenPort = 0;
    quint16 clientPort = 0;
};

TEST(SocketWait, PortsNameTheConnectionFromEitherEnd)
{
    TcpPair pair;
    // The local port comes first and the remote second, so the same connection read from the other
    // end gives the two swapped.
    EXPECT_EQ(PortsOf(pair.client), (SocketPorts{pair.clientPort, pair.listenPort}));
    EXPECT_EQ(PortsOf(pair.server), (SocketPorts{pair.listenPort, pair.clientPort}));

    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(PortsOf(unconnected), std::nullopt);
    close(unconnected);
    EXPECT_EQ(PortsOf(-1), std::nullopt);
}

// The client's guard against a final reply that libcurl has already read along with an earlier one.
TEST(SocketWait, BytesReadCountOnlyWhatWasTakenFromTheSocket)
{
    TcpPair pair;
    EXPECT_EQ(BytesReadFrom(pair.client), 0u);
    ASSERT_EQ(write(pair.server, "150 Ok\r\n226 Done\r\n", 18), 18);
    pair.awaitArrival();
    EXPECT_EQ(BytesReadFrom(pair.client), 0u) << "arrived but unread";
    char buffer[8];
    // Reading exactly the first reply, "150 Ok\r\n", moves the count from 0 to 8. The remaining 10
    // bytes then bring it to 18.
    ASSERT_EQ(read(pair.client, buffer, sizeof buffer), 8);
    EXPECT_EQ(BytesReadFrom(pair.client), 8u);
    char rest[32];
    ASSERT_EQ(read(pair.client, rest, sizeof rest), 10);
    EXPECT_EQ(BytesReadFrom(pair.client), 18u);
    EXPECT_EQ(BytesReadFrom(-1), std::nullopt);
}

TEST(SocketWait, WaitEndsOnDataTheEndTheDeadlineOrTheIdleAnswer)
{
    const struct {
        const char* name;
        bool dataFirst;
        bool peerCloses;
        int abortOnIdleCall;  // 0: idle never aborts
        SocketWaitResult result;
        int minIdleCalls;
        int maxIdleCalls;
    } cases[] = {
        {"data waiting", true, false, 0, SocketWaitResult::Readable, 0, 0},
        {"peer gone", false, true, 0, SocketWaitResult::Readable, 0, 0},
        // One call per whole slice; a slow machine fits fewer slices before the deadline.
        {"silence until the deadline", false, false, 0, SocketWaitResult::TimedOut, 4, 9},
        {"idle answers abort", false, false, 3, SocketWaitResult::Aborted, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        // A fresh pair per case, so data or a close from one case cannot reach the next.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        if (c.dataFirst) {
            ASSERT_EQ(write(ends[1], "226 Done\r\n", 10), 10);
        }
        if (c.peerCloses) {
            // Closing the other end makes ends[0] readable at end of file, which counts as
            // Readable rather than as a wait to the deadline.
            close(ends[1]);
        }
        int idleCalls = 0;
        const auto start = Clock::now();
        // 95 ms in slices of 10 ms: nine whole slices, then the rest.
        const SocketWaitResult result = WaitUntilReadable(ends[0], start + 95ms, 10ms, [&] {
            ++idleCalls;
            // idleCalls is 1 at the first call, so an abortOnIdleCall of 0 never matches and the
            // wait runs to its deadline. With 3, the third slice's call returns true and the wait
            // returns Aborted.
            return idleCalls == c.abortOnIdleCall;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_GE(idleCalls, c.minIdleCalls);
        EXPECT_LE(idleCalls, c.maxIdleCalls);
        if (c.result == SocketWaitResult::TimedOut) {
            // A timed-out wait must not return early: the whole 95 ms has passed.
            EXPECT_GE(Clock::now() - start, 95ms);
        }
        close(ends[0]);
        // ends[1] is closed here only if the case has not already closed it, so no descriptor is
        // closed twice.
        if (!c.peerCloses) {
            close(ends[1]);
        }
    }
}

} // namespace
