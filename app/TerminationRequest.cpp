#include "app/FrmMain.h"

#include "ui_FrmMain.h"

#include <QMetaObject>

void TMainForm::TerminationRequested()
{
    TerminationRequest = true;
    // A job has no "&Cancel" to press: whatever it is doing (a run, a verification, a tool build)
    // is cancelled as the button would cancel a run.
    if (ConsoleMode || RunInProgress() || ui->btnCancel->isEnabled())
        btnCancelClick();
    if (!ConsoleMode)
        closeIfTerminationRequested();
}

// Queued, so that the window closes from the event loop, after the handler that noticed the
// request has returned. A window that is not shown yet is closed by the start-up instead.
void TMainForm::closeIfTerminationRequested()
{
    if (!TerminationRequest || RunInProgress() || !isVisible())
        return;
    QMetaObject::invokeMethod(
        this, [this] {
            if (!RunInProgress())
                close();
        },
        Qt::QueuedConnection);
}
