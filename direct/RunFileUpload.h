#pragma once

class RunHost;
struct UploadJob;

// Uploads the job's run file to the run-file device over TCP and tells the device to start its
// bootloader. Takes the window busy for the run; every failure ends with the error caption.
void UploadRunFile(RunHost& host, const UploadJob& job);
