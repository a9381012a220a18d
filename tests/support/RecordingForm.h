#pragma once

#include "app/FrmMain.h"

#include <QObject>
#include <QStringList>

#include <functional>

// A main window whose family workflows only record that they ran, and do what a test asks.
class RecordingForm : public TMainForm {
public:
    using TMainForm::TMainForm;

    void UploadViaFtp(QObject* sender) override { run("network", sender); }
    void FlashViaAdapter() override { run("adapter", nullptr); }
    void UploadRunFile() override { run("run-file", nullptr); }

    QStringList ran;
    QObject* lastSender = nullptr;
    std::function<void()> body;

private:
    void run(const QString& name, QObject* sender)
    {
        ran.append(name);
        lastSender = sender;
        if (body)
            body();
    }
};
