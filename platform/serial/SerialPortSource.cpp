#include "platform/serial/SerialPortSource.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <set>

namespace {

struct FoundPort {
    QString systemName;  // "ttyS0", "ttyUSB0"
    QString driver;      // kernel driver behind the port
};

QString driverOf(const QString& systemName)
{
    const QFileInfo link(QStringLiteral("/sys/class/tty/%1/device/driver").arg(systemName));
    return link.exists() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
}

// The device name that the port list reports: the bridge kind for the USB bridge driver,
// the driver's own name otherwise.
QString deviceNameFor(const FoundPort& port)
{
    if (port.driver.compare(QLatin1String("cp210x"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\\Device\\Silabser_") + port.systemName;
    return QStringLiteral("\\Device\\") + (port.driver.isEmpty() ? port.systemName : port.driver);
}

} // namespace

std::vector<SerialPortEntry> SystemSerialPortSource::Ports() const
{
    std::vector<FoundPort> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found.push_back({info.portName(), driverOf(info.portName())});
    std::sort(found.begin(), found.end(), [](const FoundPort& a, const FoundPort& b) { return a.systemName < b.systemName; });

    std::vector<SerialPortEntry> ports;
    std::set<int> taken;
    for (const FoundPort& port : found) {
        if (!port.systemName.startsWith(QLatin1String("ttyS")))
            continue;
        bool ok = false;
        const int index = port.systemName.mid(4).toInt(&ok);
        if (ok && taken.insert(index + 1).second)
            ports.emplace_back(deviceNameFor(port), QStringLiteral("COM%1").arg(index + 1));
    }
    int next = 1;
    for (const FoundPort& port : found) {
        if (port.systemName.startsWith(QLatin1String("ttyS")))
            continue;
        while (taken.count(next))
            ++next;
        taken.insert(next);
        ports.emplace_back(deviceNameFor(port), QStringLiteral("COM%1").arg(next));
    }
    return ports;
}
