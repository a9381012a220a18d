#pragma once

#include <QString>

// Queries of the model table by model id.
QString GetModelDisplayName(int id);
bool IsNetworkModel(int id, bool excludeDisplay);
bool IsAdapterModel(int id);
