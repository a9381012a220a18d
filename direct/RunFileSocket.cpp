/*
 * Drives a QTcpSocket as blocking calls. Connect waits for the handshake in short event-loop
 * slices. SendString discards unread bytes before writing a command. ReceiveString builds the next
 * reply in a ReplyBuffer, waiting in slices bounded by the deadline and the reply pause. Between
 * slices an attached FtpProgress gets a Heartbeat, and a true answer aborts the wait. Bytes that
 * no reply took build up in `discarded` until TakeDiscarded; Connect clears both that record and
 * the reply buffer.
 */
#include "direct/RunFileSocket.h"

#include "direct/SocketQueues.h"
#include "platform/ftp/FtpProgress.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

bool loopbackOnly()
{
    // The variable set at all, whatever its value, limits Connect to 127.0.0.1.
    return qEnvironmentVariableIsSet("QUILLMARK_LOOPBACK_ONLY");
}

int sliceWithin(qint64 remainingMs)
{
    // Examples: 30 ms left gives 30, 500 gives SliceMs (50), and 0 or less gives 1, so a wait is
    // never zero.
    return static_cast<int>(std::clamp<qint64>(remainingMs, 1, RunFileSocket::SliceMs));
}

} // namespace

bool RunFileSocket::Connect(const QString& address, quint16 port, int timeoutMs, FtpProgress* turns)
{
    if (loopbackOnly() && QHostAddress(address) != QHostAddress(QHostAddress::LocalHost)) {
        lastError = QStringLiteral("Only 127.0.0.1 may be contacted while QUILLMARK_LOOPBACK_ONLY is set");
        return false;
    }
    reply.TakeAll();
    discarded = {};
    // Bounds what Qt buffers of the device's bytes.
    socket.setReadBufferSize(ReadBufferBytes);
    socket.connectToHost(address, port);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A handshake that ended unconnected breaks out to the error report below.
        if (handshakeEnded(sliceWithin(deadline.remainingTime()))) {
            if (socket.state() == QAbstractSocket::ConnectedState)
                return true;
            break;
        }
        if (turns != nullptr && turns->Heartbeat()) {
            lastError = QStringLiteral("Connection cancelled");
            socket.abort();
            return false;
        }
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    // A socket that reports no error, or a deadline that passed, is reported as a timeout; other
    // failures use Qt's text.
    lastError = socket.error() == QAbstractSocket::UnknownSocketError || deadline.hasExpired()
                    ? QStringLiteral("Connection timed out after %1 ms").arg(timeoutMs)
                    : socket.errorString();
    socket.abort();
    return false;
}

// Qt gives no descriptor to wait on while it connects, and a timed-out waitForConnected abandons the
// attempt: a slice lets Qt's own notifiers run (no input events) until the handshake ended.
bool RunFileSocket::handshakeEnded(int timeoutMs)
{
    QEventLoop slice;
    QObject::connect(&socket, &QAbstractSocket::connected, &slice, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &slice, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &slice, &QEventLoop::quit);
    // The loop runs only while the attempt is in progress. User input stays queued, so clicks
    // cannot start other work during the wait.
    if (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
        slice.exec(QEventLoop::ExcludeUserInputEvents);
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
}

void RunFileSocket::SetTcpNoDelay(bool on)
{
    socket.setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

bool RunFileSocket::turn()
{
    // Without a progress object the wait always goes on.
    return callback == nullptr || !callback->Heartbeat();
}

bool RunFileSocket::SendString(const QByteArray& text)
{
    // Clearing first makes the next reply answer this command only.
    discardUnread();
    // A partial write counts as a failure.
    if (socket.write(text) != text.size()) {
        lastError = socket.errorString();
        return false;
    }
    socket.flush();  // what the system does not take now goes out during the wait for the reply
    return true;
}

QByteArray RunFileSocket::ReceiveString(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QElapsedTimer sinceByte;
    while (true) {
        // Reading at most Room keeps the buffer within ReplyBuffer::MaxBytes.
        const QByteArray arrived = socket.read(reply.Room());
        reply.Append(arrived);
        // sinceByte runs only while part of a reply is held. It restarts on each arrival, or on
        // entry when leftover bytes are already held.
        if (reply.IsEmpty())
            sinceByte.invalidate();
        else if (!arrived.isEmpty() || !sinceByte.isValid())
            sinceByte.start();
        if (std::optional<QByteArray> complete = reply.TakeComplete())
            return *std::move(complete);
        // A closed connection ends the wait only after the bytes still buffered were read.
        const bool closed = socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
        const bool paused = sinceByte.isValid() && sinceByte.hasExpired(ReplyPauseMs);
        if (closed || paused || deadline.hasExpired())
            return reply.TakeAll();
        qint64 waitMs = deadline.remainingTime();
        // The wait ends at the deadline or at the end of the pause, whichever comes first. For
        // example, with 150 ms since the last byte, at most 50 ms are waited.
        if (sinceByte.isValid())
            waitMs = std::min(waitMs, ReplyPauseMs - sinceByte.elapsed());
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(sliceWithin(waitMs));
        // On an abort the partial reply stays in the buffer; the next send discards and counts it.
        if (!turn())
            return {};
    }
}

DiscardedBytes RunFileSocket::TakeDiscarded()
{
    return std::exchange(discarded, DiscardedBytes());
}

void RunFileSocket::discardUnread()
{
    discarded.Add(reply.TakeAll());
    dropArrived();
}

// Reads what is queued in the socket's buffer and the system's, and no more, so that a device that
// keeps sending cannot hold it here.
void RunFileSocket::dropArrived()
{
    // The limit is fixed here: the bytes in Qt's buffer plus those UnreadBytes reports in the
    // system's queue.
    qint64 queued = socket.bytesAvailable() + UnreadBytes(socket.socketDescriptor());
    if (queued == 0)
        return;
    scratch.resize(ReadBufferBytes);
    while (queued > 0) {
        // A zero wait pulls bytes from the system into Qt's buffer without blocking; nothing there
        // ends the drain.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(0))
            return;
        // Each read is bounded by what is left of the limit and by the scratch size.
        const qint64 count = socket.read(scratch.data(), std::min<qint64>(queued, scratch.size()));
        if (count <= 0)
            return;
        discarded.Add(QByteArrayView(scratch.constData(), count));
        queued -= count;
    }
}

bool RunFileSocket::IsConnected()
{
    if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesAvailable() < ReadBufferBytes)
        socket.waitForReadyRead(0);  // takes in a close or reset that already arrived
    return socket.state() == QAbstractSocket::ConnectedState;
}

void RunFileSocket::Close()
{
    // abort drops unsent output at once. The discarded record stays until TakeDiscarded or the
    // next Connect.
    socket.abort();
    reply.TakeAll();
}
