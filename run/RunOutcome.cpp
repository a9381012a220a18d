#include "run/RunOutcome.h"

#include <QStringList>

namespace {

const char* const captionTexts[] = {
    " Results Log ",
    " Upload Status - Processing: please wait ",
    " Upload Status - Done ",
    " Upload Status - Done / Verification - FAILED! ",
    " Upload Status - Verified ",
    " Verification - FAILED! ",
    " Upload Status - Cancelled ",
    " Upload Status - ERROR! ",
};

struct FlagText {
    int bit;
    const char* text;
};

const FlagText flagTexts[] = {
    {efVerification, "Verification Error"},
    {efFlashing, "Flashing Error"},
    {efTabulon, "Tabulon Error"},
    {efCLogicIDE, "CLogicIDE Error"},
    {efCommunication, "Communication Error"},
};

} // namespace

QString ErrorFlagsText(int flags)
{
    QStringList texts;
    for (const FlagText& flag : flagTexts) {
        if (flags & flag.bit)
            texts.append(QLatin1String(flag.text));
    }
    return texts.join(QStringLiteral(" and "));
}

QString ResultsCaptionText(int code)
{
    if (code < rcResultsLog || code > rcError)
        return {};
    return QLatin1String(captionTexts[code]);
}
