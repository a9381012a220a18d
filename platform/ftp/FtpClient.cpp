#include "platform/ftp/FtpClient.h"

#include "platform/files/DurableFile.h"
#include "platform/ftp/FtpProgress.h"
#include "platform/ftp/SocketWait.h"

#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString loopbackAddress = QStringLiteral("127.0.0.1");
constexpr auto rateReportInterval = std::chrono::milliseconds(250);
constexpr auto heartbeatInterval = std::chrono::milliseconds(FtpProgress::HeartbeatIntervalMs);
// libcurl's upload buffer: larger than its default of 64 KiB, uploads to a fast receiver go about
// 5 % faster; the client's peak memory does not change measurably.
constexpr long uploadBufferBytes = 512 * 1024;
// The system's send buffer of a transfer's connections (the system doubles it for its bookkeeping):
// without a limit it grows to megabytes, all of which a cancelled upload would still deliver.
constexpr int sendBufferBytes = 256 * 1024;
constexpr int quietPollMs = 1000;  // a request without callbacks: as long as libcurl's own loop waits
// libcurl's words for a final reply that did not come in time; the client's own wait ends alike.
constexpr char responseTimeoutText[] = "FTP response timeout";

CURL* curlOf(void* handle)
{
    return static_cast<CURL*>(handle);
}

CURLM* multiOf(void* handle)
{
    return static_cast<CURLM*>(handle);
}

void initialiseLibcurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool loopbackOnly()
{
    return qEnvironmentVariableIsSet("QUILLMARK_LOOPBACK_ONLY");
}

long wholeSeconds(int milliseconds)
{
    return std::max(1L, (static_cast<long>(milliseconds) + 999) / 1000);
}

bool hasLineBreakOrNul(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// libcurl 7.88 writes this into the error buffer on every accepted active-mode data connection,
// although nothing failed; the error that follows then cannot replace it.
bool spuriousError(const char* text)
{
    return std::strncmp(text, "sa_addr inet_ntop() failed", 26) == 0;
}

int connectFailReasonOf(CURLcode code, bool tcpConnected, bool greeted)
{
    switch (code) {
    case CURLE_OK:
        return FtpClient::cfNone;
    case CURLE_COULDNT_RESOLVE_HOST:
        return FtpClient::cfDnsLookupFailed;
    case CURLE_ABORTED_BY_CALLBACK:
        return FtpClient::cfAborted;
    case CURLE_COULDNT_CONNECT:
        return FtpClient::cfConnectRejected;
    case CURLE_LOGIN_DENIED:
        return FtpClient::cfLoginFailure;
    default:
        if (!tcpConnected)
            return code == CURLE_OPERATION_TIMEDOUT ? FtpClient::cfConnectTimedOut : FtpClient::cfInternalFailure;
        return greeted ? FtpClient::cfLoginFailure : FtpClient::cfNoGreeting;
    }
}

} // namespace

struct FtpClient::Request {
    QByteArray url;
    bool noBody = false;
    bool upload = false;
    qint64 uploadSize = 0;
    QByteArrayList quote;
    std::optional<bool> passive;  // overrides for one request
    std::optional<bool> epsv;
};

namespace {

// The connections of one request, as far as the client's wait for the final reply needs them.
struct RequestSockets {
    curl_socket_t controlBefore = CURL_SOCKET_BAD;  // the session's control connection before the request
    std::vector<curl_socket_t> made;                // the connections libcurl made during the request
    std::optional<SocketPorts> controlPorts;        // told by libcurl once the control connection is up
    curl_socket_t data = CURL_SOCKET_BAD;           // an upload's data connection, once data is asked for
    std::optional<SocketPorts> dataPorts;
    quint64 repliesShown = 0;  // bytes of the reply lines libcurl showed in its debug stream
    // When the control connection came up: what libcurl had read from it, and had shown.
    std::optional<quint64> readAtStart;
    quint64 shownAtStart = 0;

    void RequestStarts(const SocketPorts& ports)
    {
        controlPorts = ports;
        readAtStart = BytesReadFrom(Control());
        shownAtStart = repliesShown;
    }

    // True when libcurl has shown every byte it read from the control connection. Otherwise it
    // holds a reply read along with an earlier one, which no wait on the socket would see.
    bool RepliesInStep(curl_socket_t control) const
    {
        const std::optional<quint64> read = BytesReadFrom(control);
        return readAtStart && read && *read - *readAtStart <= repliesShown - shownAtStart;
    }

