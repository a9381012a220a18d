#include "app/FrmMain.h"

#include "models/DeviceTypes.h"

void TMainForm::NamePreviousRunCopies()
{
    for (const QString& copy : ConfigurationCopiesOfEndedRuns(WorkFolderRoot(), ScratchFileNames))
        AddLog(QStringLiteral("Warning: A previous run ended early; a configuration copy is kept at: ") + copy);
}
