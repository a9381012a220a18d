#pragma once

#include <QString>

// An address a network device can have: four numbers from 0 to 255 separated by dots, not 0.0.0.0.
bool IsDeviceAddress(const QString& text);
