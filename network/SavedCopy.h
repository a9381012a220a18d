#pragma once

#include "platform/files/FileWriter.h"

#include <QString>

// Saves a copy of the file `source` under the first free one of the names "<stem>.crf",
// "<stem>_2.crf", "<stem>_3.crf"..., never over another file. The copy gets its name only once it
// holds every byte of the source on the disk. The path it got, or empty with the reason in *error
// (and no file left behind).
QString SaveCopyUnderFreeName(const QString& source, const QString& stem, QString* error,
                              const FileWriter& writer = SystemFileWriter());
