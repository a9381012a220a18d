#include "app/SerialSettings.h"

#include "platform/ini/IniFile.h"

namespace {

const QString sectionDefault = QStringLiteral("Default");

int readIndex(const IniFile& file, const QString& key, int defaultIndex, qsizetype count)
{
    const int index = file.ReadInteger(sectionDefault, key, defaultIndex);
    return index >= 0 && index < count ? index : defaultIndex;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QStringList BaudRateItems()
{
    return {QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

QStringList DataBitsItems()
{
    return {QStringLiteral("7"), QStringLiteral("8")};
}

QStringList ParityItems()
{
    return {QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
}

QStringList StopBitsItems()
{
    return {QStringLiteral("1     "), QStringLiteral("1.5 "), QStringLiteral("2     ")};
}

QStringList ModemTypeItems()
{
    return {QStringLiteral("YModem"), QStringLiteral("XModem")};
}

SerialSettings ReadSerialSettings(const IniFile& file)
{
    const SerialSettings d;
    SerialSettings s;
    s.BaudRate = readIndex(file, QStringLiteral("BaudRate"), d.BaudRate, BaudRateItems().size());
    s.DataBits = readIndex(file, QStringLiteral("DataBits"), d.DataBits, DataBitsItems().size());
    s.Parity = readIndex(file, QStringLiteral("Parity"), d.Parity, ParityItems().size());
    s.Timeout = file.ReadString(sectionDefault, QStringLiteral("Timeout"), d.Timeout);
    s.Retries = file.ReadString(sectionDefault, QStringLiteral("Retries"), d.Retries);
    s.ModemType = readIndex(file, QStringLiteral("ModemType"), d.ModemType, ModemTypeItems().size());
    s.StopBits = readIndex(file, QStringLiteral("StopBits"), d.StopBits, StopBitsItems().size());
    s.PresendDelay = file.ReadString(sectionDefault, QStringLiteral("PresendDelay"), d.PresendDelay);
    s.WaitFactor = file.ReadString(sectionDefault, QStringLiteral("WaitFactor"), d.WaitFactor);
    s.PadBytes = file.ReadString(sectionDefault, QStringLiteral("PadBytes"), d.PadBytes);
    s.SendCRC = file.ReadBool(sectionDefault, QStringLiteral("SendCRC"), d.SendCRC);
    s.EraseImageBuffer = file.ReadBool(sectionDefault, QStringLiteral("EraseImageBuffer"), d.EraseImageBuffer);
    s.SendPacketsTogether = file.ReadBool(sectionDefault, QStringLiteral("SendPacketsTogether"), d.SendPacketsTogether);
    s.VerboseOutput = file.ReadBool(sectionDefault, QStringLiteral("VerboseOutput"), d.VerboseOutput);
    return s;
}

std::vector<std::pair<QString, QString>> SerialSettingsKeys(const SerialSettings& s)
{
    return {
        {QStringLiteral("BaudRate"), QString::number(s.BaudRate)},
        {QStringLiteral("DataBits"), QString::number(s.DataBits)},
        {QStringLiteral("Parity"), QString::number(s.Parity)},
        {QStringLiteral("Timeout"), s.Timeout},
        {QStringLiteral("Retries"), s.Retries},
        {QStringLiteral("ModemType"), QString::number(s.ModemType)},
        {QStringLiteral("StopBits"), QString::number(s.StopBits)},
        {QStringLiteral("PresendDelay"), s.PresendDelay},
        {QStringLiteral("WaitFactor"), s.WaitFactor},
        {QStringLiteral("PadBytes"), s.PadBytes},
        {QStringLiteral("SendCRC"), boolText(s.SendCRC)},
        {QStringLiteral("EraseImageBuffer"), boolText(s.EraseImageBuffer)},
        {QStringLiteral("SendPacketsTogether"), boolText(s.SendPacketsTogether)},
        {QStringLiteral("VerboseOutput"), boolText(s.VerboseOutput)},
    };
}