    curl_socket_t Control() const
    {
        if (!controlPorts)
            return CURL_SOCKET_BAD;
        for (auto socket = made.rbegin(); socket != made.rend(); ++socket) {
            if (PortsOf(*socket) == controlPorts)
                return *socket;
        }
        return PortsOf(controlBefore) == controlPorts ? controlBefore : CURL_SOCKET_BAD;
    }

    // The data connection as it was seen first; nothing when its number now names another socket.
    curl_socket_t Data() const
    {
        return dataPorts && PortsOf(data) == dataPorts ? data : CURL_SOCKET_BAD;
    }
};

} // namespace

// What the callbacks of one running operation work on.
struct FtpClient::TransferState {
    std::function<qint64(char*, qint64)> source;  // upload: fills a buffer, -1 on a read error
    qint64 sourceSize = 0;
    qint64 sent = 0;
    bool sourceEndReported = false;
    std::function<bool(const char*, qint64)> sink;  // download or listing
    bool uploading = false;
    bool reportProgress = false;
    int lastPercent = -1;
    Clock::time_point lastRateReport{};
    bool refusedByGuard = false;

    Clock::time_point lastReport{};  // of a percent, a rate or a heartbeat
    bool abortRequested = false;     // a heartbeat answered abort; the next transfer-info call aborts
    bool dataAsked = false;          // upload: libcurl has asked for data
    RequestSockets sockets;
    bool finalReplyAwaited = false;
    bool finalReplyTimedOut = false;
    bool timeoutTextFirst = false;  // no error text was written before the wait timed out

    // True once every byte has moved and only the final reply is to come.
    bool AllDataMoved(qint64 total, qint64 now) const
    {
        return uploading ? dataAsked && now >= sourceSize : total > 0 && now >= total;
    }

    // Of the bytes handed to the data connection, those the peer has acknowledged: the local
    // socket may hold megabytes that a slow device has yet to take. Once the connection is closed
    // the count holds until the final reply tells that the device has it all.
    qint64 TakenByPeer(qint64 handedOver)
    {
        const curl_socket_t socket = sockets.Data();
        const std::optional<quint64> waiting =
            socket == CURL_SOCKET_BAD ? std::nullopt : BytesUnacknowledged(socket);
        if (waiting)
            taken = std::max<qint64>(taken, handedOver - static_cast<qint64>(*waiting));
        else if (!dataAsked)
            taken = handedOver;
        return taken;
    }
    qint64 taken = 0;
};

