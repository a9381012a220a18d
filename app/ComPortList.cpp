#include "app/ComPortList.h"

namespace {

QString kindSuffix(const QString& deviceName)
{
    if (deviceName.contains(QLatin1String("Silabser"), Qt::CaseInsensitive))
        return QStringLiteral(" - (USB)");
    if (deviceName.contains(QLatin1String("Npdrv"), Qt::CaseInsensitive))
        return QStringLiteral(" - (Virtual)");
    return QStringLiteral(" - (Serial)");
}

} // namespace

std::vector<ComPortItem> ComPortItems(const std::vector<SerialPortEntry>& ports)
{
    std::vector<ComPortItem> items;
    for (int number = 1; number <= 99; ++number) {
        const QString portName = QStringLiteral("COM%1").arg(number);
        for (const auto& [deviceName, name] : ports) {
            if (name.compare(portName, Qt::CaseInsensitive) == 0) {
                items.push_back({QString::number(number) + kindSuffix(deviceName), QString::number(number)});
                break;
            }
        }
    }
    return items;
}
