#include "support/window/DesktopRecorders.h"

#include <QCoreApplication>
#include <QDialog>

void RecordingPrompts::ErrorBox(QWidget*, const QString& text)
{
    errorBoxes.append(text);
}

std::optional<QString> RecordingPrompts::OpenFile(QWidget*, const OpenFileRequest& request)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    const std::optional<QString> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    if (!answer)
        return std::nullopt;
    return *answer;
}

int RecordingPrompts::ExecDialog(QDialog& dialog)
{
    dialogsShown.append(dialog.objectName());
    dialog.show();
    QCoreApplication::processEvents();
    int result = QDialog::Rejected;
    if (!dialogScripts.empty()) {
        auto script = std::move(dialogScripts.front());
        dialogScripts.pop_front();
        result = script(dialog);
    }
    dialog.hide();
    dialog.setResult(result);
    return result;
}
