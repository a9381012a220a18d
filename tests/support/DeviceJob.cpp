/*
 * Ties an upload job to a simulated device: starts the simulator, aims a job at its local FTP port
 * with the admin login, builds a scenario with short erase and restart timings, and gives a check
 * run between reset waits. The closure returned by AwaitRestartInResetWaits is called repeatedly
 * and acts once per new log state.
 */
#include "support/DeviceJob.h"

#include <QJsonValue>

#include <initializer_list>
#include <utility>

::testing::AssertionResult StartDevice(std::unique_ptr<DeviceSimulator>& device, const QJsonObject& scenario)
{
    // The device is stored before Start, so on failure the caller still holds it and its
    // ErrorText.
    device = std::make_unique<DeviceSimulator>(scenario);
    if (!device->Start())
        return ::testing::AssertionFailure() << device->ErrorText().toStdString();
    return ::testing::AssertionSuccess();
}

void PointJobAtDevice(UploadJob& job, const DeviceSimulator& device, const QString& password)
{
    job.address = QStringLiteral("127.0.0.1");
    job.ftpPort = device.Port();
    job.user = QStringLiteral("admin");
    job.password = password;
}

QJsonObject RestartingDeviceScenario(const QString& password, QJsonObject more)
{
    // A default goes in only for a key more lacks: more = {reset_downtime: "forever"} keeps that
    // value and gets the other five defaults.
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QJsonValue>>{
             {"user", QStringLiteral("admin")},
             {"password", password},
             {"erase_seconds", 0.1},
             {"erase_steps", 2},
             {"reset_delay", 0.05},
             {"reset_downtime", 0.1}}) {
        if (!more.contains(QLatin1String(key)))
            more.insert(QLatin1String(key), value);
    }
    return more;
}

bool DeviceReturnsAfterReset(const QJsonObject& scenario)
{
    // Only the string "forever" means no return; a numeric downtime has an empty toString and so
    // counts as returning.
    return scenario.value(QStringLiteral("reset_downtime")).toString() != QStringLiteral("forever");
}

std::function<void()> AwaitRestartInResetWaits(const DeviceSimulator& device, std::function<QString()> logText)
{
    // The device is captured by reference and must outlive the closure; resetWaitsSeen counts the
    // reset waits already handled.
    return [&device, logText = std::move(logText), resetWaitsSeen = size_t{0}, resetWaitLog = QString()]() mutable {
        const QString logNow = logText();
        // The same log text seen again is ignored, so each wait line is handled once however often
        // the closure runs.
        if (!logNow.endsWith(QStringLiteral("Waiting to verify version.")) || logNow == resetWaitLog)
            return;
        resetWaitLog = logNow;
        // The n-th reset wait waits up to 20 s until at least n "up" events are logged.
        EXPECT_TRUE(device.WaitForEvents(QStringLiteral("up"), ++resetWaitsSeen, 20000));
    };
}
