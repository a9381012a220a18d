#include "platform/prompts/UserPrompts.h"

#include "platform/prompts/FileFilter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

void DesktopUserPrompts::ErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmark"), text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> DesktopUserPrompts::OpenFile(QWidget* parent, const OpenFileRequest& request)
{
    QFileDialog dialog(parent, request.title, request.initialFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    ApplyFileFilter(dialog, request.filter);
    dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

int DesktopUserPrompts::ExecDialog(QDialog& dialog)
{
    return dialog.exec();
}
