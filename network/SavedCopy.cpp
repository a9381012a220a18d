#include "network/SavedCopy.h"

#include "platform/files/DurableFile.h"

namespace {

QString numberedName(const QString& stem, int number)
{
    return stem + (number == 1 ? QString() : QLatin1Char('_') + QString::number(number)) + QStringLiteral(".crf");
}

} // namespace

QString SaveCopyUnderFreeName(const QString& source, const QString& stem, QString* error, const FileWriter& writer)
{
    DurableFile copy(numberedName(stem, 1), writer);
    QString readError;
    if (!copy.Open() || !WriteFileInto(copy, source, &readError)) {
        *error = readError.isEmpty() ? copy.ErrorString() : readError;
        return {};
    }
    for (int number = 1;; ++number) {
        const QString path = numberedName(stem, number);
        if (copy.CommitNew(path))
            return path;
        if (!copy.NameTaken()) {
            *error = copy.ErrorString();
            return {};
        }
    }
}
