/*
 * Finds every file of a numbered firmware set from one chosen file. The count digit is read and
 * the part digit checked at fixed places from the end. Each part's path is built by replacing the
 * part digit, and every file must exist. The result holds either all paths or an error and no
 * paths.
 */
#include "direct/FirmwareParts.h"

#include <QFileInfo>

namespace {

constexpr int CountFromEnd = 5;
constexpr int PartFromEnd = 7;

bool isDigit(QChar c, char lowest)
{
    return c >= QLatin1Char(lowest) && c <= QLatin1Char('9');
}

}  // namespace

FirmwareParts FindFirmwareParts(const QString& chosenFile)
{
    FirmwareParts parts;
    const QString name = QFileInfo(chosenFile).fileName();
    const int length = static_cast<int>(chosenFile.size());
    // Example: in "FW_2_3.HEX" the fifth character from the end is '3' (count, 1 to 9) and the
    // seventh is '2' (part, 0 to 9).
    const bool named = name.size() >= PartFromEnd && isDigit(chosenFile.at(length - CountFromEnd), '1')
        && isDigit(chosenFile.at(length - PartFromEnd), '0');
    if (!named) {
        parts.error = name + QStringLiteral(" does not name a part of a numbered firmware set");
        return parts;
    }
    const int count = chosenFile.at(length - CountFromEnd).unicode() - '0';
    for (int i = 1; i <= count; ++i) {
        QString path = chosenFile;
        // For a count of 3, the part digit becomes '1', '2' and '3' in turn.
        path[length - PartFromEnd] = QChar(u'0' + i);
        if (!QFileInfo(path).isFile()) {
            parts.error = QStringLiteral("Firmware part file not found: ") + path;
            parts.paths.clear();
            return parts;
        }
        parts.paths.append(path);
    }
    return parts;
}