// The C entry points libcurl calls; each finds its client in the user pointer.
struct FtpCurlCallbacks {
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* user)
    {
        auto* client = static_cast<FtpClient*>(user);
        if (type == CURLINFO_HEADER_OUT)
            client->dialogue.CommandSent(QByteArray(data, static_cast<qsizetype>(size)));
        else if (type == CURLINFO_HEADER_IN) {
            client->dialogue.ReplyReceived(QByteArray(data, static_cast<qsizetype>(size)));
            if (client->transfer != nullptr)
                client->transfer->sockets.repliesShown += size;
        }
        return 0;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* user)
    {
        auto* client = static_cast<FtpClient*>(user);
        FtpClient::TransferState& state = *client->transfer;
        if (!state.dataAsked) {
            state.dataAsked = true;
            noteDataConnection(state.sockets);
        }
        const qint64 wanted = std::min<qint64>(static_cast<qint64>(size * count), state.sourceSize - state.sent);
        const qint64 got = wanted > 0 ? state.source(buffer, wanted) : 0;
        if (got < 0) {
            reportSourceEnd(*client, false);
            return CURL_READFUNC_ABORT;
        }
        if (got == 0) {
            // libcurl asks for more only once everything it had was sent.
            reportSourceEnd(*client, state.sent == state.sourceSize);
            return 0;
        }
        state.sent += got;
        return static_cast<size_t>(got);
    }

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        auto* client = static_cast<FtpClient*>(user);
        const auto bytes = static_cast<qint64>(size * count);
        const auto& sink = client->transfer->sink;
        return !sink || sink(data, bytes) ? static_cast<size_t>(bytes) : 0;
    }

    static int transferInfo(void* user, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                            curl_off_t uploadNow)
    {
        auto* client = static_cast<FtpClient*>(user);
        FtpClient::TransferState& state = *client->transfer;
        FtpProgress* progress = client->progress;
        if (!state.reportProgress || progress == nullptr)
            return 0;
        if (state.abortRequested)
            return 1;
        bool abort = progress->AbortCheck();
        const qint64 total = state.uploading ? state.sourceSize : downloadTotal;
        const qint64 now = state.uploading ? uploadNow : downloadNow;
        // What the bar and the byte count show: for an upload, what the device has taken.
        const qint64 shown = state.uploading ? state.TakenByPeer(uploadNow) : downloadNow;
        abort = reportPercent(*client, shown, total) || abort;
        if (state.uploading && state.sourceSize > 0 && now >= state.sourceSize)
            reportSourceEnd(*client, true);
        const Clock::time_point clock = Clock::now();
        if (shown > 0 && clock - state.lastRateReport >= rateReportInterval) {
            state.lastRateReport = clock;
            state.lastReport = clock;
            reportRate(*client, shown);
        }
        if (!abort && !state.finalReplyAwaited && state.AllDataMoved(total, now))
            abort = client->awaitFinalReply();
        return abort ? 1 : 0;
    }

    // Reports the percent of `now` in `total` when it changed; true when the progress asks to abort.
    static bool reportPercent(FtpClient& client, qint64 now, qint64 total)
    {
        FtpClient::TransferState& state = *client.transfer;
        if (total <= 0)
            return false;
        const int percent = static_cast<int>(std::clamp<qint64>(now * 100 / total, 0, 100));
        if (percent == state.lastPercent)
            return false;
        state.lastPercent = percent;
        state.lastReport = Clock::now();
        return client.progress->ReportPercent(percent);
    }

    // Every connection libcurl makes (control and data connections), before it is used.
    static int socketMade(void* user, curl_socket_t socket, curlsocktype)
    {
        static_cast<FtpClient*>(user)->transfer->sockets.made.push_back(socket);
        // What a cancel leaves on its way to the device stays small.
        const int sendBuffer = sendBufferBytes;
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        return CURL_SOCKOPT_OK;
    }

    // Called once the control connection of a request is up, before its commands.
    static int requestStarts(void* user, char*, char*, int serverPort, int localPort)
    {
        static_cast<FtpClient*>(user)->transfer->sockets.RequestStarts(
            SocketPorts{static_cast<quint16>(localPort), static_cast<quint16>(serverPort)});
        return CURL_PREREQFUNC_OK;
    }

    static curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address)
    {
        auto* client = static_cast<FtpClient*>(user);
        const auto* inet = reinterpret_cast<const sockaddr_in*>(&address->addr);
        if (address->family != AF_INET || inet->sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            client->transfer->refusedByGuard = true;
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype, address->protocol);
    }

    static void reportSourceEnd(FtpClient& client, bool whole)
    {
        FtpClient::TransferState& state = *client.transfer;
        if (state.sourceEndReported || !state.reportProgress || client.progress == nullptr)
            return;
        state.sourceEndReported = true;
        client.progress->ReportInfo(FinishedInfoName,
                                    whole ? FinishedInfoValue : FailedInfoValue);
    }

private:
    // libcurl asks for data once the data connection is up; it is the last connection it made.
    static void noteDataConnection(RequestSockets& sockets)
    {
        if (sockets.made.empty())
            return;
        const std::optional<SocketPorts> ports = PortsOf(sockets.made.back());
        if (ports && ports != sockets.controlPorts) {
            sockets.data = sockets.made.back();
            sockets.dataPorts = ports;
        }
    }

    static void reportRate(FtpClient& client, qint64 bytes)
    {
        const bool uploading = client.transfer->uploading;
        curl_off_t speed = 0;
        curl_easy_getinfo(curlOf(client.handle), uploading ? CURLINFO_SPEED_UPLOAD_T : CURLINFO_SPEED_DOWNLOAD_T,
                          &speed);
        const auto rate = static_cast<quint32>(
            std::clamp<curl_off_t>(speed, 0, std::numeric_limits<quint32>::max()));
        if (uploading)
            client.progress->ReportSendRate(bytes, rate);
        else
            client.progress->ReportReceiveRate(bytes, rate);
    }
};

FtpClient::FtpClient()
{
    initialiseLibcurl();
}

