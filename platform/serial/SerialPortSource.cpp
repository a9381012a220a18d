/*
 * Builds the port list shown to the user. Ports asks Qt for the available ports, finds each one's
 * kernel driver through its sysfs link and hands both to NumberSerialPorts. Numbering makes two
 * passes over the name-sorted ports: every ttyS<k> first claims COM<k+1>, and the remaining ports
 * then fill the lowest numbers still free.
 */
#include "platform/serial/SerialPortSource.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <optional>
#include <set>

namespace {

QString driverOf(const QString& systemName)
{
    const QFileInfo link(QStringLiteral("/sys/class/tty/%1/device/driver").arg(systemName));
    // The driver link points at the driver's sysfs folder, whose last name is the driver; with no
    // link the driver stays empty.
    return link.exists() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
}

// The device name that the port list reports: the bridge kind for the USB bridge driver,
// the driver's own name otherwise.
QString deviceNameFor(const SystemSerialPort& port)
{
    if (port.driver.compare(QLatin1String("cp210x"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\\Device\\Silabser_") + port.systemName;
    return QStringLiteral("\\Device\\") + (port.driver.isEmpty() ? port.systemName : port.driver);
}

// k of "ttyS<k>"; nothing for any other name ("ttyUSB0", "ttySAC0").
std::optional<int> fixedPortIndex(const QString& systemName)
{
    static const QRegularExpression fixedPort(QStringLiteral("^ttyS([0-9]{1,6})$"));
    const QRegularExpressionMatch match = fixedPort.match(systemName);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace

std::vector<SerialPortEntry> NumberSerialPorts(std::vector<SystemSerialPort> ports)
{
    // Plain string order: ttyUSB10 comes before ttyUSB2, and this order decides which free number
    // each non-ttyS port gets.
    std::sort(ports.begin(), ports.end(),
              [](const SystemSerialPort& a, const SystemSerialPort& b) { return a.systemName < b.systemName; });

    std::vector<SerialPortEntry> numbered;
    std::set<int> taken;
    for (const SystemSerialPort& port : ports) {
        // insert reports a repeat, so when two names give one index (ttyS1 and ttyS01) only the
        // first in order gets an entry.
        if (const auto index = fixedPortIndex(port.systemName); index && taken.insert(*index + 1).second)
            numbered.emplace_back(deviceNameFor(port), QStringLiteral("COM%1").arg(*index + 1));
    }
    int next = 1;
    for (const SystemSerialPort& port : ports) {
        if (fixedPortIndex(port.systemName))
            continue;
        // With ttyS0 and ttyS2 holding COM1 and COM3, ttyUSB0 gets COM2 and ttyUSB1 COM4.
        while (taken.count(next))
            ++next;
        taken.insert(next);
        numbered.emplace_back(deviceNameFor(port), QStringLiteral("COM%1").arg(next));
    }
    return numbered;
}

std::vector<SerialPortEntry> SystemSerialPortSource::Ports() const
{
    std::vector<SystemSerialPort> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.push_back({info.portName(), driverOf(info.portName())});
    return NumberSerialPorts(std::move(found));
}
