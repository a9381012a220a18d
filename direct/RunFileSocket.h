#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

class FtpProgress;

// A plain TCP client used as blocking calls on the GUI thread. Every wait runs in short slices; between
// slices the attached progress object gets its turn (Heartbeat), and its abort answer ends the wait.
class RunFileSocket {
public:
    static constexpr int SliceMs = 50;
    static constexpr int MaxReplyBytes = 4096;

    // False when the connection was not made within timeoutMs (see LastErrorText). The wait gives
    // `turns` (when not null) its turn between slices, before any progress object is attached.
    bool Connect(const QString& address, quint16 port, int timeoutMs, FtpProgress* turns = nullptr);
    // The progress object of the exchange; null detaches it.
    void SetEventCallback(FtpProgress* progress) { callback = progress; }
    void SetTcpNoDelay(bool on);

    bool SendString(const QByteArray& text);
    // Reports the percent of the bytes that left (each percent at most once), and the end-of-data
    // pair once every byte was written.
    bool SendBytes(const QByteArray& bytes);
    // The next reply: the text up to its first CR or LF (leading CR and LF skipped), or what came
    // before the peer closed; at most MaxReplyBytes. Empty after timeoutMs or an abort.
    QByteArray ReceiveString(int timeoutMs);
    // False once the peer closed or reset the connection.
    bool IsConnected();
    QString LastErrorText() const { return lastError; }
    void Close();

private:
    // Waits up to timeoutMs for the connection attempt to succeed or fail.
    bool handshakeEnded(int timeoutMs);
    bool write(const QByteArray& bytes, bool reportProgress);
    // One slice of waiting, then the progress object's turn; false when it asks to abort.
    bool turn();
    bool takeReply(QByteArray& reply);

    QTcpSocket socket;
    FtpProgress* callback = nullptr;
    QByteArray pending;  // received bytes not yet returned as a reply
    QString lastError;
};