FtpClient::~FtpClient()
{
    Disconnect();
}

// ---- Session ----

bool FtpClient::Connect()
{
    Disconnect();
    const auto refuse = [this](int reason, const QString& text) {
        connectFailReason = reason;
        return fail(text);
    };
    if (hostname.isEmpty())
        return refuse(cfEmptyHostname, QStringLiteral("No host name given"));
    if (!IsValidIPv4Address(hostname))
        return refuse(cfDnsLookupFailed, QStringLiteral("The host is not an IPv4 address in dotted form"));
    if (port < 1 || port > 65535)
        return refuse(cfConnectRejected, QStringLiteral("Port %1 is out of range").arg(port));
    if (loopbackOnly() && hostname != loopbackAddress)
        return refuse(cfConnectRejected, QStringLiteral("Only 127.0.0.1 may be contacted while "
                                                        "QUILLMARK_LOOPBACK_ONLY is set"));
    if (hasLineBreakOrNul(username) || hasLineBreakOrNul(password))
        return refuse(cfLoginFailure, QStringLiteral("The user name or the password contains a line break"));

    handle = curl_easy_init();
    multi = curl_multi_init();
    if (handle == nullptr || multi == nullptr) {
        closeHandles();
        return refuse(cfInternalFailure, QStringLiteral("libcurl could not make a session"));
    }
    Request request;
    request.url = folderUrl(RemoteFolder());
    request.noBody = true;
    const auto code = static_cast<CURLcode>(perform(request));
    const QByteArrayList replies = dialogue.OperationReplies();
    const bool greeted = !replies.isEmpty() && replies.first().startsWith("220");
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curlOf(handle), CURLINFO_CONNECT_TIME_T, &connectTime);
    connectFailReason = connectFailReasonOf(code, connectTime > 0 || greeted, greeted);
    if (!finish(code)) {
        closeHandles();
        return false;
    }
    greeting = replies.isEmpty() ? QByteArray() : replies.first();
    char* entryPath = nullptr;
    curl_easy_getinfo(curlOf(handle), CURLINFO_FTP_ENTRY_PATH, &entryPath);
    loginFolder = entryPath != nullptr ? QString::fromLocal8Bit(entryPath) : QStringLiteral("/");
    folder = RemoteFolder();
    sessionOpen = true;
    return true;
}

bool FtpClient::IsConnected() const
{
    if (handle == nullptr || !sessionOpen)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curlOf(handle), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return false;
    pollfd poller{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&poller, 1, 0) < 0 || (poller.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) != 0)
        return false;
    if ((poller.revents & POLLIN) != 0) {
        char next = 0;
        return recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    return true;
}

bool FtpClient::Disconnect()
{
    closeHandles();
    sessionOpen = false;
    folder = RemoteFolder();
    return true;
}

QString FtpClient::DetermineSettings()
{
    if (!sessionOpen && !Connect())
        return QStringLiteral("Unable to connect to %1, port %2: %3").arg(hostname).arg(port).arg(lastError);
    QStringList report;
    report << QStringLiteral("Host: %1, port %2").arg(hostname).arg(port)
           << QStringLiteral("Greeting: ") + QString::fromLocal8Bit(greeting)
           << QStringLiteral("Login folder: ") + loginFolder
           << QStringLiteral("System type: ") + serverReplies("SYST")
           << QStringLiteral("Features: ") + serverReplies("FEAT")
           << QStringLiteral("Passive mode (PASV): ") + probeDataConnection(true, false)
           << QStringLiteral("Passive mode (EPSV): ") + probeDataConnection(true, true)
           << QStringLiteral("Active mode (PORT): ") + probeDataConnection(false, false);
    return report.join(QStringLiteral("\r\n"));
}

QString FtpClient::serverReplies(const QByteArray& command)
{
    Request request;
    request.url = folderUrl(folder);
    request.noBody = true;
    request.quote = {'*' + command};  // "*": a refusal does not fail the request
    finish(perform(request));
    QStringList lines;
    for (const QByteArray& line : dialogue.OperationReplies())
        lines.append(QString::fromLocal8Bit(line).trimmed());
    return lines.join(QStringLiteral(" | "));
}

QString FtpClient::probeDataConnection(bool passiveMode, bool epsv)
{
    TransferState state;
    state.sink = [](const char*, qint64) { return true; };
    Request request;
    request.url = folderUrl(folder);
    request.passive = passiveMode;
    request.epsv = epsv;
    return finish(perform(request, &state)) ? QStringLiteral("works") : QStringLiteral("fails: ") + lastError;
}

