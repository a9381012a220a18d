#pragma once

#include "platform/ftp/FtpDialogue.h"
#include "platform/ftp/FtpRemotePath.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

class FtpProgress;

// An FTP client session (RFC 959, no TLS) over one libcurl easy handle: connect and log in, then
// any number of folder changes, listings, deletions and transfers on the same control connection.
//
// The client keeps the current remote folder itself: every operation names the folder to libcurl,
// so a control connection that libcurl dropped after an error is re-established on the next
// operation, logged in and back in the same folder. Credentials go to libcurl as options, never
// into a URL, and the password never reaches the session log or an error text.
//
// Remote names are checked before any command is built (see IsValidRemoteFileName); the host must
// be a dotted IPv4 address. With the environment variable QUILLMARK_LOOPBACK_ONLY set, the client
// connects to 127.0.0.1 only (control and data connections alike).
//
// Blocking; one thread at a time. The attached FtpProgress is called from inside PutFile and GetFile,
// about every FtpProgress::HeartbeatIntervalMs or more often (its Heartbeat when there is nothing
// to report), also while the server checks an uploaded file before its final reply.
class FtpClient {
public:
    // Reasons of a failed Connect (ConnectFailReason); 0 after a successful one.
    enum ConnectFail {
        cfNone = 0,
        cfEmptyHostname = 1,
        cfDnsLookupFailed = 2,  // also: the host is not a dotted IPv4 address
        cfDnsTimeout = 3,
        cfAborted = 4,
        cfInternalFailure = 5,
        cfConnectTimedOut = 6,
        cfConnectRejected = 7,  // also: refused by the loopback-only guard
        cfNoGreeting = 200,
        cfAuthFailed = 201,
        cfAsyncInProgress = 300,
        cfLoginFailure = 301,
    };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // ---- Settings, used from the next operation on ----
    void SetHostname(const QString& host) { hostname = host; }
    QString Hostname() const { return hostname; }
    void SetPort(int value) { port = value; }
    int Port() const { return port; }
    void SetUsername(const QString& user) { username = user; }
    void SetPassword(const QString& secret) { password = secret; }
    // Passive mode (the client opens the data connection) or active mode (PORT; the default).
    void SetPassive(bool on) { passive = on; }
    bool Passive() const { return passive; }
    // Passive mode: connect the data connection to the control connection's host, ignoring the
    // address in the server's PASV reply (default true).
    void SetPassiveUseHostAddr(bool on) { passiveUseHostAddr = on; }
    bool PassiveUseHostAddr() const { return passiveUseHostAddr; }
    // Passive mode: try EPSV before PASV (default false).
    void SetUseEpsv(bool on) { useEpsv = on; }
    bool UseEpsv() const { return useEpsv; }
    // Records the control-connection dialogue into SessionLog() (default off).
    void SetKeepSessionLog(bool on) { dialogue.SetRecording(on); }
    bool KeepSessionLog() const { return dialogue.Recording(); }
    // How long a reply or transfer may stall before the operation fails, whole seconds (rounded
    // up, at least 1 s); default 60000.
    void SetIdleTimeoutMs(int milliseconds) { idleTimeoutMs = milliseconds; }
    int IdleTimeoutMs() const { return idleTimeoutMs; }
    // Limit of TCP connect, greeting and login; default 30000.
    void SetConnectTimeoutMs(int milliseconds) { connectTimeoutMs = milliseconds; }
    int ConnectTimeoutMs() const { return connectTimeoutMs; }
    // Callbacks of PutFile and GetFile; nullptr detaches. Not owned.
    void SetProgress(FtpProgress* callbacks) { progress = callbacks; }
    FtpProgress* Progress() const { return progress; }

    // ---- Session ----
    // Connects and logs in; an open session is closed first. The current folder becomes the
    // login folder.
    bool Connect();
    int ConnectFailReason() const { return connectFailReason; }
    // True while the control connection is up.
    bool IsConnected() const;
    // Sends QUIT (when the connection is still up) and closes the session.
    bool Disconnect();
    // Connects when needed and returns a text report on the server: greeting, system type,
    // features and which data-connection modes work.
    QString DetermineSettings();

