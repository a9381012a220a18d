#pragma once

#include "run/UploadJob.h"
#include "support/DeviceSimulator.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Starts a simulated device on the scenario into `device`; a failure says why it did not start.
::testing::AssertionResult StartDevice(std::unique_ptr<DeviceSimulator>& device, const QJsonObject& scenario);

// Points the job at the simulated device: its address and FTP port, and the login of a
// SimulatorScenario with `password`.
void PointJobAtDevice(UploadJob& job, const DeviceSimulator& device, const QString& password);

// The scenario of a device whose login is "admin" with `password` and whose erase and restart take a
// short real time: an erase of 0.1 s in two steps, down 0.05 s after the reset for 0.1 s. Keys of
// `more` win.
QJsonObject RestartingDeviceScenario(const QString& password, QJsonObject more = {});
// Whether the scenario's device comes back after a reset.
bool DeviceReturnsAfterReset(const QJsonObject& scenario);

// However loaded the machine, a device that restarts is back before the first pass of a reset wait
// ends, as a real device is back within the wait's many seconds. For a sleeper's deviceRestartCheck:
// once the log (`logText`) newly ends with the reset wait's line, it waits for the device's next
// "up" event.
std::function<void()> AwaitRestartInResetWaits(const DeviceSimulator& device, std::function<QString()> logText);

// What a C6600 device stores, in order, when its configuration is restored after the install of
// firmware 2.152: the image and its seven triggers, the reset; then the nested run's converted
// configuration, its trigger and the reset.
inline const QStringList RestoreAfterInstallStores = {
    "/bin/BootImage.bin",         "/bin/ExecuteBootLoad.M4",  "/bin/ExecuteBootLoad.WEB",
    "/bin/ExecuteBootLoad.BLD",   "/bin/ExecuteBootLoad.ALE", "/bin/ExecuteBootLoad.AIC",
    "/bin/ExecuteBootLoad.ARF",   "/bin/ExecuteBootLoad.AAC", "/bin/SoftReset.exe",
    "/config/C6600_Config_Upload.crf", "/config/ExecuteBootLoad.CFG", "/bin/SoftReset.exe"};
