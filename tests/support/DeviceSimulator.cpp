/*
 * Runs the Python device simulator as a child process for one test, inside a private temporary
 * directory holding the written scenario JSON, the device's root folder and the JSON-lines event
 * log. Start writes the scenario, launches python3 on device_sim.py with those paths and reads
 * back the listening port. The event queries reread the log file on every call, so each sees what
 * was written since. The free functions build scenario objects for the constructor.
 */
#include "support/DeviceSimulator.h"

#include "support/SimulatorProcess.h"

#include <QJsonArray>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

} // namespace

DeviceSimulator::DeviceSimulator(const QJsonObject& scenario) : scenario(scenario) {}

DeviceSimulator::~DeviceSimulator()
{
    Stop();
}

bool DeviceSimulator::Start(int timeoutMs)
{
    const QString scenarioPath = dir.filePath(QStringLiteral("scenario.json"));
    QFile scenarioFile(scenarioPath);
    // An invalid temporary directory also ends here, leaving port at 0.
    if (!dir.isValid() || !scenarioFile.open(QIODevice::WriteOnly)) {
        errorText = QStringLiteral("cannot write the scenario file");
        return false;
    }
    scenarioFile.write(QJsonDocument(scenario).toJson());
    scenarioFile.close();
    // The root folder is created before launch so the simulated file system exists when the
    // simulator starts.
    QDir(dir.path()).mkpath(QStringLiteral("root"));

    process.setProgram(python);
    process.setArguments({QStringLiteral(QUILLMARK_SIM_DIR "/device_sim.py"), QStringLiteral("--scenario"),
                          scenarioPath, QStringLiteral("--events"), dir.filePath(QStringLiteral("events.jsonl")),
                          QStringLiteral("--root"), dir.filePath(QStringLiteral("root"))});
    port = StartAndReadPort(process, timeoutMs, QStringLiteral("the device simulator"), &errorText);
    // Only a positive port counts as started.
    return port > 0;
}

void DeviceSimulator::Stop()
{
    StopSimulatorProcess(process);
}

QString DeviceSimulator::FilePath(const QString& relativePath) const
{
    return dir.filePath(QStringLiteral("root/") + relativePath);
}

QByteArray DeviceSimulator::ReadFile(const QString& relativePath) const
{
    QFile file(FilePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<QJsonObject> DeviceSimulator::Events() const
{
    std::vector<QJsonObject> events;
    QFile log(dir.filePath(QStringLiteral("events.jsonl")));
    if (!log.open(QIODevice::ReadOnly))
        return events;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        // A last line without a newline is a partial write; stopping there leaves it for a later
        // call.
        if (!line.endsWith('\n'))
            break;  // still being written
        // A complete line that is not a JSON object yields an empty object, which matches no kind.
        events.push_back(QJsonDocument::fromJson(line).object());
    }
    return events;
}

std::vector<QJsonObject> DeviceSimulator::Events(const QString& kind) const
{
    std::vector<QJsonObject> selected;
    for (const QJsonObject& event : Events()) {
        if (event.value(QStringLiteral("event")).toString() == kind)
            selected.push_back(event);
    }
    return selected;
}

QStringList DeviceSimulator::FilePaths(const QString& kind) const
{
    QStringList paths;
    for (const QJsonObject& event : Events(kind))
        paths.append(event.value(QStringLiteral("folder")).toString() + QLatin1Char('/') +
                     event.value(QStringLiteral("name")).toString());
    return paths;
}

bool DeviceSimulator::WaitForEvents(const QString& kind, size_t count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls the whole log every 20 ms; the count is checked before the deadline, so even a timeout
    // of 0 checks once.
    while (Events(kind).size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QJsonObject SimulatorFault(const QString& type, QJsonObject more)
{
    // The given type overwrites any "type" already in more.
    more.insert(QStringLiteral("type"), type);
    return more;
}

QJsonObject SimulatorScenario(const QString& password, const QJsonArray& faults, QJsonObject more)
{
    // Unlike RestartingDeviceScenario, these three keys overwrite whatever more holds.
    more.insert(QStringLiteral("user"), QStringLiteral("admin"));
    more.insert(QStringLiteral("password"), password);
    more.insert(QStringLiteral("faults"), faults);
    return more;
}
