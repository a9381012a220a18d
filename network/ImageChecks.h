#pragma once

#include <QString>

#include <optional>

class Installation;
class RunHost;
struct ConfigHeader;
struct ImageHeader;
struct Target;

// Version numbers and model ids of images, configurations and devices.
// A version as its whole-number code (2.152 gives 2152); throws std::invalid_argument when it has none.
int VersionCode(float version);
// A version text read with "." as decimal mark; throws std::invalid_argument when it is none.
double VersionToFloat(const QString& text);
// Three decimals and "." whatever the locale: 2.152f gives "2.152".
QString FormatVersion(float version);
// Target.ModelCodeID read as a signed 32-bit hexadecimal number ("FFFFFFFF" gives -1); throws
// std::invalid_argument when it is not one.
int DeviceModelId(const Target& target);
// The same reading of a model code id text; empty when it is not such a number.
std::optional<int> ParseModelCodeId(const QString& digits);
// The version rules of the configuration carry-over. The decimal thresholds compare the float
// widened to double with a double constant; the others compare version codes.
bool IsConvertibleConfigVersion(float version);                   // above 1.235
bool IsLegacyConfigCode(int versionCode);                         // below 1236
bool IsFirmwareV2Code(int versionCode);                           // 2000 or more
bool NeedsLongResetWait(float newFirmware, float currentConfig);  // above 2.201, below 2.202

// Whether the device takes the image: false (with the error shown) when the image is for another
// model. A second-generation image sets `targetIsG2`; a first-generation one marks the target.
bool CheckFirmwareModel(Target& target, ImageHeader header, bool& targetIsG2, RunHost& host);
// Whether the configuration is for the device's model; false with the error shown.
bool CheckConfigurationModel(Target& target, ConfigHeader header, RunHost& host);
// Whether the installation holds the register map of the version.
bool RegistersLibraryExists(const Installation& install, float version);
// Whether the configuration must be restored after the firmware goes in: its flags versions differ
// or the firmware predates version 1.236. Sets whether the firmware is of the second version.
bool NeedsRestoreAfterInstall(int flagsVersionA, int flagsVersionB, float version, bool& firmwareV2);
