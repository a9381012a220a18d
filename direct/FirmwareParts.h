#pragma once

#include <QString>
#include <QStringList>

// A firmware image split into numbered Intel HEX files: "<stem>_<part>_<count>.HEX". The count
// digit is the fifth character from the end of the name, the part digit the seventh; part i's
// file is the chosen file with its part digit replaced by i.
struct FirmwareParts {
    QStringList paths;  // parts 1..count, in order
    QString error;      // why the chosen file names no usable set; empty when it does
};

// The parts of the set that `chosenFile` belongs to, each checked to exist.
FirmwareParts FindFirmwareParts(const QString& chosenFile);
