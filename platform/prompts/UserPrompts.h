#pragma once

#include <QString>

#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

// What an open-file dialog is asked for. The filter uses the "Description|pattern;pattern|..." form.
struct OpenFileRequest {
    QString title;
    QString initialFolder;
    QString fileName;
    QString filter;
    QString defaultExtension;
};

// Everything that waits for the user: message boxes, file dialogs, modal dialogs.
// Tests install their own implementation that records and answers, since a modal box never
// returns under the offscreen platform.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // An error box with one OK button.
    virtual void ErrorBox(QWidget* parent, const QString& text) = 0;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<QString> OpenFile(QWidget* parent, const OpenFileRequest& request) = 0;
    // Shows a dialog modally; returns QDialog::Accepted or QDialog::Rejected.
    virtual int ExecDialog(QDialog& dialog) = 0;
};

// Sets up an open-file dialog (made with the request's title and folder) as DesktopUserPrompts
// shows it: the request's filter, default extension and file, and columns that show their contents
// whole (the dialog widens for them as each folder loads, as far as its screen allows).
void PrepareOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);

// The prompts of a desktop session: QMessageBox, QFileDialog, QDialog::exec.
class DesktopUserPrompts : public UserPrompts {
public:
    void ErrorBox(QWidget* parent, const QString& text) override;
    std::optional<QString> OpenFile(QWidget* parent, const OpenFileRequest& request) override;
    int ExecDialog(QDialog& dialog) override;
};
