#pragma once

#include <QString>

// Queries of the model table by model id.
QString GetModelDisplayName(int id);
bool IsNetworkModel(int id, bool excludeDisplay);
bool IsAdapterModel(int id);
// The models whose configuration files on the device have the short names ("Config_Upload",
// "Config_Current") rather than the names with the "C6600_" prefix.
bool HasShortConfigNames(int id);
