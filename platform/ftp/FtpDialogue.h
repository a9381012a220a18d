#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>

// The control-connection dialogue of an FTP session as libcurl's debug stream shows it: the
// commands sent and the reply lines received. Keeps the session log (when recording) with the
// password command masked as "PASS ****", and the reply lines of the current operation.
class FtpDialogue {
public:
    void SetRecording(bool on) { recording = on; }
    bool Recording() const { return recording; }

    // Forgets the replies of earlier operations (the session log stays).
    void StartOperation()
    {
        operationReplies.clear();
        exchanges.clear();
        awaitingReply.clear();
        pendingCommand.clear();
        pendingReply.clear();
    }

    // Raw bytes as libcurl reports them; a line counts once its LF has arrived.
    void CommandSent(const QByteArray& bytes);
    void ReplyReceived(const QByteArray& bytes);

    // The reply lines received since StartOperation, without line ends.
    const QByteArrayList& OperationReplies() const { return operationReplies; }
    // The last of them, or empty.
    QByteArray LastReply() const;
    // True when that last reply is a negative one (4xx or 5xx).
    bool LastReplyNegative() const;
    // The final reply (not a 1xx one) to the last command of this operation with that verb
    // ("DELE"), or empty when none came.
    QByteArray ReplyTo(const QByteArray& verb) const;

    QString SessionLog() const { return QString::fromLocal8Bit(log); }

private:
    void record(const QByteArray& line);

    bool recording = false;
    QByteArray log;
    QByteArray pendingCommand;
    QByteArray pendingReply;
    QByteArrayList operationReplies;
    QByteArrayList awaitingReply;                   // verbs of the commands still without a final reply
    QList<QPair<QByteArray, QByteArray>> exchanges;  // verb and final reply
};

// A command line as it may be written to a log: the argument of PASS replaced by "****".
QByteArray MaskedCommand(const QByteArray& line);
