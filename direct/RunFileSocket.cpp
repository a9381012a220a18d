#include "direct/RunFileSocket.h"

#include "network/TransferProgress.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QHostAddress>

#include <algorithm>

namespace {

bool loopbackOnly()
{
    return qEnvironmentVariableIsSet("QUILLMARK_LOOPBACK_ONLY");
}

} // namespace

bool RunFileSocket::Connect(const QString& address, quint16 port, int timeoutMs, FtpProgress* turns)
{
    if (loopbackOnly() && QHostAddress(address) != QHostAddress(QHostAddress::LocalHost)) {
        lastError = QStringLiteral("Only 127.0.0.1 may be contacted while QUILLMARK_LOOPBACK_ONLY is set");
        return false;
    }
    pending.clear();
    socket.connectToHost(address, port);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (handshakeEnded(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, SliceMs)))) {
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
    return callback == nullptr || !callback->Heartbeat();
}

bool RunFileSocket::SendString(const QByteArray& text)
{
    return write(text, false);
}

bool RunFileSocket::SendBytes(const QByteArray& bytes)
{
    const bool sent = write(bytes, true);
    if (callback != nullptr)
        callback->ReportInfo(FinishedInfoName, sent ? FinishedInfoValue : QByteArrayLiteral("Finished, success=0"));
    return sent;
}

// Hands the bytes to the socket a chunk at a time, so that the percent follows what left.
bool RunFileSocket::write(const QByteArray& bytes, bool reportProgress)
{
    constexpr qsizetype chunk = 64 * 1024;
    const qsizetype total = bytes.size();
    qsizetype handed = 0;
    int lastPercent = -1;
    while (true) {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            lastError = socket.errorString();
            return false;
        }
        if (socket.bytesToWrite() < chunk && handed < total) {
            const qsizetype size = std::min(chunk, total - handed);
            if (socket.write(bytes.constData() + handed, size) != size) {
                lastError = socket.errorString();
                return false;
            }
            handed += size;
        }
        const qsizetype left = handed - socket.bytesToWrite();
        if (reportProgress && total > 0) {
            const int percent = static_cast<int>(left * 100 / total);
            if (percent != lastPercent) {
                lastPercent = percent;
                if (callback != nullptr && callback->ReportPercent(percent))
                    return false;
            }
        }
        if (handed == total && socket.bytesToWrite() == 0)
            return true;
        if (socket.bytesToWrite() >= chunk || handed == total) {
            socket.waitForBytesWritten(SliceMs);
            if (!turn())
                return false;
        }
    }
}

bool RunFileSocket::takeReply(QByteArray& reply)
{
    qsizetype start = 0;
    while (start < pending.size() && (pending[start] == '\r' || pending[start] == '\n'))
        ++start;
    pending.remove(0, start);
    qsizetype end = 0;
    while (end < pending.size() && end < MaxReplyBytes && pending[end] != '\r' && pending[end] != '\n')
        ++end;
    if (end == MaxReplyBytes || end < pending.size()) {
        reply = pending.left(end);
        pending.remove(0, end);
        return true;
    }
    return false;
}

QByteArray RunFileSocket::ReceiveString(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray reply;
    while (true) {
        pending += socket.readAll();
        if (takeReply(reply))
            return reply;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            reply = pending.left(MaxReplyBytes);
            pending.clear();
            return reply;
        }
        if (deadline.hasExpired())
            return {};
        socket.waitForReadyRead(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, SliceMs)));
        if (!turn())
            return {};
    }
}

bool RunFileSocket::IsConnected()
{
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForReadyRead(0);  // takes in a close or reset that already arrived
    return socket.state() == QAbstractSocket::ConnectedState;
}

void RunFileSocket::Close()
{
    socket.abort();
    pending.clear();
}
