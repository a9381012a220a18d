#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class IniFile;

// The advanced serial settings, kept in [Default] of the settings file. Selections are item
// indexes into the lists below; a default-built value holds the defaults.
struct SerialSettings {
    int BaudRate = 8;
    int DataBits = 1;
    int Parity = 0;
    QString Timeout = QStringLiteral("5000");
    QString Retries = QStringLiteral("10");
    int ModemType = 0;
    int StopBits = 0;
    QString PresendDelay = QStringLiteral("50");
    QString WaitFactor = QStringLiteral("1.0");
    QString PadBytes = QStringLiteral("0");
    bool SendCRC = false;
    bool EraseImageBuffer = false;
    bool SendPacketsTogether = false;
    bool VerboseOutput = false;

    bool operator==(const SerialSettings&) const = default;
};

// The items behind each stored index.
QStringList BaudRateItems();
QStringList DataBitsItems();
QStringList ParityItems();
QStringList StopBitsItems();
QStringList ModemTypeItems();

// Reads the fourteen keys; a missing key, or an index outside its list, gives the default.
SerialSettings ReadSerialSettings(const IniFile& file);

// The fourteen keys with their texts, in the order in which they are stored.
std::vector<std::pair<QString, QString>> SerialSettingsKeys(const SerialSettings& settings);