// ---- Operations ----

bool FtpClient::ChangeRemoteDir(const QString& path)
{
    if (!IsValidRemoteFolderPath(path))
        return fail(QStringLiteral("Remote folder refused: empty, or holds a line break or NUL"));
    if (!requireSession())
        return false;
    const RemoteFolder target = folder.Resolved(path);
    Request request;
    request.url = folderUrl(target);
    request.noBody = true;  // libcurl enters the folder and stops there
    if (!finish(perform(request)))
        return false;
    folder = target;
    return true;
}

QString FtpClient::GetTextDirListing()
{
    if (!requireSession())
        return {};
    QByteArray listing;
    TransferState state;
    state.sink = [&listing](const char* data, qint64 size) {
        listing.append(data, static_cast<qsizetype>(size));
        return true;
    };
    Request request;
    request.url = folderUrl(folder);  // a folder URL makes libcurl send a plain LIST
    if (!finish(perform(request, &state)))
        return {};
    return QString::fromLocal8Bit(listing);
}

bool FtpClient::DeleteRemoteFile(const QString& remoteName)
{
    if (!checkRemoteName(remoteName) || !requireSession())
        return false;
    Request request;
    request.url = folderUrl(folder);
    request.noBody = true;
    // libcurl sends quoted commands before it enters the folder: the path must be absolute. With
    // "*" a refusal does not make libcurl drop the connection; the reply is checked here.
    request.quote = {"*DELE " + folder.AbsolutePathOf(remoteName, loginFolder).toLocal8Bit()};
    const int code = perform(request);
    const QByteArray reply = dialogue.ReplyTo("DELE");
    if (reply.startsWith('2')) {
        lastError.clear();
        return true;
    }
    if (!reply.isEmpty()) {
        fail(QString::fromLocal8Bit(reply));
        lastErrorIsReply = true;
        return false;
    }
    return finish(code) && fail(QStringLiteral("No reply to DELE"));
}

bool FtpClient::PutFile(const QString& localPath, const QString& remoteName)
{
    if (!checkRemoteName(remoteName) || !requireSession())
        return false;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Unable to open %1: %2").arg(localPath, file.errorString()));
    return upload(remoteName, [&file](char* buffer, qint64 size) { return file.read(buffer, size); }, file.size(),
                  true);
}

bool FtpClient::PutFileFromTextData(const QString& remoteName, const QString& text, const QString& charset)
{
    if (!checkRemoteName(remoteName) || !requireSession())
        return false;
    QByteArray data;
    if (charset.compare(QLatin1String("ansi"), Qt::CaseInsensitive) == 0) {
        data = text.toLocal8Bit();
    } else {
        QStringEncoder encoder(charset.toLatin1().constData());
        if (!encoder.isValid())
            return fail(QStringLiteral("Unknown charset ") + charset);
        data = encoder.encode(text);
    }
    qint64 offset = 0;
    const auto source = [&data, &offset](char* buffer, qint64 size) {
        size = std::min<qint64>(size, data.size() - offset);
        std::memcpy(buffer, data.constData() + offset, static_cast<size_t>(size));
        offset += size;
        return size;
    };
    return upload(remoteName, source, data.size(), false);
}

bool FtpClient::GetFile(const QString& remoteName, const QString& localPath)
{
    if (!checkRemoteName(remoteName) || !requireSession())
        return false;
    DurableFile file(localPath);  // the local path changes only when the whole file arrived
    if (!file.Open())
        return fail(file.ErrorString());
    TransferState state;
    state.sink = [&file](const char* data, qint64 size) { return file.Write(data, size); };
    state.reportProgress = progress != nullptr;
    Request request;
    request.url = folderUrl(folder) + QUrl::toPercentEncoding(remoteName);
    if (!finish(perform(request, &state))) {
        file.Cancel();
        // The local disk's refusal says more than the library's "failed writing received data".
        return file.ErrorString().isEmpty() ? false : fail(file.ErrorString());
    }
    if (!file.Commit())
        return fail(file.ErrorString());
    if (state.reportProgress)
        progress->DownloadFinished();
    return true;
}

// ---- Plumbing ----

