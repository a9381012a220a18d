#include "support/RecordingHost.h"

#include "network/Verification.h"

#include <algorithm>

RecordingHost::RecordingHost()
    : settings(installFolder.filePath(QStringLiteral("Quillmark.ini"))), installation(installFolder.path())
{
}

void RecordingHost::AddLog(const QString& text)
{
    log.append(text);
    if (onLog)
        onLog();
}

void RecordingHost::ReportError(const QString& text, const QString& detail)
{
    errors.emplace_back(text, detail);
}

void RecordingHost::SetProgress(int percent)
{
    progressValues.push_back(percent);
    const int value = std::clamp(percent, 0, 100);
    if (value == progress)
        return;
    progress = value;
    progressChanges.append(value);
    if (onProgressChanged)
        onProgressChanged(value);
}

void RecordingHost::ProcessEvents()
{
    ++eventPumps;
    if (onProcessEvents)
        onProcessEvents();
}

ChainedRuns RecordingHost::Chained()
{
    return {[this](const UploadJob& job) {
                nestedJobs.push_back(job);
                return nestedJobResult;
            },
            [this](const UploadJob& job, const QString& expectedFirmware) {
                verifiedVersions.append(expectedFirmware);
                return ShowDeviceInformation(job, {false, expectedFirmware}, *this);
            }};
}