    // ---- Operations of an open session ----
    // "bin", "config", "../", "/bin"...: true when the folder exists and is now the current one.
    bool ChangeRemoteDir(const QString& path);
    // The current folder: "" for the login folder, else as ChangeRemoteDir resolved it.
    QString CurrentRemoteDir() const { return folder.Text(); }
    // The server's raw listing of the current folder (a plain LIST); empty when it failed.
    QString GetTextDirListing();
    // Deletes a file of the current folder (DELE with its absolute path).
    bool DeleteRemoteFile(const QString& remoteName);
    // Uploads a local file into the current folder, streamed; true when the server confirmed it.
    bool PutFile(const QString& localPath, const QString& remoteName);
    // Uploads `text`, encoded with `charset` ("ansi" is the system's 8-bit encoding), as a file.
    bool PutFileFromTextData(const QString& remoteName, const QString& text, const QString& charset);
    // Downloads a file of the current folder to a local path, streamed; a partial file is removed.
    bool GetFile(const QString& remoteName, const QString& localPath);

    // The last failure: the server's reply line when a reply caused it ("550 Access is denied"),
    // else libcurl's or the client's own description. Empty after a success.
    QString LastErrorText() const { return lastError; }
    // True when LastErrorText is the server's negative reply, false when no reply caused the
    // failure (a timeout, a lost connection, a refusal of the client's own).
    bool LastFailureWasReply() const { return lastErrorIsReply; }
    // The recorded dialogue, one line per command or reply, with "PASS ****".
    QString SessionLog() const { return dialogue.SessionLog(); }

private:
    struct Request;
    struct TransferState;

    bool checkRemoteName(const QString& remoteName);
    bool requireSession();
    bool fail(const QString& text);
    // Runs one libcurl request on the session's handle; returns the CURLcode.
    int perform(const Request& request, TransferState* state = nullptr);
    // Drives the request through the session's multi handle until it ends; returns the CURLcode.
    int drive();
    // Takes the handle of the last request off the multi handle, so that it can be set up anew.
    void detachHandle();
    void closeHandles();
    // How long the multi handle may wait for its sockets: until the next heartbeat is due.
    int pollTimeoutMs() const;
    // Calls the progress's Heartbeat; heartbeatWhenDue only when a whole interval passed without a
    // progress report.
    bool heartbeat();
    void heartbeatWhenDue();
    // Once all data has moved: waits for the final reply in heartbeat slices, so that libcurl,
    // which waits for it without a turn for anyone, finds it there. True aborts the transfer.
    bool awaitFinalReply();
    void applyOptions(const Request& request);
    // Sets LastErrorText from a CURLcode; true for CURLE_OK.
    bool finish(int code);
    QByteArray folderUrl(const RemoteFolder& remoteFolder) const;
    bool upload(const QString& remoteName, const std::function<qint64(char*, qint64)>& source, qint64 size,
                bool reportFileEvents);
    QString serverReplies(const QByteArray& command);
    QString probeDataConnection(bool passiveMode, bool epsv);

    friend struct FtpCurlCallbacks;

    void* handle = nullptr;  // CURL*
    // CURLM*: runs the session's requests, one at a time, and holds its connections. The handle
    // stays on it between requests: libcurl finds the connection of the last one only so.
    void* multi = nullptr;
    bool handleOnMulti = false;
    QString hostname;
    int port = 21;
    QString username;
    QString password;
    bool passive = false;
    bool passiveUseHostAddr = true;
    bool useEpsv = false;
    int idleTimeoutMs = 60000;
    int connectTimeoutMs = 30000;
    FtpProgress* progress = nullptr;

    bool sessionOpen = false;
    int connectFailReason = cfNone;
    QString lastError;
    bool lastErrorIsReply = false;
    QString loginFolder;
    QByteArray greeting;
    bool guardRefused = false;
    RemoteFolder folder;
    FtpDialogue dialogue;
    TransferState* transfer = nullptr;  // the state of the operation running now, if any
    std::array<char, 256> errorBuffer{};
};
