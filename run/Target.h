#pragma once

#include <QString>

// The network device a run talks to, as its "SysInfo.txt" describes it.
struct Target {
    QString ModelName;        // for example "C6600-G1"
    QString ModelCodeID;      // hexadecimal digits without a prefix, for example "66000001"
    QString FirmwareVersion;  // version text of the main firmware
    bool IsG1 = false;        // first-generation device

    bool valid() const { return !FirmwareVersion.isEmpty() && !ModelCodeID.isEmpty(); }
};
