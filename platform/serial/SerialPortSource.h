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

// The machine's real ports (Qt SerialPort): "ttyS<k>" is COM<k+1>; other ports take the next
// free numbers in name order. The device name is the port's driver name; a "cp210x" USB bridge
// reads as the USB bridge kind.
class SystemSerialPortSource : public SerialPortSource {
public:
    std::vector<SerialPortEntry> Ports() const override;
};
