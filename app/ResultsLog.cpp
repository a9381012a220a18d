#include "app/FrmMain.h"

#include "network/DeviceIdentification.h"
#include "platform/console/ConsoleOutput.h"
#include "platform/sound/SoundPlayer.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace {

const QString accessDeniedReply = QStringLiteral("550 Access is denied");

void setBackground(QWidget* widget, QPalette::ColorRole colourRole)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, QApplication::palette().color(colourRole));
    widget->setPalette(palette);
}

} // namespace

// Every log line passes through PrintableLines: replies, listings and greetings of a device or
// server reach a technician's terminal here and must not drive it.
void TMainForm::AddLog(const QString& rawText)
{
    const QString text = PrintableLines(rawText);
    if (ConsoleMode) {
        if (KeepLogFile)
            LogFileLines.append(text);
        // A row of dots is a line of its own. An empty line right after it only ends the row: that
        // is what the steps that log one after their dots mean by it.
        QByteArray line = (text + QLatin1Char('\n')).toUtf8();
        if (ConsoleDotsOpen && !text.isEmpty())
            line.prepend('\n');
        ConsoleDotsOpen = false;
        WriteConsoleText(line);
    } else {
        appendResultsLine(text);
        if (LoggingClient.Enabled())
            LoggingClient.Send(text);
        redStatusChange();
        ui->redStatus->repaint();
    }
    QCoreApplication::processEvents();
}

void TMainForm::ClearResultsLog()
{
    ui->redStatus->clear();
    ResultsLogEmpty = true;
}

// Appends one line. The memo's document cannot tell an empty memo from one holding a single
// empty line, so the window keeps count of that itself.
void TMainForm::appendResultsLine(const QString& text)
{
    QTextCursor cursor(ui->redStatus->document());
    cursor.movePosition(QTextCursor::End);
    if (!ResultsLogEmpty)
        cursor.insertBlock();
    cursor.insertText(text);
    ResultsLogEmpty = false;
}

void TMainForm::WriteConsoleText(const QByteArray& text)
{
    Context.console->Write(text);
}

void TMainForm::ReportError(const QString& text, const QString& detail)
{
    SetResultsCaption(rcError);
    AddLog(QStringLiteral("*** ERROR: ") + text);
    AddErrorFlag(efCommunication);
    if (detail == accessDeniedReply) {
        AddLog(QStringLiteral("*** ERROR: Insufficient Access Level"));
        AddLog(QStringLiteral("           - Login as a different user or remove configuration lock"));
    }
    if (ShowExtraDetails)
        AddLog(QStringLiteral("*** ERROR: ") + detail);
    PlayResultSound(false);
    QCoreApplication::processEvents();
}

void TMainForm::AddErrorFlag(int bits)
{
    ErrorFlags |= bits;
}

QString TMainForm::ErrorFlagsText(int flags)
{
    return ::ErrorFlagsText(flags);
}

void TMainForm::SetResultsCaption(int code)
{
    if (code < rcResultsLog || code > rcError)
        return;
    ui->gbxResults->setTitle(ResultsCaptionText(code));
}

void TMainForm::PlayResultSound(bool ok)
{
    Context.sound->PlaySound(ok ? QStringLiteral("SystemExclamation") : QStringLiteral("SystemHand"));
}

void TMainForm::SetBusy(bool busy)
{
    const bool idle = !busy;
    ui->btnVerify->setEnabled(idle);
    ui->btnBegin->setEnabled(idle);
    ui->pnlMainTop->setEnabled(idle);
    ui->cbCorvaneType->setEnabled(idle);
    ui->edFlashFile->setEnabled(idle);
    ui->cbCOMPort->setEnabled(idle);
    ui->edtIPAddress->setEnabled(true);
    setBackground(ui->edtIPAddress, busy ? QPalette::Button : QPalette::Base);
    QPalette ipText = ui->edtIPAddress->palette();
    ipText.setColor(QPalette::Text, QApplication::palette().color(busy ? QPalette::PlaceholderText : QPalette::Text));
    ui->edtIPAddress->setPalette(ipText);
    ui->pnlPrimarySettings->setEnabled(idle);
    ui->pnlSecurity->setEnabled(idle);
    for (QWidget* edit : {static_cast<QWidget*>(ui->edtPassword), static_cast<QWidget*>(ui->edtUserName)})
        setBackground(edit, busy ? QPalette::Window : QPalette::Base);
    if (busy) {
        ui->btnBegin->setText(QStringLiteral("WAIT"));
        SetResultsCaption(rcProcessing);
    } else {
        ui->btnBegin->setText(QStringLiteral("&Begin"));
    }
    ui->dxbrbtnAdvancedCommunicationSettings1->setEnabled(idle);
    ui->dxbrbtnAvailableModels->setEnabled(idle);
    ui->btnCancel->setEnabled(busy);
}

void TMainForm::ShowHint(const QString& hint)
{
    ui->StatusLine->showMessage(hint);
}

void TMainForm::redStatusChange()
{
    QScrollBar* bar = ui->redStatus->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TMainForm::ProgressBarChange(int percent)
{
    if (!ConsoleMode || percent == 0)
        return;
    ConsoleDotsOpen = percent != 100;
    WriteConsoleText(percent == 100 ? QByteArrayLiteral("\n") : QByteArrayLiteral("."));
}

void TMainForm::SetProgress(int percent)
{
    ui->ProgressBar->setValue(std::clamp(percent, 0, 100));
}

int TMainForm::Progress() const
{
    return ui->ProgressBar->value();
}

void TMainForm::ShowErrorBox(const QString& text)
{
    if (ConsoleMode) {
        // Nobody can answer a box on a headless run: the text goes to the console and the job goes on.
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        AddLog(QStringLiteral("Error: ") + line);
        return;
    }
    Context.prompts->ErrorBox(this, text);
}
