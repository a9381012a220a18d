#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// How the program's arguments read as switches. The start-up reads them before any window
// exists, to know whether a job will run; the command-line driver reads them to run it.
struct CommandLineSwitch {
    QChar letter;
    QString value;
};

// Characters 1 and 3 are not examined: "-m:6600" is the letter m with the value 6600.
CommandLineSwitch SplitSwitch(const QString& argument);

// Whether the arguments start the command-line driver (the first one is not empty).
bool StartsCommandLine(const QStringList& arguments);

// Whether the driver runs a job and ends the process instead of opening the window: a file
// switch (e, v or f) is among the arguments.
bool HoldsJob(const QStringList& arguments);
