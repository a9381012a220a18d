// The file's bytes as RunFileSocket streams them.

#include "direct/RunFileSocket.h"

#include "direct/RunFileSource.h"
#include "direct/SocketQueues.h"
#include "run/TransferProgress.h"

#include <QElapsedTimer>

#include <poll.h>

namespace {

// How often the last bytes are checked for the device's acknowledgement.
constexpr int AcknowledgementPollMs = 1;

} // namespace

bool RunFileSocket::SendFile(RunFileSource& file, int stallTimeoutMs)
{
    discardUnread();
    const bool sent = sendFile(file, stallTimeoutMs);
    if (callback != nullptr)
        callback->ReportInfo(FinishedInfoName, sent ? FinishedInfoValue : FailedInfoValue);
    return sent;
}

// Keeps at most one chunk waiting in the socket's buffer, so that the file is read as it goes out.
bool RunFileSocket::sendFile(RunFileSource& file, int stallTimeoutMs)
{
    const qint64 total = file.Size();
    qint64 handed = 0;
    qint64 lastTaken = -1;
    int lastPercent = -1;
    QElapsedTimer sinceTaken;
    sinceTaken.start();
    QByteArray chunk;
    while (true) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            lastError = socket.errorString();
            return false;
        }
        // Until the last byte went to the system the device cannot have the whole file, so nothing it
        // sends can be the file's reply.
        if (handed < total || socket.bytesToWrite() > 0)
            dropArrived();
        if (handed < total && socket.bytesToWrite() < ChunkBytes) {
            if (!file.ReadChunk(chunk, ChunkBytes)) {
                lastError = file.ErrorText();
                return false;
            }
            if (socket.write(chunk) != chunk.size()) {
                lastError = socket.errorString();
                return false;
            }
            handed += chunk.size();
        }
        const qint64 now = taken(handed);
        if (now != lastTaken) {
            lastTaken = now;
            sinceTaken.restart();
        }
        const int percent = total > 0 ? static_cast<int>(now * 100 / total) : lastPercent;
        if (percent > lastPercent) {
            lastPercent = percent;
            if (callback != nullptr && callback->ReportPercent(percent))
                return false;
        }
        if (now == total)
            return true;
        if (sinceTaken.hasExpired(stallTimeoutMs)) {
            lastError = QStringLiteral("The device took no byte for %1 ms").arg(stallTimeoutMs);
            socket.abort();
            return false;
        }
        if (handed == total || socket.bytesToWrite() >= ChunkBytes)
            waitForSend();
        if (!turn())
            return false;
    }
}

qint64 RunFileSocket::taken(qint64 handed)
{
    return handed - socket.bytesToWrite() - UnacknowledgedBytes(socket.socketDescriptor());
}

// Waits until the system takes more of the file or the device sends something (a close too), at
// most a slice; once every byte went to the system, a short while for its acknowledgement (which the
// system does not signal). Bytes that arrive are taken into the socket's buffer: the caller decides
// whether they are discarded.
void RunFileSocket::waitForSend()
{
    const bool writing = socket.bytesToWrite() > 0;
    const bool room = socket.bytesAvailable() < ReadBufferBytes;
    pollfd watch{static_cast<int>(socket.socketDescriptor()),
                 static_cast<short>((writing ? POLLOUT : 0) | (room ? POLLIN : 0)), 0};
    if (poll(&watch, 1, writing ? SliceMs : AcknowledgementPollMs) <= 0)
        return;
    if (room && (watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        socket.waitForReadyRead(0);
    if (socket.bytesToWrite() > 0 && (watch.revents & (POLLOUT | POLLHUP | POLLERR)) != 0)
        socket.flush();
}
