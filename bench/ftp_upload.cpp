// Uploads one file with FtpClient (passive mode, progress callbacks attached) and prints the bytes,
// the seconds of the upload from its first data to the server's final reply, and the process's peak
// resident memory.
//
//   bench_ftp_upload PORT USER LOCAL_FILE REMOTE_NAME     (password in QUILLMARK_BENCH_PASSWORD)
//
// Prints "bytes=<n> seconds=<s> peak_rss_kb=<k>"; exit code 0 when the upload succeeded.
#include "platform/ftp/FtpClient.h"
#include "platform/ftp/FtpProgress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Does what a window's callbacks cost at most without a window: counts. Notes when the first data
// went out: the first rate report follows it at once.
class CountingProgress : public FtpProgress {
public:
    explicit CountingProgress(const QElapsedTimer& clock) : clock(clock) {}
    bool ReportPercent(int) override
    {
        ++percents;
        return false;
    }
    void ReportSendRate(qint64, quint32) override
    {
        if (rates++ == 0)
            firstDataNs = clock.nsecsElapsed();
    }
    const QElapsedTimer& clock;
    qint64 firstDataNs = -1;
    int percents = 0;
    int rates = 0;
};

long peakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT USER LOCAL_FILE REMOTE_NAME\n", argv[0]);
        return 2;
    }
    FtpClient client;
    client.SetHostname(QStringLiteral("127.0.0.1"));
    client.SetPort(QString::fromLocal8Bit(argv[1]).toInt());
    client.SetUsername(QString::fromLocal8Bit(argv[2]));
    client.SetPassword(qEnvironmentVariable("QUILLMARK_BENCH_PASSWORD"));
    client.SetPassive(true);
    QElapsedTimer clock;
    CountingProgress progress(clock);
    client.SetProgress(&progress);
    if (!client.Connect()) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(client.LastErrorText()));
        return 1;
    }
    const QString local = QString::fromLocal8Bit(argv[3]);
    clock.start();
    const bool sent = client.PutFile(local, QString::fromLocal8Bit(argv[4]));
    const double seconds = static_cast<double>(clock.nsecsElapsed() - std::max<qint64>(progress.firstDataNs, 0)) / 1e9;
    if (!sent) {
        std::fprintf(stderr, "upload: %s\n", qPrintable(client.LastErrorText()));
        return 1;
    }
    client.Disconnect();
    std::printf("bytes=%lld seconds=%.4f peak_rss_kb=%ld\n", static_cast<long long>(QFile(local).size()), seconds,
                peakResidentKilobytes());
    return 0;
}
