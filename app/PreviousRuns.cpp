#include "app/FrmMain.h"

void TMainForm::NamePreviousRunCopies()
{
    for (const QString& copy : ConfigurationCopiesOfEndedRuns(WorkFolderRoot()))
        AddLog(QStringLiteral("Warning: A previous run ended early; a configuration copy is kept at: ") + copy);
}
