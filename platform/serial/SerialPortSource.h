#pragma once

#include <QString>

#include <utility>
#include <vector>

// One serial port as the system names it: the driver's device name and the port name ("COM3").
using SerialPortEntry = std::pair<QString, QString>;

// Lists the machine's serial ports.
class SerialPortSource {
public:
    virtual ~SerialPortSource() = default;
    virtual std::vector<SerialPortEntry> Ports() const = 0;
};

// A port as the machine shows it: its name under /dev and the kernel driver behind it.
struct SystemSerialPort {
    QString systemName;  // "ttyS0", "ttyUSB0"
    QString driver;      // "serial8250", "cp210x"; empty when unknown
};

// Numbers the machine's ports: "ttyS<k>" is COM<k+1>; every other port takes the next free
// number in name order. The device name is the driver's name; a "cp210x" USB bridge reads as
// the USB bridge kind.
std::vector<SerialPortEntry> NumberSerialPorts(std::vector<SystemSerialPort> ports);

// The machine's real ports (Qt SerialPort), numbered as above.
class SystemSerialPortSource : public SerialPortSource {
public:
    std::vector<SerialPortEntry> Ports() const override;
};
