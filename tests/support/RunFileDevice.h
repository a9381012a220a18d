#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class ExclusiveFileLock;

// The simulated run-file device for one test: tests/sim/runfile_sim.py on 127.0.0.1. The scenario
// (see the script) sets each step's reply and faults; port 0 lets the system pick the port. A
// fixed port is shared by every test run on the machine: the device waits for the lock on it
// (a file in the temporary folder named after the port) and holds it until it stops.
//
//     RunFileDevice device({{"bootloader", QJsonObject{{"reply", "#FBI,NO"}}}});
//     ASSERT_TRUE(device.Start()) << device.ErrorText().toStdString();
//     job.runFilePort = device.Port();
//     ...
//     EXPECT_EQ(device.Transcript(), expected);
class RunFileDevice {
public:
    explicit RunFileDevice(const QJsonObject& scenario = {});
    ~RunFileDevice();
    RunFileDevice(const RunFileDevice&) = delete;
    RunFileDevice& operator=(const RunFileDevice&) = delete;

    bool Start(int port = 0, int timeoutMs = 10000);
    void Stop();
    int Port() const { return port; }
    QString ErrorText() const { return errorText; }

    // Every byte the PC sent, over all connections.
    QByteArray Transcript() const;
    // The file bytes of the last complete upload.
    QByteArray ReceivedFile() const;
    std::vector<QJsonObject> Events(const QString& kind) const;
    // Waits until the device has seen `count` connections end; false on timeout.
    bool WaitForDisconnects(size_t count = 1, int timeoutMs = 5000) const;

private:
    QByteArray readOut(const QString& name) const;

    QTemporaryDir dir;
    QJsonObject scenario;
    std::unique_ptr<ExclusiveFileLock> portLock;
    QProcess process;
    int port = 0;
    QString errorText;
};
