#include "app/FrmMain.h"

#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

#include <QCoreApplication>

void TMainForm::SetProgressText(const QString& text)
{
    ui->edProgress->setText(text);
}

void TMainForm::SetRetryProgressText(const QString& text)
{
    ui->edRetryProgress->setText(text);
}

void TMainForm::SetBeginEnabled(bool enabled)
{
    ui->btnBegin->setEnabled(enabled);
}

bool TMainForm::RunCancelled() const
{
    return LastResult == ResultCancelled;
}

// A termination signal's cancel outlasts the run it met: the runs that follow (a nested restore
// run, the run of a job that had not started) start cancelled.
void TMainForm::ResetLastResult()
{
    LastResult = TerminationRequest ? ResultCancelled : 0;
}

void TMainForm::ProcessEvents()
{
    QCoreApplication::processEvents();
}

Sleeper& TMainForm::RunSleeper()
{
    return *Context.sleeper;
}

IniFile& TMainForm::Settings()
{
    return IniCtrlMain;
}

QString TMainForm::RunWorkFolder()
{
    if (WorkFolder.isEmpty())
        CreateWorkFolder();
    return WorkFolder;
}

void TMainForm::FileFieldChanged(const QString& path)
{
    ui->edFlashFile->setText(path);
}
