// The verbose tool run with a large output, measured: a stand-in tool writes the given number of MiB to
// its standard output, with a line end every `line` bytes or none at all, and the time until the run
// has logged all of it is printed, with the lines and characters logged.
// Usage: bench_tool_output [MiB = 400] [line length in bytes, 0 = no line ends]

#include "run/RunHost.h"
#include "network/ToolProcess.h"
#include "platform/ini/IniFile.h"
#include "platform/install/Installation.h"
#include "platform/logging/LogClient.h"
#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class NoSleep : public Sleeper {
public:
    void Sleep(int) override {}
};

// Counts what the run logs and answers the rest as an idle window would.
class CountingHost : public RunHost {
public:
    explicit CountingHost(const QString& folder) : settings(folder + "/Quillmark.ini"), installation(folder) {}

    void AddLog(const QString& text) override
    {
        ++lines;
        characters += text.size();
    }
    void ClearResultsLog() override {}
    void ReportError(const QString&, const QString&) override {}
    void AddErrorFlag(int) override {}
    void SetResultsCaption(int) override {}
    void PlayResultSound(bool) override {}
    void ShowErrorBox(const QString&) override {}
    void ShowCompletionSteps() override {}
    void WriteConsoleText(const QByteArray&) override {}
    void SetProgress(int) override {}
    int Progress() const override { return 0; }
    void SetProgressText(const QString&) override {}
    void SetRetryProgressText(const QString&) override {}
    void RunStarting() override {}
    void RunEnded() override {}
    bool RunInProgress() const override { return true; }
    void ShowHourglass(bool) override {}
    void SetBusy(bool) override {}
    bool Busy() const override { return true; }
    void SetBeginEnabled(bool) override {}
    bool RunCancelled() const override { return false; }
    void ResetLastResult() override {}
    void ProcessEvents() override {}
    Sleeper& RunSleeper() override { return sleeper; }
    IniFile& Settings() override { return settings; }
    const Installation& RunInstallation() const override { return installation; }
    QString RunWorkFolder() override { return {}; }
    void WriteStatusComplete(int) override {}
    LogClient& RunLogClient() override { return runLog; }

    long long lines = 0;
    long long characters = 0;

private:
    NoSleep sleeper;
    LogClient runLog;
    IniFile settings;
    Installation installation;
};

const char* const writer = R"(import sys
mib, line = int(sys.argv[1]), int(sys.argv[2])
block = bytearray(b"x" * (1 << 20))
if line > 0:
    for i in range(line - 1, len(block), line):
        block[i] = 10
for _ in range(mib):
    sys.stdout.buffer.write(block)
)";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 400;
    const int line = argc > 2 ? std::atoi(argv[2]) : 0;
    QTemporaryDir folder;
    QFile script(folder.filePath("writer.py"));
    if (!script.open(QIODevice::WriteOnly) || script.write(writer) < 0)
        return 1;
    script.close();
    const QByteArray command = "/usr/bin/python3 " + QFile::encodeName(script.fileName()) + " " +
                               QByteArray::number(mib) + " " + QByteArray::number(line);
    CountingHost host(folder.path());
    QElapsedTimer clock;
    clock.start();
    // The tool takes the settings path as its last argument; the writer does not look at it.
    const ToolExit exit = RunToolVerbose(host, command, folder.filePath("settings"));
    std::printf("%d MiB, %s: %.2f s, exit %d, %lld lines, %lld characters logged\n", mib,
                line > 0 ? qPrintable(QString("a line end every %1 bytes").arg(line)) : "no line ends",
                static_cast<double>(clock.elapsed()) / 1000.0, exit.code, host.lines, host.characters);
    return exit.started && exit.code == 0 ? 0 : 1;
}
