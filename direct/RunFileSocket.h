#pragma once

#include "direct/DiscardedBytes.h"
#include "direct/ReplyBuffer.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

class FtpProgress;
class RunFileSource;

// A plain TCP client used as blocking calls on the GUI thread. Every wait runs in short slices; between
// slices the attached progress object gets its turn (Heartbeat), and its abort answer ends the wait.
//
// A reply belongs to its command: each send first discards whatever the device sent that no reply
// took (TakeDiscarded hands those bytes over for the log). The read buffer is bounded, and so is
// everything kept of what the device sends.
class RunFileSocket {
public:
    static constexpr int SliceMs = 50;
    // A reply without a line end ends once the device paused this long after its last byte.
    static constexpr int ReplyPauseMs = 200;
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    static constexpr qint64 ChunkBytes = 1024 * 1024;

    // False when the connection was not made within timeoutMs (see LastErrorText). The wait gives
    // `turns` (when not null) its turn between slices, before any progress object is attached.
    bool Connect(const QString& address, quint16 port, int timeoutMs, FtpProgress* turns = nullptr);
    // The progress object of the exchange; null detaches it.
    void SetEventCallback(FtpProgress* progress) { callback = progress; }
    void SetTcpNoDelay(bool on);

    bool SendString(const QByteArray& text);
    // Streams the file's bytes, nothing before or after them. Reports the percent of the bytes the
    // device took in (each percent at most once), and the end-of-data pair once every byte was taken.
    // What the device sends before the last byte went out cannot answer the file and is discarded.
    // Fails when the file cannot be read or changed its size, on an abort, when the connection ends,
    // and when the device took no byte for stallTimeoutMs (the connection is then closed).
    bool SendFile(RunFileSource& file, int stallTimeoutMs);
    // The next reply: what arrives up to its first CR or LF, or until the device pauses for
    // ReplyPauseMs after a byte, or the peer closes, or ReplyBuffer::MaxBytes; after timeoutMs,
    // whatever arrived. Line ends before it are skipped. Empty on an abort.
    QByteArray ReceiveString(int timeoutMs);
    // The bytes discarded since the last call.
    DiscardedBytes TakeDiscarded();
    // False once the peer closed or reset the connection.
    bool IsConnected();
    QString LastErrorText() const { return lastError; }
    void Close();

private:
    // Waits up to timeoutMs for the connection attempt to succeed or fail.
    bool handshakeEnded(int timeoutMs);
    bool sendFile(RunFileSource& file, int stallTimeoutMs);
    // The file's bytes the device has taken in: handed over, less those still buffered here or not
    // yet acknowledged.
    qint64 taken(qint64 handed);
    // Waits one slice for the send to move on.
    void waitForSend();
    // One slice of waiting is over: the progress object's turn; false when it asks to abort.
    bool turn();
    void discardUnread();
    // Discards the bytes that arrived so far, no more than were there when it began.
    void dropArrived();

    QTcpSocket socket;
    FtpProgress* callback = nullptr;
    ReplyBuffer reply;
    DiscardedBytes discarded;
    QByteArray scratch;  // where discarded bytes are read to
    QString lastError;
};
