#pragma once

struct Target;

// The protocol-map tool and the logic IDE, and the builds they make for a device's new firmware.
bool LocateTabulon();
bool LocateCLogicIDE();
bool UpgradeProtocolMap(Target& target, float firmwareVersion);
bool UpgradeCLogicFile(Target& target, float firmwareVersion);
