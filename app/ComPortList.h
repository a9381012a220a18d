#pragma once

#include "platform/serial/SerialPortSource.h"

#include <QString>

#include <vector>

// One item of the COM-port box: "3 - (USB)" with the value "3".
struct ComPortItem {
    QString text;
    QString value;

    bool operator==(const ComPortItem&) const = default;
};

// The items of the COM-port box for the system's (device name, port name) pairs: ports COM1 to
// COM99 by number (port names compared without regard to case; the first pair of a port
// counts), each marked by the kind of its driver.
std::vector<ComPortItem> ComPortItems(const std::vector<SerialPortEntry>& ports);
