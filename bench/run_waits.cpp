// How long the window goes without handling an event over a whole firmware upload run against the
// simulated device, with the run's waits as the program makes them: the erase polls, the reset
// wait's one-second passes and the clean-up's second. The same run is made once with waits that
// block the thread, as a blocking sleep would, for comparison.
// Usage: bench_run_waits [runs = 3] [image MiB = 8] [reset wait s = 3]   (goal: longest gap <= 50 ms)

#include "BenchWindow.h"
#include "app/FrmMain.h"
#include "app/ComboValues.h"
#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Waits that hold the thread for their whole length.
class BlockingSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override
    {
        if (milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
    }
};

// The longest time between two events the application handled while armed, and the last log
// line at its end (where the run was).
class EventGapMeter : public QObject {
public:
    explicit EventGapMeter(const QPlainTextEdit* log) : log(log) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed) {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0 && now - last > longestNs) {
                longestNs = now - last;
                const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
                lineAtLongest = QStringLiteral("line %1: %2").arg(lines.size()).arg(lines.last());
            }
            last = now;
        }
        return QObject::eventFilter(watched, event);
    }
    void arm()
    {
        armed = true;
        clock.start();
    }
    const QPlainTextEdit* log;
    bool armed = false;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestNs = 0;
    QString lineAtLongest;
};

struct RunFigures {
    bool ok = false;
    double wallSeconds = 0;
    double longestGapMs = 0;
    QString lineAtLongest;
};

RunFigures measureRun(QApplication& application, const QTemporaryDir& dir, const QString& name,
                      std::shared_ptr<Sleeper> sleeper, int resetWaitSeconds)
{
    RunFigures figures;
    QProcess device;
    device.start("/usr/bin/python3", {bench::deviceSimulatorScript, "--scenario", dir.filePath("device.json")});
    device.waitForReadyRead(10000);
    const int port = QString::fromLatin1(device.readLine()).section(' ', 1).trimmed().toInt();
    if (port <= 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        return figures;
    }
    const QString install = dir.filePath(name);
    QDir().mkpath(install);
    bench::WriteFile(install + "/Quillmark.ini",
                     QByteArray("[Default]\nC6x00ResetTimeout=") + QByteArray::number(resetWaitSeconds) + "\n");

    MainFormContext context = bench::SilentContext(install, sleeper);
    TMainForm form(context);
    form.FormCreate();
    SetComboValue(form.ui->cbCorvaneType, "4");
    form.cbCorvaneTypeChange();
    form.ui->edtIPAddress->setText("127.0.0.1");
    form.ui->edtFTPPort->setText(QString::number(port));
    form.ui->edtUserName->setText("bench");
    form.ui->edtPassword->setText("bench_pw");
    form.ui->edFlashFile->setText(dir.filePath("image.bin"));
    form.show();

    EventGapMeter meter(form.ui->redStatus);
    application.installEventFilter(&meter);
    QTimer ticker;  // keeps an event due every few milliseconds, as a user's input would
    QObject::connect(&ticker, &QTimer::timeout, [] {});
    ticker.start(5);
    meter.arm();
    QElapsedTimer wall;
    wall.start();
    form.btnBeginClick();
    figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    application.removeEventFilter(&meter);
    ticker.stop();

    figures.ok = form.ErrorFlags == 0 && form.ui->gbxResults->title().contains("Done");
    if (!figures.ok)
        std::fprintf(stderr, "the run did not succeed: flags %d\n%s\n", form.ErrorFlags,
                     qPrintable(form.ui->redStatus->toPlainText()));
    figures.longestGapMs = static_cast<double>(meter.longestNs) / 1e6;
    figures.lineAtLongest = meter.lineAtLongest;
    form.hide();
    device.closeWriteChannel();
    device.waitForFinished(3000);
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int mebibytes = argc > 2 ? std::atoi(argv[2]) : 8;
    const int resetWaitSeconds = argc > 3 ? std::atoi(argv[3]) : 3;

    QTemporaryDir dir;
    bench::WriteFile(dir.filePath("image.bin"), bench::ImageOf(mebibytes));
    // An erase of 2.5 s (polled each second) and a restart of 1 s within the reset wait.
    bench::WriteFile(dir.filePath("device.json"),
                     R"({"user": "bench", "password": "bench_pw", "erase_seconds": 2.5, "erase_steps": 5,
                      "reset_delay": 0.05, "reset_downtime": 1.0})");

    std::printf("image: %d MiB, reset wait: %d s, %d runs of each\n", mebibytes, resetWaitSeconds, runs);
    std::printf("%-16s %4s %8s %14s  %s\n", "waits", "run", "wall s", "longest gap ms", "last log line at the longest gap");
    const struct {
        const char* name;
        std::function<std::shared_ptr<Sleeper>()> make;
    } kinds[] = {
        {"event loop", [] { return std::make_shared<EventLoopSleeper>(); }},
        {"blocking", [] { return std::make_shared<BlockingSleeper>(); }},
    };
    int run = 0;
    for (const auto& kind : kinds) {
        for (int i = 1; i <= runs; ++i) {
            const RunFigures figures =
                measureRun(application, dir, QStringLiteral("install%1").arg(++run), kind.make(), resetWaitSeconds);
            if (!figures.ok)
                return 1;
            std::printf("%-16s %4d %8.2f %14.1f  %s\n", kind.name, i, figures.wallSeconds, figures.longestGapMs,
                        qPrintable(figures.lineAtLongest));
        }
    }
    return 0;
}
