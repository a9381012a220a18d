#include "direct/RunFileSocket.h"
#include "platform/ftp/FtpProgress.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>

#include <vector>

namespace {

// A loopback listener with a backlog of one whose queue a test fills, so that the next connection's
// handshake waits (the system drops its SYN and sends it again about a second later).
class FullListener {
public:
    FullListener()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 0);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {  // fills the accept queue
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
    }
    ~FullListener()
    {
        for (const int fd : fillers)
            close(fd);
        for (const int fd : accepted)
            close(fd);
        close(listener);
    }
    // Makes room for the next handshake: the fillers stop sending their SYNs again, so the one
    // under test is not beaten to the free place in the queue.
    void MakeRoom()
    {
        for (const int fd : fillers)
            close(fd);
        fillers.clear();
        AcceptWaiting();
    }
    void AcceptWaiting()
    {
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0 || errno == EINTR;)
            if (fd >= 0)
                accepted.push_back(fd);
    }

    int listener = -1;
    quint16 port = 0;
    std::vector<int> fillers;
    std::vector<int> accepted;
};

class Turns : public FtpProgress {
public:
    bool Heartbeat() override
    {
        ++count;
        if (onTurn)
            onTurn();
        return cancel;
    }
    int count = 0;
    bool cancel = false;
    std::function<void()> onTurn;
};

TEST(RunFileSocketTest, ASlowHandshakeIsWaitedForInSlicesUntilItCompletes)
{
    FullListener server;
    fcntl(server.listener, F_SETFL, O_NONBLOCK);
    Turns turns;
    turns.onTurn = [&] {
        if (turns.count >= 4)
            server.MakeRoom();  // room in the queue: the next SYN gets through
    };
    RunFileSocket socket;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(socket.Connect("127.0.0.1", server.port, 5000, &turns)) << socket.LastErrorText().toStdString();
    EXPECT_GT(turns.count, 4) << "the window had its turns while the handshake waited";
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(RunFileSocketTest, ACancelEndsTheConnectionWaitWithinASlice)
{
    FullListener server;
    Turns turns;
    turns.onTurn = [&] { turns.cancel = turns.count >= 2; };
    RunFileSocket socket;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(socket.Connect("127.0.0.1", server.port, 5000, &turns));
    EXPECT_EQ(turns.count, 2);
    EXPECT_LT(timer.elapsed(), 3 * RunFileSocket::SliceMs + 500);
}

TEST(RunFileSocketTest, AHandshakeThatNeverEndsFailsAtTheConnectTimeout)
{
    FullListener server;
    Turns turns;
    RunFileSocket socket;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(socket.Connect("127.0.0.1", server.port, 400, &turns));
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_LT(timer.elapsed(), 400 + 1000);
    EXPECT_GE(turns.count, 4);
    EXPECT_EQ(socket.LastErrorText(), "Connection timed out after 400 ms");
}

} // namespace
