#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

class QJsonArray;

// One fault mode of a scenario: {"type": type} plus `more`.
QJsonObject SimulatorFault(const QString& type, QJsonObject more = {});
// A scenario whose only login is "admin" with `password`, with `faults`; `more` adds keys.
QJsonObject SimulatorScenario(const QString& password, const QJsonArray& faults, QJsonObject more = {});

// The simulated network device for one test: tests/sim/device_sim.py, an FTP server on
// 127.0.0.1 (on a port the system picks) that behaves as the device's bootloader.
//
// The scenario is the simulator's JSON scenario: "user" and "password" are required; device state
// and fault modes are described in tests/sim/scenario.py. The event log is the simulator's
// JSON-lines log, one object per event with at least "event" and "time" ("connect", "login",
// "cwd", "list", "retr", "stor", "dele", "erase", "trigger", "mask", "reset", "up",
// "disconnect", "fault", "stop"). The simulator may log a command's event just after its reply
// went out (DELE, CWD, a refused command): wait for such events with WaitForEvents.
//
//     DeviceSimulator device({{"user", "admin"}, {"password", "secret"}});
//     ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
//     form->ui->edtFTPPort->setText(QString::number(device.Port()));
//     ...
//     EXPECT_EQ(device.Events("stor").size(), 1u);
//
// The simulator ends with this object, and on its own when the test process ends.
class DeviceSimulator {
public:
    explicit DeviceSimulator(const QJsonObject& scenario);
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    // Starts the simulator and waits until it listens. False (see ErrorText) when it did not start.
    bool Start(int timeoutMs = 10000);
    // Stops it (closes its standard input, then terminates it if it lingers). Safe to call twice.
    void Stop();

    int Port() const { return port; }
    // Why Start failed, with what the simulator wrote to its standard error.
    QString ErrorText() const { return errorText; }

    // A path inside the device's file system, e.g. FilePath("bin/SysInfo.txt").
    QString FilePath(const QString& relativePath) const;
    // The content of a device file; empty when it does not exist.
    QByteArray ReadFile(const QString& relativePath) const;

    // The events logged so far, all or those of one kind.
    std::vector<QJsonObject> Events() const;
    std::vector<QJsonObject> Events(const QString& kind) const;
    // "folder/name" of each event of that kind ("stor", "dele", "retr"), in order.
    QStringList FilePaths(const QString& kind) const;
    // Waits until at least `count` events of that kind are logged; false on timeout.
    bool WaitForEvents(const QString& kind, size_t count = 1, int timeoutMs = 5000) const;

private:
    QTemporaryDir dir;
    QJsonObject scenario;
    QProcess process;
    int port = 0;
    QString errorText;
};
