#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// One instrument model that the tool can load.
struct DeviceTypes {
    int16_t Id;               // equal to the row's index in DeviceTable
    QString ShortName;        // model-box text; suffix of the per-model settings keys
    QString DisplayName;      // name in messages
    QString Code;             // key under [Models]
    bool EnabledByDefault;
    bool IsNetwork;           // loaded over FTP
    bool IsAdapter;           // loaded through the USB debug adapter
    bool ReservedFlag1;
    bool ReservedFlag2;
};

constexpr int DeviceCount = 15;

extern const std::array<DeviceTypes, DeviceCount> DeviceTable;

// The order in which the model box lists the offered models.
constexpr std::array<int32_t, DeviceCount> ModelDisplayOrder = {4, 13, 14, 0, 1, 2, 12, 3, 11, 5, 6, 7, 8, 9, 10};

// Model ids that other code names directly.
constexpr int ModelC6600 = 4;
constexpr int ModelJ7 = 9;
constexpr int ModelQkDisplay = 10;
constexpr int ModelC6700 = 13;
constexpr int ModelC6800 = 14;

// Bare file names of the protocol-map and logic builds, joined to the work folder by their users.
inline const QString TabulonSettingsFileName = QStringLiteral("Quillmark_PMAP.ini");
inline const QString ProtocolMapFileName = QStringLiteral("ProtocolMap.bin");
inline const QString CLogicSettingsFileName = QStringLiteral("Quillmark_CLBIN.ini");
inline const QString LogicControllerFileName = QStringLiteral("LogicController.bin");
// The program's own scratch files among them, which every build makes again: they go when the run
// that used them ends, at the latest at exit, and from the work folders of ended runs.
inline const QStringList ScratchFileNames{TabulonSettingsFileName, ProtocolMapFileName, CLogicSettingsFileName,
                                          LogicControllerFileName};

// The lowest firmware version for which a logic program is built (compared in single precision).
constexpr float MinCLogicFirmware = 2.152f;
