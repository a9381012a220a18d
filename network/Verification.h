#pragma once

#include <QString>
#include <QStringList>

class RunHost;
struct Target;
struct UploadJob;

// What a verification is asked for: the user's "Verify", or the check after an upload, which may
// name the firmware version the device must then report (empty: any).
struct VerificationRequest {
    bool userVerify = true;
    QString expectedFirmware;
};

// Reads "SysInfo.txt" from the job's device; false (with the error shown) when it cannot.
bool ReadSysInfo(QStringList& lines, const UploadJob& job, RunHost& host);
// False, with an error line, when the device cannot be identified or its model code id is not a
// 32-bit hexadecimal number.
bool DetermineTarget(Target& target, const UploadJob& job, RunHost& host);
// Reads the device's information and shows it, or why the device did not answer as asked, with
// the caption, sound and flags of the outcome. True when it answered as asked.
bool ShowDeviceInformation(const UploadJob& job, const VerificationRequest& request, RunHost& host);
// The device's information in the results log: a verification the user asked for shows it alone.
void showSystemInformation(const QStringList& lines, const QString& address, bool userVerify, RunHost& host);
