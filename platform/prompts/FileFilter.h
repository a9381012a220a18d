#pragma once

#include <QString>
#include <QStringList>

// Turns a "Description|pattern;pattern|Description|pattern" filter into Qt name filters
// ("Description (pattern pattern)"). Patterns match file names regardless of letter case,
// as they do on the systems the firmware files come from: each letter becomes a bracket
// of both cases ("*.BIN" -> "*.[bB][iI][nN]").
QStringList QtNameFilters(const QString& filter);

