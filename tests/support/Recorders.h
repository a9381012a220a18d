#pragma once

#include "platform/console/ConsoleOutput.h"
#include "platform/serial/SerialPortSource.h"
#include "platform/sleeper/Sleeper.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class RecordingConsole : public ConsoleOutput {
public:
    void Write(const QByteArray& bytes) override { written += bytes; }
    QByteArray written;
};

class FixedSerialPorts : public SerialPortSource {
public:
    std::vector<SerialPortEntry> Ports() const override { return ports; }
    std::vector<SerialPortEntry> ports;
};

// Returns at once and keeps the total asked for.
class CountingSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override { totalMilliseconds += milliseconds; }
    long long totalMilliseconds = 0;
};
