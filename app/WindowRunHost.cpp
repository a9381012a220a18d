#include "app/FrmMain.h"

#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

#include <QApplication>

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
    QApplication::processEvents();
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

// The progress boxes and the bar come back on the window's colour, and the model's reminder takes
// the place of the last run's completion steps.
void TMainForm::RunStarting()
{
    ++RunDepth;
    for (QWidget* w : {static_cast<QWidget*>(ui->edRetryProgress), static_cast<QWidget*>(ui->edProgress),
                       static_cast<QWidget*>(ui->ProgressBar)}) {
        w->setEnabled(true);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        w->setPalette(palette);
    }
    HideCompletionSteps();
}

void TMainForm::RunEnded()
{
    --RunDepth;
}

void TMainForm::ShowHourglass(bool shown)
{
    if (shown)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool TMainForm::Busy() const
{
    return ui->btnCancel->isEnabled();
}
