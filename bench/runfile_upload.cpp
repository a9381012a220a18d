// The run-file upload against a fast device on 127.0.0.1, compared with a plain socket client that
// speaks the same four steps to the same device: throughput and peak memory for files of 1 MiB to
// 1 GiB. Each uploader runs as a process of its own (this program in another mode), so that its peak
// resident memory is its own; both time their exchange from the established connection to the final
// reply (the upload by its log lines "Connection established" and "Firmware successfully uploaded").
//
// Usage: bench_runfile_upload [largest MiB = 1024] [rounds = 3]
// The files are made in a temporary folder and deleted at the end.

#include "BenchWindow.h"
#include "app/FrmMain.h"
#include "app/ComboValues.h"
#include "models/DeviceTypes.h"
#include "platform/sleeper/Sleeper.h"
#include "ui_FrmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets posix_spawn hand each child this process's own environment.
extern char** environ;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// ---- The fast device: answers every step at once and throws the file's bytes away. ----

bool readCommand(int fd, std::string& command)
{
    // Reads one byte at a time, so nothing after the '\r' is taken from the socket. The command is
    // returned without its '\r'. A closed or failed socket gives false, whatever was read.
    command.clear();
    char c = 0;
    while (true) {
        const ssize_t count = recv(fd, &c, 1, 0);
        if (count <= 0)
            return false;
        if (c == '\r')
            return true;
        command += c;
    }
}

bool sendText(int fd, const char* text)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE. A
    // short send counts as failure.
    return send(fd, text, std::strlen(text), MSG_NOSIGNAL) == static_cast<ssize_t>(std::strlen(text));
}

void serveOne(int fd, std::vector<char>& buffer)
{
    std::string command;
    // The first command may be anything and gets the connected reply. The second must begin with
    // "@FBI," or the session ends without a reply.
    if (!readCommand(fd, command) || !sendText(fd, "#remoteConn,KIVA Connected \r"))
        return;
    if (!readCommand(fd, command) || command.rfind("@FBI,", 0) != 0 || !sendText(fd, "#FBI,OK,\r"))
        return;
    // Skips the five characters of "@FBI," and takes the byte count, e.g. "@FBI,1048576" gives
    // 1048576. A count that does not parse gives 0, and no data is read.
    long long left = std::atoll(command.c_str() + 5);
    while (left > 0) {
        // Never asks for more than is left, so the next command stays in the socket. A 5 MiB
        // upload is read as at most 4 MiB, then 1 MiB.
        const ssize_t count = recv(fd, buffer.data(), static_cast<size_t>(std::min<long long>(left, buffer.size())), 0);
        if (count <= 0)
            return;
        left -= count;
    }
    // The command after the data is not checked; any line gets the final OK.
    if (!sendText(fd, "#FBPREADY\r") || !readCommand(fd, command) || !sendText(fd, "#FBI,OK,\r"))
        return;
    // Drains until the client closes, so the client's close ends the session and the device goes
    // back to accept.
    while (recv(fd, buffer.data(), buffer.size(), 0) > 0) {
    }
}

