#pragma once

#include "network/FileHeaders.h"
#include "run/Target.h"

#include <QByteArray>
#include <QString>

// The values an upload run keeps from one step to the next, grouped by what they are about.

// The device the run talks to, as identified and checked against the file.
struct UploadDevice {
    Target target;
    QByteArray TargetKey;     // the device's model name without "-", for firmware and configuration files
    bool TargetIsG2 = false;  // the firmware image carries a second-generation device ID
};

// The file the run sends and the entries that stand for it on the device.
struct UploadImage {
    QString extension;  // upper case with its dot, or the kind that a special file name sets
    QString fileName;   // lower case, without its folder
    float NewFirmwareVersion = 0.0f;  // of a firmware image; 0 for other kinds
    bool FirmwareV2 = false;          // the last version weighed for a restore is 2.000 or later
    QString remoteFile;
    QString erasedEntry;
    QString erasingPrefix;
    QString acceptedEntry;
};

// The protocol map and logic file built for the new firmware: set while they are to go up.
struct UploadCompanions {
    bool UpgradeMapBuilt = false;
    bool UpgradeLogicBuilt = false;
};

// What the run does with a configuration: the device's own one carried over to new firmware, or
// a chosen configuration file converted for the device.
struct UploadConfiguration {
    QString ConfigUploadName;   // base name of the configuration written to the device
    QString ConfigCurrentName;  // base name of the device's own configuration
    bool PreserveConfig = false;  // the device's configuration is carried over to the new firmware
    // The converted configuration goes up in a nested run once the new firmware runs.
    bool RestoreConfigAfterInstall = false;
    bool LegacyConfigFirmware = false;  // the configuration belongs to firmware below version code 1236
    // The header of the chosen configuration file, read once when the file is checked.
    ConfigHeader chosenHeader;
    // The chosen file was converted for the device into the work folder and goes up in its place.
    bool ConfigConverted = false;
};

// What became of the device's own configuration in a firmware run that carries it over.
struct CarriedConfiguration {
    bool converted = false;  // converted for the new firmware into the upload copy
    bool uploaded = false;
    bool confirmed = false;  // the device listed it as valid
    // The device refused "ExecuteBootLoad.CFG": the configuration sent may not be installed.
    bool triggerRefused = false;
    // It is on the device: uploaded and its trigger taken, or restored by the nested run.
    bool delivered = false;
    // It could not be converted for the new firmware: its original is kept.
    bool originalUnconverted = false;
    bool saved = false;    // a save beside the firmware was tried
    bool savedOk = false;  // and succeeded
    bool keptCopyMade = false;  // a copy the nested restore run leaves alone exists
};

// The wait for the device's restart and the verification after it.
struct UploadResetWait {
    int ResetWaitFactor = 1;  // 2 after a configuration change that makes the restart slow
    // The device did not verify, or its configuration was not carried over.
    bool verificationFailed = false;
};
