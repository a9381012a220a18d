#include "app/ModelPresentationTable.h"

#include "models/DeviceTypes.h"

#include <array>

namespace {

// Plain literals, so that the table is sound whenever it is first used.
const char* const standardWord = "Corvane";
const char* const pellardProLine = "Start Pellard Pro to set Date/Time";
const char* const browserLine = "Browser to the Corvane's IP Address to set Date/Time";

const char* const networkFilterOf6600 = (
    "Corvane 6600 Files (*.BIN,*.PMAP,*.CLBIN,*.WEBI,*.CRF,*.CDF)"
    "|C6600*.BIN;BootImage.bin;*.pmap;ProtocolMap.bin;*.clbin;LogicController.bin;*.webi;WebImage.bin;*.crf"
    "|Corvane 6600 Flash File (*.BIN)|C6600*.BIN;BootImage.bin"
    "|Corvane 6600 Protocol Map File (*.PMAP)|*.pmap;ProtocolMap.bin"
    "|Corvane 6600 Corvane Logic File (*.CLBIN)|*.clbin;LogicController.bin"
    "|Corvane 6600 Web Image File (*.WEBI)|*.webi;WebImage.bin"
    "|Corvane 6600 Configuration Restore File (*.CRF)|*.crf"
    "|Corvane 6600 Archive (*.CDF)|*.cdf");

ModelPresentation adapterRow(const char* filter, const char* file, const char* word, const char* completion)
{
    return {QStringLiteral("HEX"), QLatin1String(filter), QLatin1String(file), QByteArray(word),
            ReminderKind::Adapter, QLatin1String(completion)};
}

ModelPresentation networkRow(const QString& filter, const char* file)
{
    return {QStringLiteral("BIN"), filter, QLatin1String(file), QByteArray(standardWord), ReminderKind::Network,
            QLatin1String(browserLine)};
}

const std::array<ModelPresentation, DeviceCount>& presentationTable()
{
    static const std::array<ModelPresentation, DeviceCount> table = {
        adapterRow("Corvane 5500 Flash File (*.HEX)|C5500*_1_*.HEX", "5500_flash.rtf", "Corvane", pellardProLine),
        adapterRow("Corvane 5600 Flash File (*.HEX)|C5600_EFM*_1_*.HEX", "5600_flash.rtf", "Corvane", pellardProLine),
        adapterRow("Corvane 5600 (Wireless) Flash File (*.HEX)|C5600W_EFM*_1_*.HEX", "5600W_flash.rtf", "Corvane",
                   pellardProLine),
        adapterRow("Corvane 5700 Flash File (*.HEX)|C5700*_1_*.HEX", "5700_flash.rtf", "Corvane", pellardProLine),
        networkRow(NetworkFilter(QStringLiteral("6600")), "6600_flash.rtf"),
        adapterRow("QX-III Flash File (*.HEX)|QX-III*_1_*.HEX", "QX-III_flash.rtf", "QX-III",
                   "Start QX-III Interface to set Date/Time"),
        adapterRow("KVR+ Flash File (*.HEX)|KVR+*_1_*.HEX", "KVR+_flash.rtf", "Halcot KVR+",
                   "Start KVR+ Interface to set Date/Time"),
        adapterRow("Rimwell 7000 Flash File (*.HEX)|R7000*_1_*.HEX", "RW7000_flash.rtf", "Corvane",
                   "Reconfigure Rimwell 7000 from faceplate"),
        adapterRow("Pivotherm 8000 Plus Flash File (*.HEX)|PV8000P*_1_*.HEX", "PV8000Plus_flash.rtf", "Corvane",
                   "Reconfigure Pivotherm from  LCD display"),
        ModelPresentation{QStringLiteral("RUN"), QStringLiteral("J7 Files (*.RUN)|*.RUN"), QStringLiteral("J7_flash.rtf"),
                          QByteArray(standardWord), ReminderKind::RunFile, QStringLiteral("Download appropriate setup file")},
        networkRow(QStringLiteral("QK Prismel Display Files (*.BIN)|QkMeterKT_*.BIN"), "QKDisplay_flash.rtf"),
        adapterRow("4430 Flash File (*.HEX)|4430*_1_*.HEX", "4430_flash.rtf", "4430",
                   "Start 4430 Interface to set Date/Time"),
        adapterRow("Corvane 5605 Flash File (*.HEX)|C5605_EFM*_1_*.HEX", "5605_flash.rtf", "Corvane", pellardProLine),
        networkRow(NetworkFilter(QStringLiteral("6700")), "6700_flash.rtf"),
        networkRow(NetworkFilter(QStringLiteral("6800")), "6800_flash.rtf"),
    };
    return table;
}

} // namespace

const ModelPresentation* FindModelPresentation(int id)
{
    if (id < 0 || id >= DeviceCount)
        return nullptr;
    return &presentationTable()[static_cast<size_t>(id)];
}

QStringList ReminderLines(ReminderKind kind)
{
    const QString reminderHeader = QStringLiteral("******************* Reminder ********************");
    switch (kind) {
    case ReminderKind::Adapter:
        return {QStringLiteral("**************** Attach Adapter *****************"),
                QStringLiteral("Plug USB Debug Adapter into Device"),
                QStringLiteral("Attach USB cable between Adapter and Laptop")};
    case ReminderKind::Network:
        return {reminderHeader, QStringLiteral("Ensure that device is accessable through Internet")};
    case ReminderKind::RunFile:
        return {reminderHeader, QStringLiteral("Depending upon model plug Fiber Modem or Ethernet cable into Device"),
                QStringLiteral("Ensure that PC is set to address: 192.168.1.xxx")};
    }
    return {};
}

QStringList CompletionLines(const ModelPresentation& row)
{
    return {QStringLiteral("*************** Completion Steps ****************"), row.completionLine};
}

QString NetworkFilter(const QString& model)
{
    QString filter = QLatin1String(networkFilterOf6600);
    return filter.replace(QStringLiteral("6600"), model);
}
