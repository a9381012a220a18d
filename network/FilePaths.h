#pragma once

#include <QString>

// The folder part of a file name, up to and including its last "/"; empty without one.
inline QString FolderPart(const QString& file)
{
    return file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
}
