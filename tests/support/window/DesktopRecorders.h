#pragma once

#include "platform/prompts/UserPrompts.h"
#include "platform/sound/SoundPlayer.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Records every box and answers file and modal dialogs from a script, so no test ever blocks.
class RecordingPrompts : public UserPrompts {
public:
    void ErrorBox(QWidget* parent, const QString& text) override;
    std::optional<QString> OpenFile(QWidget* parent, const OpenFileRequest& request) override;
    int ExecDialog(QDialog& dialog) override;

    QStringList errorBoxes;
    std::vector<OpenFileRequest> fileRequests;
    // The answers of the next file dialogs, in order; none left means "cancelled".
    std::deque<std::optional<QString>> fileAnswers;
    // Acts on the next modal dialogs while they are shown and returns their result; none left
    // means the dialog is rejected at once.
    std::deque<std::function<int(QDialog&)>> dialogScripts;
    QStringList dialogsShown;  // object names
};

class RecordingSound : public SoundPlayer {
public:
    void PlaySound(const QString& alias) override { played.append(alias); }
    QStringList played;
};
