#pragma once

#include <QByteArray>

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
