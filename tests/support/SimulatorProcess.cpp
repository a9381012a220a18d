#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>

#include <algorithm>

int StartAndReadPort(QProcess& process, int timeoutMs, const QString& what, QString* error)
{
    process.start();
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    const QByteArray line = process.canReadLine() ? process.readLine().trimmed() : QByteArray();
    const int port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
    if (port > 0)
        return port;
    *error = QStringLiteral("%1 did not start (%2): %3")
                 .arg(what, QString::fromUtf8(line), QString::fromUtf8(process.readAllStandardError()));
    StopSimulatorProcess(process);
    return 0;
}

void StopSimulatorProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    process.terminate();  // a simulator shuts down cleanly on SIGTERM
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}
