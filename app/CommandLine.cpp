#include "FrmMain.h"

bool TMainForm::RunCommandLine()
{
    return false;
}

QString TMainForm::StripModelPrefix(const QString& text)
{
    return text.startsWith(QLatin1Char('C')) ? text.mid(1) : text;
}
