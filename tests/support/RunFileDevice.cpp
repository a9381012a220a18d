#include "support/RunFileDevice.h"

#include "platform/ini/ExclusiveFileLock.h"
#include "support/SimulatorProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace {

QString portLockPath(int port)
{
    return QDir::tempPath() + QStringLiteral("/quillmark-runfile-%1.lock").arg(port);
}

} // namespace

RunFileDevice::RunFileDevice(const QJsonObject& scenario) : scenario(scenario) {}

RunFileDevice::~RunFileDevice()
{
    Stop();
}

bool RunFileDevice::Start(int listenPort, int timeoutMs)
{
    const QString scenarioPath = dir.filePath(QStringLiteral("scenario.json"));
    QFile scenarioFile(scenarioPath);
    if (!dir.isValid() || !scenarioFile.open(QIODevice::WriteOnly)) {
        errorText = QStringLiteral("cannot write the scenario file");
        return false;
    }
    scenarioFile.write(QJsonDocument(scenario).toJson());
    scenarioFile.close();

    if (listenPort != 0) {
        portLock = std::make_unique<ExclusiveFileLock>(portLockPath(listenPort));
        if (!portLock->locked()) {
            errorText = QStringLiteral("cannot lock port %1: %2").arg(listenPort).arg(portLock->errorString());
            return false;
        }
    }
    process.setProgram(QStringLiteral("/usr/bin/python3"));
    process.setArguments({QStringLiteral(QUILLMARK_SIM_DIR "/runfile_sim.py"), QStringLiteral("--scenario"), scenarioPath,
                          QStringLiteral("--out"), dir.path(), QStringLiteral("--port"), QString::number(listenPort)});
    port = StartAndReadPort(process, timeoutMs, QStringLiteral("the run-file device"), &errorText);
    return port > 0;
}

void RunFileDevice::Stop()
{
    StopSimulatorProcess(process);
    portLock.reset();
}

QByteArray RunFileDevice::readOut(const QString& name) const
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray RunFileDevice::Transcript() const
{
    return readOut(QStringLiteral("transcript.bin"));
}

QByteArray RunFileDevice::ReceivedFile() const
{
    return readOut(QStringLiteral("received.bin"));
}

std::vector<QJsonObject> RunFileDevice::Events(const QString& kind) const
{
    std::vector<QJsonObject> events;
    for (const QByteArray& line : readOut(QStringLiteral("events.jsonl")).split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (!event.isEmpty() && event.value(QStringLiteral("event")).toString() == kind)
            events.push_back(event);
    }
    return events;
}

bool RunFileDevice::WaitForDisconnects(size_t count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (Events(QStringLiteral("disconnect")).size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}