int runDevice()
{
    // The port is left at 0, so the kernel picks a free loopback port. getsockname reads it back
    // for the "PORT n" line, which is flushed at once because the driver waits for it through a
    // pipe.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0)
        return 1;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("PORT %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    std::vector<char> buffer(4 * MiB);  // made once: no connection waits for its pages
    // Connections are served one at a time. Any event on standard input (data, end or hang-up)
    // ends the device, even between connections.
    pollfd watch[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (poll(watch, 2, -1) > 0) {
        if (watch[1].revents != 0)
            return 0;  // the driver closed our input: it is done
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            serveOne(fd, buffer);
            close(fd);
        }
    }
    return 0;
}

// ---- The plain client: blocking calls, the file read and sent in chunks. ----

bool readReply(int fd, const char* expected)
{
    // Reads up to the '\r' and checks only that the reply begins with the expected text. A closed
    // socket leaves a shorter reply, which then usually fails the check.
    std::string reply;
    char c = 0;
    while (recv(fd, &c, 1, 0) == 1 && c != '\r')
        reply += c;
    return reply.rfind(expected, 0) == 0;
}

int runPlain(int port, const char* path)
{
    const int file = open(path, O_RDONLY);
    // The size comes from seeking to the end. The seek back to the start is needed before the
    // chunks are read.
    const long long size = lseek(file, 0, SEEK_END);
    lseek(file, 0, SEEK_SET);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 1;
    // Starts after connect succeeds, matching the upload's "Connection established" mark rather
    // than the connection attempt.
    QElapsedTimer clock;  // from the connection to the final reply
    clock.start();
    const int on = 1;
    // Disables Nagle, so the short command lines go out at once instead of waiting for earlier
    // data to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!sendText(fd, "@remoteConn,1\r") || !readReply(fd, "#remoteConn,KIVA Connected"))
        return 1;
    if (!sendText(fd, ("@FBI," + std::to_string(size) + "\r").c_str()) || !readReply(fd, "#FBI,OK"))
        return 1;
    std::vector<char> chunk(64 * 1024);
    for (ssize_t count; (count = read(file, chunk.data(), chunk.size())) > 0;) {
        // send may take only part of a chunk, so this loops until the whole chunk has gone.
        for (ssize_t sent = 0; sent < count;) {
            const ssize_t now = send(fd, chunk.data() + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
            if (now <= 0)
                return 1;
            sent += now;
        }
    }
    if (!readReply(fd, "#FBPREADY") || !sendText(fd, "@FBP,\r") || !readReply(fd, "#FBI,OK"))
        return 1;
    // This line is the child's first output; runChild parses it as the time.
    std::printf("%.6f\n", clock.nsecsElapsed() / 1e9);
    close(fd);
    return 0;
}

// ---- The run-file upload as the window runs it. ----

int runUpload(int argc, char* argv[], int port, const char* path)
{
    // Must be set before QApplication is built, or the platform is already chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir install;
    bench::WriteFile(install.filePath("Quillmark.ini"),
                     "[Default]\nRunFileDeviceAddress=127.0.0.1\nRunFilePcPrefix=127.0.0.1\n");
    MainFormContext context = bench::SilentContext(install.path(), std::make_shared<EventLoopSleeper>());
    TMainForm form(context);
    form.FormCreate();
    SetComboValue(form.ui->cbCorvaneType, QString::number(ModelJ7));
    form.cbCorvaneTypeChange();
    form.ui->edFlashFile->setText(QString::fromLocal8Bit(path));
    // Points the upload at the port the device reported.
    form.RunFilePort = port;

    // From the connection to the final reply, as the log shows them.
    QElapsedTimer clock;
    double seconds = 0;
    // Fires on each log change. The clock starts at the first "Connection established". The time
    // is taken once at "Firmware successfully uploaded"; the seconds == 0 test keeps later changes
    // from overwriting it.
    QObject::connect(form.ui->redStatus, &QPlainTextEdit::textChanged, [&] {
        const QString text = form.ui->redStatus->toPlainText();
        if (!clock.isValid() && text.endsWith("Connection established"))
            clock.start();
        else if (clock.isValid() && seconds == 0 && text.endsWith("Firmware successfully uploaded"))
            seconds = clock.nsecsElapsed() / 1e9;
    });
    form.btnBeginClick();
    // Still zero means the success line never ended the log during the run.
    if (seconds == 0) {
        std::fprintf(stderr, "the upload failed:\n%s\n", qPrintable(form.ui->redStatus->toPlainText()));
        return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
}

// ---- The driver. ----

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs this program in another mode; its first output line is its time.
bool runChild(const std::vector<std::string>& arguments, Measured& measured)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the child's stdout a copy without close-on-exec. Both pipe ends themselves are
    // closed on exec.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so the read loop sees end-of-file once the child exits.
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    close(output[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and gives its resource use. ru_maxrss is in kilobytes on Linux, hence
    // the division by 1024 for MiB.
    wait4(pid, &status, 0, &usage);
    measured.seconds = std::atof(text.c_str());
    measured.peakMiB = usage.ru_maxrss / 1024.0;
    // A run counts only with exit status 0 and a positive time.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && measured.seconds > 0;
}

bool writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * MiB, Qt::Uninitialized);
    // The fixed seed makes every size hold the same bytes on each driver run.
    QRandomGenerator generator(11);
    for (qint64 written = 0; written < size; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        // The last block is cut to what is left: for a 1 MiB file the first 4 MiB block writes
        // only 1 MiB.
        const qint64 part = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), part) != part)
            return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3.
    return values[values.size() / 2];
}

