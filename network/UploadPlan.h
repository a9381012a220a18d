#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class IniFile;

// What kind of file an upload carries, from its extension.
enum BootImageKind {
    ikFirmware = 0,
    ikWebImage = 1,
    ikProtocolMap = 2,
    ikThermoTables = 3,
    ikLogicController = 4,
    ikConfigRestore = 5,
};

// The plan of one network upload: the remote base name, the words for messages, the kind,
// the trigger files to send, and whether the device is reset afterwards.
struct C6000_Boot_Image {
    QByteArray Name;
    QByteArray Description;
    int Kind = ikFirmware;

    bool ExecuteBootLoad_M4 = false;
    bool ExecuteBootLoad_WEB = false;
    bool ExecuteBootLoad_Full = false;
    bool ExecuteBootLoad_M0 = false;
    bool ExecuteBootLoad_RM4 = false;
    bool ExecuteBootLoad_RM0 = false;
    bool ExecuteBootLoad_BLD = false;
    bool ExecuteBootLoad_RWEB = false;
    bool ExecuteBootLoad_CFG = false;
    bool ExecuteBootLoad_LOG = false;
    bool ExecuteBootLoad_MAP = false;
    bool ExecuteBootLoad_TAB = false;
    bool ExecuteBootLoad_ALE = false;
    bool ExecuteBootLoad_AIC = false;
    bool ExecuteBootLoad_ARF = false;
    bool ExecuteBootLoad_AAC = false;
    bool ExecuteBootLoad_ALL = false;
    bool ExecuteFirmwareSave_M4 = false;
    bool ExecuteFirmwareSave_M0 = false;
    bool ExecuteFirmwareSave_WEB = false;
    bool RestoreFirmware_M4 = false;
    bool RestoreFirmware_M0 = false;
    bool RestoreFirmware_WEB = false;

    int TriggerCount = 0;
    bool SoftReset = false;
};

// One trigger file of the device's bootloader: the plan flag that sends it (its key in
// [C6600_OPTIONS] has the flag's name), the file's name, its remote folder and its bit in the
// option mask that the device confirms as "UpdateFlags_<mask>".
struct TriggerFile {
    bool C6000_Boot_Image::*Flag;
    const char* Key;
    bool KeyDefault;          // when [C6600_OPTIONS] override is set and the key is missing
    const char* Name;
    const char* G2Name;       // the name for a second-generation image; nullptr: the same name
    const char* Folder;       // "bin" or "config"
    uint32_t MaskBit;         // 0: adds nothing to the mask
    uint32_t LegacyMaskBit;   // the bit when the configuration predates version 1.236
    bool MadeLocally;         // the run keeps an empty local copy of it in the work folder

    const char* NameFor(bool targetIsG2) const { return targetIsG2 && G2Name ? G2Name : Name; }
    uint32_t MaskBitFor(bool legacyConfigFirmware) const { return legacyConfigFirmware ? LegacyMaskBit : MaskBit; }
};

// Every trigger, in the order in which the upload run sends them.
extern const std::array<TriggerFile, 23> TriggerFiles;

// The trigger that resets the device after the uploads; it goes into "bin".
inline constexpr const char* ResetTriggerName = "SoftReset.exe";

// The extension of a file's name as the plans name it: its dot and its letters in upper case; empty
// when the name has none.
QString UpperExtension(const QString& path);
// The plan of an upload of a file with this extension to the model: the [C6600_OPTIONS] override
// of the settings, when set, names the image and its triggers.
C6000_Boot_Image GetBootImagePlan(const QString& extension, int modelId, IniFile& settings);
// Empty local copies, in the work folder, of the plan's triggers that the run makes itself, and of
// the reset trigger.
void CreateTriggerFiles(const C6000_Boot_Image& plan, bool targetIsG2, const QString& workFolder);
// The entry by which the device confirms the options the plan's triggers set.
QByteArray ExpectedUpdateFlagsName(const C6000_Boot_Image& plan, bool legacyConfigFirmware);
