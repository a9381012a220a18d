#pragma once

#include <QString>

// What one run reads: the file, the device and how to reach it, the job's switches and the
// window's detail settings. The dispatch fills it once from the window's controls.
struct UploadJob {
    QString file;
    int modelId = -1;
    // The device's name in the adapter flashing messages.
    QString deviceWord;

    // ---- The device's FTP server ----
    QString address;
    int ftpPort = 21;
    QString user;
    QString password;
    bool passiveMode = false;

    // ---- Switches of the job ----
    bool eraseOnly = false;
    bool noEraseWait = false;
    bool consoleMode = false;
    // The protocol-map and logic builds: whether each is asked for, and its source file.
    bool upgradeMap = false;
    QString mapSource;
    bool upgradeLogic = false;
    QString logicSource;
    // Triggers the reset wait counts for; 0: the plan's own count (a nested restore run sets it).
    int resetWaitCount = 0;

    // ---- Limits of the FTP client ----
    // Idle timeouts: file uploads and after every transfer; downloads and trigger uploads.
    int ftpIdleTimeoutMs = 60000;
    int ftpShortIdleTimeoutMs = 2000;
    // An erase whose marker stays the same this long has failed (the device's erase stalled).
    int eraseStallTimeoutMs = 10 * 60 * 1000;
    // The connect, greeting and login of the client that reads "SysInfo.txt".
    int sysInfoConnectTimeoutMs = 30000;

    // ---- The run-file device ----
    int runFilePort = 10089;
    int runFileConnectTimeoutMs = 5000;
    // A device writing its flash answers the file's bytes late.
    int runFileReplyTimeoutMs = 30000;
    // The file's send fails once the device took no byte for this long.
    int runFileSendStallTimeoutMs = 30000;

    // ---- Details the results log shows ----
    bool showExtraDetails = false;
    bool showOptionDetails = false;
};
