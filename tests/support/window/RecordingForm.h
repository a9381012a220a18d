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

    void UploadViaFtp(const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome) override
    {
        jobs.push_back(job);
        lastChained = &chained;
        run("network");
        outcome.ok = true;
    }
    void FlashViaAdapter(const UploadJob& job) override
    {
        jobs.push_back(job);
        run("adapter");
    }
    void UploadRunFile(const UploadJob&) override { run("run-file"); }

    QStringList ran;
    std::vector<UploadJob> jobs;  // of the network and adapter runs
    const ChainedRuns* lastChained = nullptr;  // of the network run under way
    std::function<void()> body;

private:
    void run(const QString& name)
    {
        ran.append(name);
        if (body)
            body();
    }
};