bool FtpClient::upload(const QString& remoteName, const std::function<qint64(char*, qint64)>& source, qint64 size,
                       bool reportFileEvents)
{
    TransferState state;
    state.source = source;
    state.sourceSize = size;
    state.uploading = true;
    state.reportProgress = reportFileEvents && progress != nullptr;
    Request request;
    request.url = folderUrl(folder) + QUrl::toPercentEncoding(remoteName);
    request.upload = true;
    request.uploadSize = size;
    const int code = perform(request, &state);
    curl_off_t sent = 0;
    curl_easy_getinfo(curlOf(handle), CURLINFO_SIZE_UPLOAD_T, &sent);
    if (size > 0 && sent == size) {  // in case the final reply came before a progress call saw the end
        transfer = &state;
        FtpCurlCallbacks::reportSourceEnd(*this, true);
        transfer = nullptr;
    }
    if (!finish(code))
        return false;
    if (state.reportProgress) {
        // The final reply says that the device has it all, whether or not a turn saw the last acknowledgement.
        if (size > 0 && state.lastPercent != 100)
            progress->ReportPercent(100);
        progress->UploadFinished();
    }
    return true;
}

bool FtpClient::checkRemoteName(const QString& remoteName)
{
    if (IsValidRemoteFileName(remoteName))
        return true;
    return fail(QStringLiteral("Remote file name refused: empty, \".\", \"..\", or holds a line break, NUL or \"/\""));
}

bool FtpClient::requireSession()
{
    return sessionOpen || fail(QStringLiteral("Not connected"));
}

bool FtpClient::fail(const QString& text)
{
    lastError = text;
    lastErrorIsReply = false;
    return false;
}

QByteArray FtpClient::folderUrl(const RemoteFolder& remoteFolder) const
{
    return "ftp://" + hostname.toLatin1() + ':' + QByteArray::number(port) + '/' + remoteFolder.UrlPath();
}

int FtpClient::perform(const Request& request, TransferState* state)
{
    TransferState idle;
    transfer = state != nullptr ? state : &idle;
    dialogue.StartOperation();
    errorBuffer[0] = '\0';
    CURL* curl = curlOf(handle);
    curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &transfer->sockets.controlBefore);
    detachHandle();
    curl_easy_reset(curl);  // the open connection stays with the multi handle
    applyOptions(request);
    curl_slist* quote = nullptr;
    for (const QByteArray& command : request.quote)
        quote = curl_slist_append(quote, command.constData());
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    transfer->lastReport = Clock::now();
    int code = drive();
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
    if (transfer->finalReplyTimedOut && code == CURLE_ABORTED_BY_CALLBACK) {
        // Ends as libcurl's own wait would have ended; like libcurl, keep an earlier error text.
        code = CURLE_OPERATION_TIMEDOUT;
        if (transfer->timeoutTextFirst)
            qstrncpy(errorBuffer.data(), responseTimeoutText, errorBuffer.size());
    }
    guardRefused = transfer->refusedByGuard;
    transfer = nullptr;
    return code;
}

