/*
 * Splits a pipe-separated filter into description and pattern entries and installs them on a
 * non-native QFileDialog. The descriptions fill the type list, and the dialog's file model gets
 * the chosen entry's patterns.
 */
#include "platform/prompts/FileFilter.h"

#include <QFileDialog>
#include <QFileSystemModel>

QList<FileFilterEntry> ParseFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FileFilterEntry> entries;
    // Parts are taken in pairs, and an odd last part with no patterns is dropped:
    // "Text|*.txt;*.TXT|Rest" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry{parts[i], {}};
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            entry.patterns.append(pattern.trimmed());
        entries.append(entry);
    }
    return entries;
}

void ApplyFileFilter(QFileDialog& dialog, const QString& filter)
{
    const QList<FileFilterEntry> entries = ParseFileFilter(filter);
    QStringList descriptions;
    for (const FileFilterEntry& entry : entries)
        descriptions.append(entry.description);

    // The dialog would read patterns out of the descriptions' parentheses; its file model is
    // given the entry's own patterns instead, matched without regard to case.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(descriptions);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!files)
        return;
    // Entries are captured by value and matched by their description text, so when two
    // descriptions are equal, the first entry's patterns win.
    auto usePatterns = [files, entries](const QString& description) {
        for (const FileFilterEntry& entry : entries) {
            if (entry.description == description) {
                files->setNameFilters(entry.patterns);
                return;
            }
        }
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, files, usePatterns);
    // The entry selected at the start is applied here, because filterSelected fires only when the
    // user later picks a filter.
    usePatterns(dialog.selectedNameFilter());
}
