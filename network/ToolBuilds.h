#pragma once

#include <QByteArray>
#include <QString>

class Installation;
class RunHost;
struct Target;
struct UploadJob;

// The protocol-map tool and the logic IDE, and the builds they make for a device's new firmware.
// Each installation names the tools' open commands in Installation.ini [FileTypes].

// The command that starts a tool, from its registered open command: a value of 7 characters or more
// loses its last 5 (a blank and the quoted placeholder) and is trimmed; shorter ones find nothing.
// `path` takes the value read, cut when found; nothing registered leaves it alone.
bool LocateTool(const QString& openCommand, QByteArray& path);
bool LocateTabulon(const Installation& installation, QByteArray& path);
bool LocateCLogicIDE(const Installation& installation, QByteArray& path);

// The settings files the tools read; false when the file cannot be created (nothing written then).
// A version text of "0.000" stands for the firmware the device reported. Text from the device that
// holds a control character is refused.
bool WriteTabulonSettings(const QString& folder, const QString& versionText, const Target& target,
                          const QString& databaseFile);
bool WriteCLogicSettings(const QString& folder, const QString& versionText, const Target& target,
                         const QString& logicFile);

QString CLogicIDEResultText(int exitCode);

// The builds: true when the binary was built in the run's work folder. A version of 0 stands for the
// firmware the device runs now.
bool UpgradeProtocolMap(RunHost& host, const UploadJob& job, const Target& target, float firmwareVersion);
bool UpgradeCLogicFile(RunHost& host, const UploadJob& job, const Target& target, float firmwareVersion);
