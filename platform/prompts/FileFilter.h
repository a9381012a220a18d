#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QFileDialog;

// One entry of a "Description|pattern;pattern|Description|pattern" filter.
struct FileFilterEntry {
    QString description;  // shown to the user as it is
    QStringList patterns; // wildcard patterns
};

QList<FileFilterEntry> ParseFileFilter(const QString& filter);

// Gives a (non-native) file dialog the filter's entries: the "Files of type" list shows each
// description as it is, and the list of files follows the chosen entry's patterns, whatever the
// letter case of the names (as on the systems the firmware files come from).
void ApplyFileFilter(QFileDialog& dialog, const QString& filter);
