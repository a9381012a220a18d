#pragma once

#include "app/FrmMain.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

// A main window whose family workflows only record that they ran, and do what a test asks.
class RecordingForm : public TMainForm {
public:
    using TMainForm::TMainForm;

    void UploadViaFtp(QObject* sender, const UploadJob& job) override
    {
        jobs.push_back(job);
        run("network", sender);
    }
    void FlashViaAdapter(const UploadJob& job) override
    {
        jobs.push_back(job);
        run("adapter", nullptr);
    }
    void UploadRunFile(const UploadJob&) override { run("run-file", nullptr); }

    QStringList ran;
    std::vector<UploadJob> jobs;  // of the network and adapter runs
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
