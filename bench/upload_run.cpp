// A whole firmware upload run against the simulated device, measured:
//  - the run's own overhead: its wall time minus the time it spent in its waits;
//  - the longest gap between two processed window events while the image goes up (how long the
//    window would not respond).
// Usage: bench_upload_run [image MiB = 64] [runs = 3]   (run from the repository root or anywhere;
// the simulator is found beside the sources)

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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Keeps each of the product's waits short in real time and counts both: the time it really took and
// the time the product asked for.
class MeasuringSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override
    {
        QElapsedTimer clock;
        clock.start();
        QThread::msleep(static_cast<unsigned long>(std::min(milliseconds, 60)));
        realNs += clock.nsecsElapsed();
        askedMs += milliseconds;
    }
    qint64 realNs = 0;
    qint64 askedMs = 0;
};

// Records the time between consecutive events the application processes while armed.
class EventGapMeter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed) {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0 && now - last > longestNs) {
                longestNs = now - last;
                longestEndsAtNs = now;
            }
            last = now;
        }
        return QObject::eventFilter(watched, event);
    }
    void arm(bool on)
    {
        armed = on;
        last = -1;
        if (on)
            clock.restart();
    }
    bool armed = false;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestNs = 0;
    qint64 longestEndsAtNs = 0;  // since the meter was armed
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 64;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    bench::WriteFile(dir.filePath("image.bin"), bench::ImageOf(mebibytes));
    bench::WriteFile(dir.filePath("device.json"),
                     R"({"user": "bench", "password": "bench_pw", "erase_seconds": 0.2, "reset_delay": 0.05,
                      "reset_downtime": 0.2})");

    std::printf("image: %d MiB, %d runs\n", mebibytes, runs);
    std::printf("%-6s %10s %12s %12s %12s %12s %14s\n", "run", "wall s", "waits s", "overhead s", "upload s",
                "max gap ms", "gap ends at s");
    for (int run = 1; run <= runs; ++run) {
        QProcess device;
        device.start("/usr/bin/python3", {bench::deviceSimulatorScript, "--scenario", dir.filePath("device.json")});
        device.waitForReadyRead(10000);
        const int port = QString::fromLatin1(device.readLine()).section(' ', 1).trimmed().toInt();
        if (port <= 0) {
            std::fprintf(stderr, "the simulator did not start\n");
            return 1;
        }

        const QString install = dir.filePath(QString("install%1").arg(run));
        QDir().mkpath(install);
        bench::WriteFile(install + "/Quillmark.ini", "[Default]\nC6x00ResetTimeout=20\n");

        auto sleeper = std::make_shared<MeasuringSleeper>();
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

        EventGapMeter meter;
        application.installEventFilter(&meter);
        QTimer ticker;  // keeps an event due every few milliseconds, as a user's input would
        QObject::connect(&ticker, &QTimer::timeout, [] {});
        ticker.start(5);
        QElapsedTimer upload;
        qint64 uploadNs = 0;
        QObject::connect(form.ui->redStatus, &QPlainTextEdit::textChanged, [&] {
            const QString text = form.ui->redStatus->toPlainText();
            if (!meter.armed && text.endsWith("Uploading Firmware binary")) {
                meter.arm(true);
                upload.start();
            } else if (meter.armed && text.contains("Transfer Time:")) {
                meter.arm(false);
                uploadNs = upload.nsecsElapsed();
            }
        });

        QElapsedTimer wall;
        wall.start();
        form.btnBeginClick();
        const qint64 wallNs = wall.nsecsElapsed();
        application.removeEventFilter(&meter);

        if (form.ErrorFlags != 0 || !form.ui->gbxResults->title().contains("Done")) {
            std::fprintf(stderr, "run %d did not succeed: flags %d\n%s\n", run, form.ErrorFlags,
                         qPrintable(form.ui->redStatus->toPlainText()));
            return 1;
        }
        std::printf("%-6d %10.3f %12.3f %12.3f %12.3f %12.1f %14.3f\n", run, wallNs / 1e9, sleeper->realNs / 1e9,
                    (wallNs - sleeper->realNs) / 1e9, uploadNs / 1e9, meter.longestNs / 1e6, meter.longestEndsAtNs / 1e9);
        std::printf("       waits the product asked for: %.0f s\n", sleeper->askedMs / 1e3);
        device.closeWriteChannel();
        device.waitForFinished(3000);
    }
    return 0;
}
