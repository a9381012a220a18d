#include "direct/RunFileUpload.h"

#include "direct/PcAddress.h"
#include "direct/Pd_socket_progress.h"
#include "direct/RunFileProtocol.h"
#include "direct/RunFileSocket.h"
#include "direct/RunFileSource.h"
#include "run/RunHost.h"
#include "run/UploadJob.h"
#include "platform/ini/IniFile.h"

using namespace RunFileProtocol;

namespace {

const QString sectionDefault = QStringLiteral("Default");

enum class Outcome { Uploaded, Failed, NotConnected };

class RunFileUpload {
public:
    RunFileUpload(RunHost& host, const UploadJob& job) : host(host), job(job), progress(host, job) {}

    Outcome Run()
    {
        const IniFile& settings = host.Settings();
        const QString deviceAddress =
            settings.ReadString(sectionDefault, QStringLiteral("RunFileDeviceAddress"), QStringLiteral("192.168.1.100"));
        const QString prefix = settings.ReadString(sectionDefault, QStringLiteral("RunFilePcPrefix"), QStringLiteral("192.168.1"));

        bool checksPassed = true;
        const QString pcAddress = PcAddressToward(deviceAddress);
        if (!PcAddressMatches(pcAddress, prefix)) {
            host.AddLog(QStringLiteral("Error: LocalIP = ") + pcAddress);
            host.AddLog(QStringLiteral("Error: Please change PC to domain of ") + prefix + QStringLiteral(".*"));
            checksPassed = false;
        }
        if (!file.Open(job.file)) {
            host.AddLog(QStringLiteral("Error: File is not valid"));
            host.AddLog(QStringLiteral("Error: Please check file path to ensure file exists"));
            checksPassed = false;
        }
        if (!checksPassed)
            return Outcome::Failed;

        if (job.consoleMode) {
            host.AddLog(QString());
            host.AddLog(QStringLiteral("Attempting to connect to: ") + deviceAddress);
            host.AddLog(QString());
        }
        if (!socket.Connect(deviceAddress, static_cast<quint16>(job.runFilePort), job.runFileConnectTimeoutMs, &progress)) {
            host.ReportError(QStringLiteral("Unable to Connect. Please that the proper connection steps have been followed."),
                             socket.LastErrorText());
            return Outcome::NotConnected;
        }
        host.AddLog(QStringLiteral("Connection established"));
        if (!job.consoleMode)
            host.SetProgress(10);
        host.ProcessEvents();
        socket.SetEventCallback(&progress);
        progress.TransferFinished = false;
        socket.SetTcpNoDelay(true);

        const Outcome outcome = exchange();
        socket.SetEventCallback(nullptr);
        socket.Close();
        return outcome;
    }

private:
    bool step(const QByteArray& command, const ExpectedReply& expected)
    {
        socket.SendString(command);  // a lost command shows as a missing or wrong reply
        logDiscarded();
        return receive(expected);
    }

    bool receive(const ExpectedReply& expected)
    {
        lastResponse = socket.ReceiveString(job.runFileReplyTimeoutMs);
        return Accepts(expected, lastResponse);
    }

    bool sendFile()
    {
        bool sent = socket.SendFile(file, job.runFileSendStallTimeoutMs);
        logDiscarded();
        if (!file.ErrorText().isEmpty())
            host.AddLog(QStringLiteral("Error: ") + file.ErrorText());
        if (!socket.IsConnected()) {
            host.AddLog(QStringLiteral("Error: Connection lost while uploading"));
            sent = false;
        }
        if (!sent) {
            lastResponse = QByteArrayLiteral("Error uploading bytes");
            return false;
        }
        return receive(FileReceived);
    }

    // What the device sent that no reply took, shown with the extra details.
    void logDiscarded()
    {
        const DiscardedBytes discarded = socket.TakeDiscarded();
        if (job.showExtraDetails && !discarded.IsEmpty())
            host.AddLog(discarded.LogLine());
    }

    Outcome exchange()
    {
        const bool delivered = step(ConnectCommand, Connected) && step(FileSizeCommand(file.Size()), SizeAccepted) &&
                               sendFile();
        if (!delivered) {
            host.AddLog(QStringLiteral("Error: Uploading firmware"));
            logLastResponse();
            return Outcome::Failed;
        }
        if (!step(StartBootloaderCommand, BootloaderStarted)) {
            host.AddLog(QStringLiteral("Error: Bootloader may not be called"));
            logLastResponse();
            return Outcome::Failed;
        }
        host.AddLog(QStringLiteral("Firmware successfully uploaded"));
        host.ShowCompletionSteps();
        return Outcome::Uploaded;
    }

    void logLastResponse() { host.AddLog(QStringLiteral("Error: Last Response = ") + LogText(lastResponse)); }

    RunHost& host;
    const UploadJob& job;
    MySocketProgress progress;
    RunFileSource file;
    RunFileSocket socket;
    QByteArray lastResponse;
};

// Leaves the busy state on every way out of the run.
class BusyScope {
public:
    explicit BusyScope(RunHost& host) : host(host) { host.SetBusy(true); }
    ~BusyScope() { host.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    RunHost& host;
};

} // namespace

void UploadRunFile(RunHost& host, const UploadJob& job)
{
    host.ResetLastResult();
    Outcome outcome;
    {
        const BusyScope busy(host);
        outcome = RunFileUpload(host, job).Run();
    }
    switch (outcome) {
    case Outcome::Uploaded:
        host.SetResultsCaption(rcDone);
        host.PlayResultSound(true);
        break;
    case Outcome::Failed:
        host.SetResultsCaption(rcError);
        host.AddErrorFlag(efFlashing);
        host.PlayResultSound(false);
        break;
    case Outcome::NotConnected:  // the error report set the caption, the flag and the sound
        break;
    }
}
