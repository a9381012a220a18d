#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the main window shows for each model: open-dialog settings, the instructions document,
// the device's word in the adapter messages, the reminder over the instructions and the line
// shown after a good run.

enum class ReminderKind {
    Adapter,  // attach the USB debug adapter
    Network,  // device reachable over the network
    RunFile,  // the run-file device's cable and the PC's address
};

struct ModelPresentation {
    QString defaultExtension;  // without the dot
    QString filter;            // "Description|pattern;pattern|..."
    QString instructionsFile;  // bare name in the "Documents" folder
    QByteArray deviceWord;
    ReminderKind reminder;
    QString completionLine;
};

// The row of a model id; nullptr outside the model table.
const ModelPresentation* FindModelPresentation(int id);

// The lines of a reminder, in order; the memo is sized to show exactly these.
QStringList ReminderLines(ReminderKind kind);

// The completion header followed by the model's completion line.
QStringList CompletionLines(const ModelPresentation& row);

// The open-dialog filter of a network model ("6600", "6700", "6800"): all kinds first, then
// flash image, protocol map, logic file, web image, configuration restore file and archive.
QString NetworkFilter(const QString& model);