int FtpClient::drive()
{
    CURLM* requests = multiOf(multi);
    CURL* curl = curlOf(handle);
    CURLMcode status = curl_multi_add_handle(requests, curl);
    handleOnMulti = status == CURLM_OK;
    int running = 1;
    while (status == CURLM_OK) {
        status = curl_multi_perform(requests, &running);
        if (status != CURLM_OK || running == 0)
            break;
        status = curl_multi_poll(requests, nullptr, 0, pollTimeoutMs(), nullptr);
        heartbeatWhenDue();
    }
    if (status != CURLM_OK) {
        if (errorBuffer[0] == '\0')
            qstrncpy(errorBuffer.data(), curl_multi_strerror(status), errorBuffer.size());
        return CURLE_FAILED_INIT;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(requests, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            return message->data.result;
    }
    return CURLE_FAILED_INIT;  // libcurl reports every request that ended
}

void FtpClient::detachHandle()
{
    if (handleOnMulti)
        curl_multi_remove_handle(multiOf(multi), curlOf(handle));
    handleOnMulti = false;
}

void FtpClient::closeHandles()
{
    detachHandle();
    if (multi != nullptr) {
        curl_multi_cleanup(multiOf(multi));  // sends QUIT on a live control connection
        multi = nullptr;
    }
    if (handle != nullptr) {
        curl_easy_cleanup(curlOf(handle));
        handle = nullptr;
    }
}

int FtpClient::pollTimeoutMs() const
{
    if (!transfer->reportProgress || progress == nullptr)
        return quietPollMs;
    const auto untilHeartbeat = std::chrono::ceil<std::chrono::milliseconds>(transfer->lastReport +
                                                                             heartbeatInterval - Clock::now());
    return static_cast<int>(std::clamp<qint64>(untilHeartbeat.count(), 0, heartbeatInterval.count()));
}

bool FtpClient::heartbeat()
{
    transfer->lastReport = Clock::now();
    return progress->Heartbeat();
}

void FtpClient::heartbeatWhenDue()
{
    if (transfer->reportProgress && progress != nullptr && !transfer->abortRequested &&
        Clock::now() - transfer->lastReport >= heartbeatInterval && heartbeat())
        transfer->abortRequested = true;
}

bool FtpClient::awaitFinalReply()
{
    TransferState& state = *transfer;
    state.finalReplyAwaited = true;
    const curl_socket_t control = state.sockets.Control();
    if (control == CURL_SOCKET_BAD || !state.sockets.RepliesInStep(control))
        return false;  // libcurl takes the reply as it always does
    if (state.uploading) {
        // The server answers only after the end of the data, which libcurl would send only when
        // it starts its own wait.
        const curl_socket_t data = state.sockets.Data();
        if (data == CURL_SOCKET_BAD)
            return false;
        ::shutdown(data, SHUT_WR);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(wholeSeconds(idleTimeoutMs));
    // The device may still be taking the last of the data: the percent goes on following it.
    const auto turn = [this, &state] {
        if (state.uploading && state.reportProgress &&
            FtpCurlCallbacks::reportPercent(*this, state.TakenByPeer(state.sourceSize), state.sourceSize))
            return true;
        return heartbeat();
    };
    switch (WaitUntilReadable(control, deadline, heartbeatInterval, turn)) {
    case SocketWaitResult::Readable:
        return false;
    case SocketWaitResult::TimedOut:
        state.finalReplyTimedOut = true;
        state.timeoutTextFirst = errorBuffer[0] == '\0';
        return true;
    case SocketWaitResult::Aborted:
        break;
    }
    return true;
}

void FtpClient::applyOptions(const Request& request)
{
    CURL* curl = curlOf(handle);
    const QByteArray user = username.toLocal8Bit();
    const QByteArray secret = password.toLocal8Bit();
    const long idleSeconds = wholeSeconds(idleTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds the debug callback, which prints nothing
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &FtpCurlCallbacks::debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());  // libcurl copies strings
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    // The low-speed limit ends a stalled transfer; only the response timeout ends the wait for a
    // reply that never comes (the final reply of an upload above all).
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, idleSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    const bool passiveMode = request.passive.value_or(passive);
    curl_easy_setopt(curl, CURLOPT_FTPPORT, passiveMode ? nullptr : "-");  // "-": the control connection's address
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, request.epsv.value_or(useEpsv) ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, passiveUseHostAddr ? 1L : 0L);
    if (loopbackOnly()) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &FtpCurlCallbacks::openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_NOBODY, request.noBody ? 1L : 0L);
    if (request.upload) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.uploadSize));
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, uploadBufferBytes);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &FtpCurlCallbacks::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FtpCurlCallbacks::write);  // never to standard output
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    if (transfer->reportProgress) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &FtpCurlCallbacks::transferInfo);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &FtpCurlCallbacks::socketMade);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &FtpCurlCallbacks::requestStarts);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    }
}

bool FtpClient::finish(int code)
{
    lastErrorIsReply = false;
    if (code == CURLE_OK) {
        lastError.clear();
        return true;
    }
    if (guardRefused) {
        lastError = QStringLiteral("Only 127.0.0.1 may be contacted while QUILLMARK_LOOPBACK_ONLY is set");
    } else if (dialogue.LastReplyNegative()) {
        lastError = QString::fromLocal8Bit(dialogue.LastReply());
        lastErrorIsReply = true;
    } else if (errorBuffer[0] != '\0' && !spuriousError(errorBuffer.data())) {
        lastError = QString::fromLocal8Bit(errorBuffer.data());
    } else {
        lastError = QString::fromLatin1(curl_easy_strerror(static_cast<CURLcode>(code)));
    }
    return false;
}
