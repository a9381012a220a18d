#pragma once

#include <QByteArray>
#include <QtGlobal>

// Callbacks of one file transfer of an FtpClient (PutFile or GetFile). The client calls them
// synchronously from inside the transfer, on the thread that started it; an implementation may
// pump the event queue but must not call the client back. Every default does nothing and never
// aborts, except Heartbeat, which asks AbortCheck.
//
// Information pairs the client reports through ReportInfo:
//   "SendOnSocketFromSource" / "Finished, success=1"  every byte of the uploaded source has been
//                                                     sent (also for an empty source)
//   "SendOnSocketFromSource" / "Finished, success=0"  the source ended early or could not be read
inline const QByteArray FinishedInfoName = QByteArrayLiteral("SendOnSocketFromSource");
inline const QByteArray FinishedInfoValue = QByteArrayLiteral("Finished, success=1");
inline const QByteArray FailedInfoValue = QByteArrayLiteral("Finished, success=0");

class FtpProgress {
public:
    virtual ~FtpProgress() = default;

    // Asked throughout the transfer; true aborts it.
    virtual bool AbortCheck() { return false; }
    // Calls AbortCheck(), stores its answer in *abort when abort is not null, returns it.
    bool AbortCheck(bool* abort)
    {
        const bool answer = AbortCheck();
        if (abort != nullptr)
            *abort = answer;
        return answer;
    }

    // The transfer's periodic abort query, and the object's turn while nothing else happens: while
    // a transfer runs - connecting, moving data, or waiting for the server's final reply after the
    // last byte - the client calls it every HeartbeatIntervalMs in which it made no progress report
    // (ReportPercent, ReportSendRate, ReportReceiveRate; AbortCheck does not count). An
    // implementation may pump the event queue here. True aborts the transfer, also during the wait
    // for the final reply.
    virtual bool Heartbeat() { return AbortCheck(); }
    // Below 20 ms by the time a turn itself takes and the system's wake-up latency: the window is
    // to get a turn at least every 20 ms.
    static constexpr int HeartbeatIntervalMs = 15;

    // The percent done (0..100), reported when it changes; true aborts the transfer.
    virtual bool ReportPercent(int percent)
    {
        Q_UNUSED(percent);
        return false;
    }
    // Calls ReportPercent(percent), stores its answer in *abort when abort is not null, returns it.
    bool ReportPercent(int percent, bool* abort)
    {
        const bool answer = ReportPercent(percent);
        if (abort != nullptr)
            *abort = answer;
        return answer;
    }

    virtual void ReportInfo(const QByteArray& name, const QByteArray& value)
    {
        Q_UNUSED(name);
        Q_UNUSED(value);
    }

    // A file upload or download completed successfully.
    virtual void UploadFinished() {}
    virtual void DownloadFinished() {}

    // Bytes moved so far and the current rate, reported a few times a second.
    virtual void ReportSendRate(qint64 byteCount, quint32 bytesPerSecond)
    {
        Q_UNUSED(byteCount);
        Q_UNUSED(bytesPerSecond);
    }
    virtual void ReportReceiveRate(qint64 byteCount, quint32 bytesPerSecond)
    {
        Q_UNUSED(byteCount);
        Q_UNUSED(bytesPerSecond);
    }
};