int runDriver(const std::string& self, qint64 largestMiB, int rounds)
{
    QTemporaryDir files;
    int devicePipe[2];
    if (!files.isValid() || pipe2(devicePipe, O_CLOEXEC) != 0)
        return 1;
    // The device reads its input from a pipe this driver holds open; it ends when the driver does.
    int portPipe[2];
    if (pipe2(portPipe, O_CLOEXEC) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The device's stdin is the read end of a pipe whose write end only the driver holds; closing
    // it at the end makes the device's poll return and the device exit.
    posix_spawn_file_actions_adddup2(&actions, devicePipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, portPipe[1], STDOUT_FILENO);
    std::string deviceMode = "--device";
    char* deviceArgv[] = {const_cast<char*>(self.c_str()), deviceMode.data(), nullptr};
    pid_t device = 0;
    if (posix_spawn(&device, "/proc/self/exe", &actions, nullptr, deviceArgv, environ) != 0)
        return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(devicePipe[0]);
    close(portPipe[1]);
    char line[64] = {};
    // Expects "PORT n" in one read; line + 5 skips "PORT ".
    if (read(portPipe[0], line, sizeof line - 1) <= 0)
        return 1;
    const std::string port = std::to_string(std::atoi(line + 5));

    std::printf("%10s %6s %14s %14s %8s %14s %14s\n", "file MiB", "rounds", "upload MiB/s", "plain MiB/s", "ratio",
                "upload peak", "plain peak");
    // The sizes grow eightfold. With the default 1024 the sizes are 1, 8, 64 and 512. Then 512 * 8
    // exceeds 1024, so the counter is set to 128, and the next step makes it 1024, which is
    // measured before the break.
    for (qint64 mebibytes = 1; mebibytes <= largestMiB; mebibytes *= 8) {
        const qint64 size = std::min(mebibytes, largestMiB) * MiB;
        const QString path = files.filePath(QStringLiteral("bench.RUN"));
        if (!writeRandomFile(path, size)) {
            std::fprintf(stderr, "cannot write %lld MiB\n", static_cast<long long>(size / MiB));
            return 1;
        }
        const std::string file = QFile::encodeName(path).toStdString();
        std::vector<double> uploadRates, plainRates, ratios;
        double uploadPeak = 0, plainPeak = 0;
        for (int round = 0; round < rounds; ++round) {
            Measured upload, plain;
            // Both uploaders in a round use the same port and file, one after the other, since the
            // device serves one connection at a time.
            if (!runChild({self, "--upload", port, file}, upload) || !runChild({self, "--plain", port, file}, plain)) {
                std::fprintf(stderr, "a run failed at %lld MiB\n", static_cast<long long>(size / MiB));
                return 1;
            }
            uploadRates.push_back(size / MiB / upload.seconds);
            plainRates.push_back(size / MiB / plain.seconds);
            // Above 1 means the upload took less time than the plain client.
            ratios.push_back(plain.seconds / upload.seconds);
            uploadPeak = std::max(uploadPeak, upload.peakMiB);
            plainPeak = std::max(plainPeak, plain.peakMiB);
        }
        std::printf("%10lld %6d %14.0f %14.0f %8.2f %11.1f MiB %10.1f MiB\n", static_cast<long long>(size / MiB), rounds,
                    median(uploadRates), median(plainRates), median(ratios), uploadPeak, plainPeak);
        std::fflush(stdout);
        // Removed before the next, larger file is written, so only one file exists at a time.
        QFile::remove(path);
        if (mebibytes >= largestMiB)
            break;
        if (mebibytes * 8 > largestMiB)
            mebibytes = largestMiB / 8;  // the largest size is measured too
    }
    close(devicePipe[1]);
    waitpid(device, nullptr, 0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The child modes are chosen by the first argument. Otherwise the first two arguments are the
    // largest size and the round count. The driver passes argv[0] as its own name to the children.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--device")
        return runDevice();
    if (mode == "--plain" && argc == 4)
        return runPlain(std::atoi(argv[2]), argv[3]);
    if (mode == "--upload" && argc == 4)
        return runUpload(argc, argv, std::atoi(argv[2]), argv[3]);
    const qint64 largestMiB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    return runDriver(argv[0], largestMiB, rounds);
}
