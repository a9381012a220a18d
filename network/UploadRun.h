#pragma once

#include "network/Pd_ftp_progress.h"
#include "network/UploadPlan.h"
#include "network/UploadRunState.h"
#include "run/UploadJob.h"
#include "platform/files/FileWriter.h"
#include "platform/ftp/FtpClient.h"
#include "platform/registers/ConfigRegisters.h"

#include <QObject>
#include <QString>

#include <functional>

class RunHost;

// What an upload run asks of the one that started it: the nested run that restores the converted
// configuration after the install ("&Begin" on the restore copy; true when its upload succeeded), and
// the verification after the reset (true when the device answered, with the firmware version given
// when one is).
struct ChainedRuns {
    std::function<bool(const UploadJob& job)> restore;
    std::function<bool(const UploadJob& job, const QString& expectedFirmware)> verify;
};

// What an upload run tells the one that started it.
struct UploadOutcome {
    // The transfer part succeeded and the device took the configuration trigger it was sent.
    bool ok = false;
    // The configuration restore file made from the job's archive, which the job then named.
    QString convertedFile;
};

// One network upload run: preparation (identification, checks, connect, companion erase,
// configuration carry-over), transfer (erase, image, companions, configuration, triggers, reset)
// and completion (reset wait, verification, configuration restore, end signals), with a clean-up
// that runs on every way out.
class UploadRun {
public:
    // The configuration copies the run saves are written through `fileWriter`.
    UploadRun(RunHost& host, UploadJob job, ChainedRuns chained, const FileWriter& fileWriter = SystemFileWriter());
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;

    // True when the run's transfer part succeeded and the device took the configuration trigger it
    // was sent (the nested restore run reports it to the outer run).
    bool Run();
    // The configuration restore file converted from the job's archive; empty when there was none.
    QString ConvertedFile() const { return convertedFile; }

private:
    // ---- Preparation (network/UploadPreparation.cpp) ----
    void setUp();
    // Converts the job's archive into a configuration restore file beside it, which the job then
    // names and the run reports as its converted file.
    bool convertArchiveToConfiguration();
    void choosePlan();
    void identifyAndCheck();
    void checkFirmware();
    void checkSelectedModelAcceptsDevice();
    void connect();
    void nameRemoteFiles();
    void eraseCompanions();
    bool eraseCompanion(const QString& base, const QString& eraseLine, const QString& failureText);
    bool eraseRemoteFile(const QString& base, const QString& remoteFile, const QString& eraseLine,
                         const QString& failureText);
    void preserveDeviceConfiguration();
    bool upgradeDeviceConfiguration();
    void keepUnconvertibleOriginal(const QString& versionText, float currentVersion, const QString& newText);
    void convertChosenConfiguration();
    bool convertChosenForDevice(const QString& chosenFile, float fileVersion);
    int flagsVersion(const QString& versionText) const;
    void logUnsupportedVersion(const QString& versionText);
    bool convertConfiguration(const QString& input, const QString& output, const QString& versionText,
                              int errorBufferSize);

    // ---- Transfer (network/UploadTransfer.cpp) ----
    void transfer();
    QString description() const;
    bool eraseMainImage();
    void uploadMainImage();
    bool uploadCompanion(const QString& what, const QString& base, const QString& validLine,
                         const QString& warningLine);
    void uploadConfigurationWithFirmware();
    void sendTriggers();
    void confirmOptionsAndReset();
    void disconnect();

    // ---- Completion (network/UploadCompletion.cpp) ----
    void complete();
    void waitForResetAndVerify();
    void waitSeconds(int seconds);
    bool restoreConfiguration();
    void saveIfUndelivered();
    // Saves a configuration beside the firmware file under `baseName` and the firmware's version
    // code, never over another file, and tells the user where it is.
    void saveBesideFirmware(const QString& source, const QString& baseName);
    // The device's configuration was not carried over: the run ends as a failed verification.
    void failVerification();
    void cleanUp();

    // ---- Shared ----
    QString workFile(const QString& name) const;
    QString configUploadCopy() const { return workFile(configuration.ConfigUploadName + QStringLiteral(".crf")); }
    QString configCurrentCopy() const { return workFile(configuration.ConfigCurrentName + QStringLiteral(".crf")); }
    // A copy of the converted configuration that the nested restore run leaves alone.
    QString keptConfigCopy() const { return workFile(configuration.ConfigUploadName + QStringLiteral("_Kept.crf")); }
    // A configuration of the device that may not be on it after this run (the converted one did not
    // reach it, or the original could not be converted), in a run that may have installed firmware.
    bool configurationUndelivered() const;
    // The local copy that holds that configuration.
    QString undeliveredCopy() const;
    bool listed(const QString& entry);
    bool cancelled() const;
    // RunOk, made false by "&Cancel": after it nothing more is deleted, uploaded or triggered.
    bool goingOn();
    QString lastError() const { return client.LastErrorText(); }

    RunHost& host;
    UploadJob job;
    ChainedRuns chained;
    QString convertedFile;
    const FileWriter& fileWriter;
    FtpClient client;
    MyFtpProgress progress;
    ConfigRegisters registers;

    C6000_Boot_Image plan;
    int triggerStep = 100;  // the progress step of one trigger
    // The run goes on; false after a failure or "&Cancel".
    bool RunOk = false;
    UploadDevice device;
    UploadImage image;
    UploadCompanions companions;
    UploadConfiguration configuration;
    CarriedConfiguration carried;
    UploadResetWait resetWait;
};

// One network upload for the host. `outcome` holds what the run tells its caller, also when it
// ends by an exception.
void UploadViaFtp(RunHost& host, const UploadJob& job, const ChainedRuns& chained, UploadOutcome& outcome);
