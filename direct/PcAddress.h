#pragma once

#include <QString>

// The PC's IPv4 address on the way to deviceAddress: the source address the system would use to reach
// it; failing that, the PC's first IPv4 address that is not loopback; else empty.
QString PcAddressToward(const QString& deviceAddress);

// Whether the PC's address lies in the device's network: its first characters, as many as the prefix
// has, equal the prefix (a text rule: "192.168.10.5" passes "192.168.1").
bool PcAddressMatches(const QString& pcAddress, const QString& prefix);
