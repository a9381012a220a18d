/*
 * Drives UploadRunFile against a RunFileDevice on loopback, scripted step by step through a JSON
 * scenario. It then checks what the RecordingHost saw: log lines, captions, sounds, error flags,
 * busy states and progress. A successful run sends @remoteConn,1, then @FBI with the size, then
 * the file and @FBP, and after each it waits for a reply whose start must match. The fixture gives
 * each case its own host and file, and run() starts the device, points the job at its port,
 * uploads and waits for the disconnects. The other tests cover timeouts, cancels, dropped and
 * stalled connections, reply limits and flat memory.
 */
#include "direct/RunFileProtocol.h"
#include "direct/RunFileUpload.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"
#include "support/RunFileDevice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's runtime: the bytes the program has allocated and not freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Log lines shared by many expectations. lastResponse is followed by the refused or partial reply,
// escaped for the log.
const QString connected = QStringLiteral("Connection established");
const QString uploadError = QStringLiteral("Error: Uploading firmware");
const QString bootloaderError = QStringLiteral("Error: Bootloader may not be called");
const QString lastResponse = QStringLiteral("Error: Last Response = ");

// Each byte is (7i + i/251) & 0xff. The i/251 term shifts the pattern every 251 bytes, so the
// bytes do not repeat every 256. For example, i = 251 gives 1757 + 1 = 1758, which is 222 after
// the mask.
QByteArray patternBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

class RunFileUploadTest : public ::testing::Test {
protected:
    // Each test starts with a host set for 127.0.0, a 1000-byte file and a 3 s reply limit, any of
    // which a test may change before run().
    RunFileUploadTest()
    {
        freshHost();
        writeFile(patternBytes(1000));
        job.runFileReplyTimeoutMs = 3000;
    }

    // A host of its own for each case of a table, its settings pointing at the device on loopback.
    void freshHost(const QString& prefix = QStringLiteral("127.0.0"))
    {
        // Replaces the whole host, so hooks and records set in an earlier table case are gone.
        recordingHost = std::make_unique<RecordingHost>();
        recordingHost->settings.WriteString("Default", "RunFileDeviceAddress", "127.0.0.1");
        // The default prefix 127.0.0 matches the loopback address the device uses, so the PC
        // address check passes.
        recordingHost->settings.WriteString("Default", "RunFilePcPrefix", prefix);
    }

    void writeFile(const QByteArray& bytes)
    {
        // Keeps the bytes for expectedTranscript and the ReceivedFile comparisons; the ASSERT
        // below leaves only this helper.
        fileBytes = bytes;
        job.file = files.filePath("update.RUN");
        QFile file(job.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Starts a device with the scenario and runs the upload against it.
    void run(const QJsonObject& scenario = {})
    {
        device = std::make_unique<RunFileDevice>(scenario);
        // The ASSERTs here end only run(), so the test's later checks still report on whatever was
        // recorded.
        ASSERT_TRUE(device->Start()) << device->ErrorText().toStdString();
        job.runFilePort = device->Port();
        UploadRunFile(host(), job);
        // Waits until the device has seen every connection close, so its transcript and events are
        // complete before the checks.
        ASSERT_TRUE(device->WaitForDisconnects());
    }

    void expectFailedRun() const
    {
        // value() gives a default instead of failing when no caption was recorded at all.
        EXPECT_EQ(host().captions.value(host().captions.size() - 1), rcError);
        EXPECT_EQ(host().errorFlags, efFlashing);
        EXPECT_EQ(host().sounds, std::vector<bool>{false});
        EXPECT_EQ(host().completionSteps, 0);
        EXPECT_EQ(host().busyStates, (std::vector<bool>{true, false}));
    }

    RecordingHost& host() const { return *recordingHost; }

    // The bar's values as the event pumps see them, each change once.
    const std::vector<int>& recordPercents()
    {
        // Samples the bar at each event pump and records a value only when it differs from the
        // last one kept, so a value held over many pumps counts once.
        host().onProcessEvents = [this] {
            if (percents.empty() || percents.back() != host().progress)
                percents.push_back(host().progress);
        };
        // Returns a reference to the member, so the caller sees the values added while run() goes
        // on.
        return percents;
    }
    // After the 10 of the connection: the socket's percents, each once and rising.
    static bool risingOnce(const std::vector<int>& values)
    {
        // adjacent_find with greater_equal finds the first pair that does not rise; finding none
        // after the first value means strictly rising. For 10, 0, 5, 100 it finds none. For 10, 5,
        // 5 it stops at the repeated 5.
        return values.size() > 1 &&
               std::adjacent_find(values.begin() + 1, values.end(), std::greater_equal<>()) == values.end();
    }

    QByteArray expectedTranscript() const
    {
        // The bytes a successful run sends: the connect command, the size command with the file
        // length in decimal, the raw file, then @FBP,. Each command ends in CR.
        return "@remoteConn,1\r@FBI," + QByteArray::number(fileBytes.size()) + "\r" + fileBytes + "@FBP,\r";
    }

    QTemporaryDir files;
    std::unique_ptr<RecordingHost> recordingHost;
    UploadJob job;
    QByteArray fileBytes;
    std::unique_ptr<RunFileDevice> device;
    std::vector<int> percents;
};

TEST_F(RunFileUploadTest, AMegabyteFileGoesOutWhole)
{
    writeFile(patternBytes(1048576));
    const std::vector<int>& percents = recordPercents();
    run();

    EXPECT_TRUE(device->Transcript().startsWith("@remoteConn,1\r@FBI,1048576\r"));
    // Compared with == rather than EXPECT_EQ, so that a mismatch prints only the size instead of
    // megabytes of bytes.
    EXPECT_TRUE(device->Transcript() == expectedTranscript()) << "transcript of " << device->Transcript().size() << " bytes";
    EXPECT_TRUE(device->ReceivedFile() == fileBytes);
    EXPECT_EQ(host().log, (QStringList{connected, "Firmware successfully uploaded"}));
    EXPECT_EQ(host().completionSteps, 1);
    EXPECT_EQ(host().captions, QList<int>{rcDone});
    EXPECT_EQ(host().sounds, std::vector<bool>{true});
    EXPECT_EQ(host().errorFlags, 0);
    EXPECT_EQ(host().busyStates, (std::vector<bool>{true, false}));
    // At least the 10, one socket percent and the final 100.
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.front(), 10) << "the bar shows 10 once connected, then the socket's percents";
    EXPECT_TRUE(risingOnce(percents));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(RunFileUploadTest, ConsoleModeAnnouncesTheDeviceAndLeavesTheBarToTheSocket)
{
    job.consoleMode = true;
    run();
    // Console mode logs the device address between blank lines, and the bar still reaches 100 from
    // the socket's percents.
    EXPECT_EQ(host().log, (QStringList{"", "Attempting to connect to: 127.0.0.1", "", connected,
                                     "Firmware successfully uploaded"}));
    EXPECT_EQ(host().progress, 100);
}

TEST_F(RunFileUploadTest, TheEndOfDataPairIsLoggedWithExtraDetailsOutsideConsoleMode)
{
    const QString pair = QStringLiteral("     Process: SendOnSocketFromSource :-: Finished, success=1");
    const struct {
        bool extraDetails;
        bool consoleMode;
        bool logged;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extraDetails << c.consoleMode);
        freshHost();
        job.showExtraDetails = c.extraDetails;
        job.consoleMode = c.consoleMode;
        run();
        EXPECT_EQ(host().log.count(pair), c.logged ? 1 : 0);
        EXPECT_EQ(host().log.last(), "Firmware successfully uploaded");
        EXPECT_EQ(host().progressText, QString()) << "the boxes beside the bar stay as they were";
    }
}

TEST_F(RunFileUploadTest, EachStepAcceptsOnlyTheBeginningOfItsReply)
{
    // Each case replaces one step's reply. The reply counts when it begins with the expected text,
    // case included, and anything after that is ignored.
    const struct {
        const char* step;
        const char* reply;
        bool accepted;
    } cases[] = {
        {"connect", "#remoteConn,KIVA Connected", true},
        {"connect", "#remoteConn,KIVA Connected and more", true},
        {"connect", "#remoteConn,KIVA Connecte", false},
        {"connect", "#remoteconn,KIVA Connected ", false},
        {"size", "#FBI,OK", true},
        {"size", "#FBI,OK,anything", true},
        {"size", "#fbi,ok,", false},
        {"size", "#FBI,O", false},
        {"file", "#FBPREADY", true},
        {"file", "#FBPREADY now", true},
        {"file", "#FBPREAD", false},
        {"file", "#fbpready", false},
        {"bootloader", "#FBI,OK", true},
        {"bootloader", "#FBI,OK,started", true},
        {"bootloader", "#fbi,ok,", false},
        {"bootloader", "#FBI,NO", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " / " + c.reply);
        freshHost();
        writeFile(patternBytes(1000));
        run({{c.step, QJsonObject{{"reply", c.reply}}}});
        const QString step = QString::fromLatin1(c.step);
        if (c.accepted) {
            EXPECT_EQ(host().log.value(host().log.size() - 1), "Firmware successfully uploaded");
            EXPECT_EQ(host().captions, QList<int>{rcDone});
        } else {
            // Only the bootloader step has its own error line.
            const QString error = step == "bootloader" ? bootloaderError : uploadError;
            EXPECT_EQ(host().log, (QStringList{connected, error, lastResponse + c.reply}));
            expectFailedRun();
            // The commands the device got before the refusal. A bad connect reply stops after
            // @remoteConn, and a bad size or file reply stops after @FBI, since the file bytes are
            // not a command. A bad bootloader reply stops after @FBP.
            const int commands = step == "connect" ? 1 : step == "size" ? 2 : step == "file" ? 2 : 3;
            EXPECT_EQ(device->Events("command").size(), static_cast<size_t>(commands));
        }
    }
}

TEST_F(RunFileUploadTest, RepliesEndAtTheirFirstLineBreakOrWhenTheDeviceCloses)
{
    // A reply ends at CR, LF or CR LF, or when the device closes. A 0.6 s pause with no line end
    // also ends it, keeping only the first piece, while pieces 0.05 s apart join into one reply.
    // Control characters in a refusal are logged as escapes.
    const struct {
        const char* name;
        QJsonObject bootloader;
        bool accepted;
        const char* response;  // the logged last response when refused
    } cases[] = {
        {"CR", {{"terminator", "\r"}}, true, ""},
        {"LF", {{"terminator", "\n"}}, true, ""},
        {"CR LF", {{"terminator", "\r\n"}}, true, ""},
        {"no terminator, then close", {{"terminator", ""}, {"close_after", true}}, true, ""},
        {"three pieces closer than the pause", {{"pieces", 3}, {"piece_delay", 0.05}}, true, ""},
        {"a pause without a line end ends it", {{"pieces", 2}, {"piece_delay", 0.6}, {"terminator", ""}}, false, "#FBI"},
        {"close instead of a reply", {{"action", "close"}}, false, ""},
        {"reset instead of a reply", {{"action", "reset"}}, false, ""},
        {"refusal with control characters", {{"reply", QStringLiteral("#NO\x1b[2J\x07")}}, false, "#NO\\x1b[2J\\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshHost();
        // Every earlier step ends its reply the same way, so that a left-over LF would spoil the next.
        QJsonObject scenario{{"bootloader", c.bootloader}};
        const QString terminator = c.bootloader.value("terminator").toString();
        for (const char* step : {"connect", "size", "file"})
            scenario.insert(step, QJsonObject{{"terminator", terminator.isEmpty() ? QStringLiteral("\r") : terminator}});
        run(scenario);
        if (c.accepted) {
            EXPECT_EQ(host().log, (QStringList{connected, "Firmware successfully uploaded"}));
        } else {
            EXPECT_EQ(host().log, (QStringList{connected, bootloaderError, lastResponse + c.response}));
            expectFailedRun();
        }
    }
}

TEST_F(RunFileUploadTest, ADeviceThatDropsTheConnectionDuringTheFileIsALostUpload)
{
    // An orderly close and a reset must give the same lost-upload log.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        freshHost();
        // 8 MiB is far more than the 100000 bytes after which the device drops, so the drop comes
        // mid-file.
        writeFile(patternBytes(8 * 1048576));
        run({{"file", QJsonObject{{"drop_after", 100000}, {"reset", reset}}}});
        EXPECT_EQ(host().log, (QStringList{connected, "Error: Connection lost while uploading", uploadError,
                                         lastResponse + "Error uploading bytes"}));
        expectFailedRun();
    }
}

TEST_F(RunFileUploadTest, ASilentDeviceEndsTheRunAfterTheReplyTimeout)
{
    job.runFileReplyTimeoutMs = 500;
    QElapsedTimer timer;
    timer.start();
    // Set up by hand, without run()'s wait for the disconnects; the device never answers the size
    // command.
    device = std::make_unique<RunFileDevice>(QJsonObject{{"size", QJsonObject{{"action", "silence"}}}});
    ASSERT_TRUE(device->Start());
    job.runFilePort = device->Port();
    UploadRunFile(host(), job);
    EXPECT_LT(timer.elapsed(), 500 + 2000);
    EXPECT_GE(timer.elapsed(), 500);
    // The empty last response shows that nothing arrived before the limit.
    EXPECT_EQ(host().log, (QStringList{connected, uploadError, lastResponse}));
    expectFailedRun();
}

TEST_F(RunFileUploadTest, ACancelDuringTheFileAbortsTheSend)
{
    writeFile(patternBytes(4 * 1048576));
    bool sending = false;
    host().onProcessEvents = [&] {  // "&Cancel" pressed once a fifth of the file went out
        // The bar falls below 10 when the file starts, after the 10 shown on connecting. Only
        // after that does reaching 20 count.
        sending = sending || host().progress < 10;
        if (sending && host().progress >= 20)
            host().cancelled = true;
    };
    // The device reads 4096 bytes every 2 ms, slowly enough for the cancel to come before the end.
    run({{"file", QJsonObject{{"read_size", 4096}, {"read_delay", 0.002}}}});
    EXPECT_EQ(host().log, (QStringList{connected, uploadError, lastResponse + "Error uploading bytes"}));
    expectFailedRun();
    EXPECT_TRUE(device->Events("file").empty()) << "the device did not get the whole file";
}

TEST_F(RunFileUploadTest, ACancelDuringAReplyWaitEndsItWithinASlice)
{
    job.runFileReplyTimeoutMs = 30000;
    int pumps = 0;
    // Cancels from the fifth event pump on. With a 30 s limit, an end within 5 s can only come
    // from the cancel.
    host().onProcessEvents = [&] { host().cancelled = ++pumps >= 5; };
    device = std::make_unique<RunFileDevice>(QJsonObject{{"size", QJsonObject{{"action", "silence"}}}});
    ASSERT_TRUE(device->Start());
    job.runFilePort = device->Port();
    QElapsedTimer timer;
    timer.start();
    UploadRunFile(host(), job);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(host().log, (QStringList{connected, uploadError, lastResponse}));
    expectFailedRun();
}

// The bar and the end of the send follow the bytes the device took in, not those handed to the
// system, which holds megabytes: the reply's wait starts when the device has (nearly) read the file.
TEST_F(RunFileUploadTest, ASlowDeviceSeesEveryPercentOnceAsItTakesTheBytesIn)
{
    // The reply to the file comes when the slow reader has read it all: on a busy machine that takes
    // longer than the fixture's short limit.
    job.runFileReplyTimeoutMs = 30000;
    writeFile(patternBytes(2 * 1048576));
    const std::vector<int>& percents = recordPercents();
    qint64 wholeFileAtMs = 0;
    // Notes when the bar first shows 100, in ms since the epoch, for comparison with the device's
    // own time stamp.
    host().onProgressChanged = [&](int value) {
        if (value == 100 && wholeFileAtMs == 0)
            wholeFileAtMs = QDateTime::currentMSecsSinceEpoch();
    };
    // Reads of 16384 bytes every 1 ms take at least 128 reads for 2 MiB, enough for more than 20
    // distinct percents.
    run({{"file", QJsonObject{{"read_size", 16384}, {"read_delay", 0.001}}}});
    EXPECT_EQ(host().log.value(1), "Firmware successfully uploaded");
    ASSERT_GT(percents.size(), 20u);
    EXPECT_EQ(percents.front(), 10);
    EXPECT_TRUE(risingOnce(percents));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(device->ReceivedFile() == fileBytes);
    ASSERT_EQ(device->Events("file").size(), 1u);
    // The device gives the time in seconds; it is converted to whole milliseconds.
    const qint64 deviceReadAllAtMs = std::llround(device->Events("file")[0].value("time").toDouble() * 1000);
    EXPECT_LT(deviceReadAllAtMs - wholeFileAtMs, 500) << "the device read on long after the bar showed 100";
}

TEST_F(RunFileUploadTest, NothingListeningIsAConnectionError)
{
    // Listens on a free port and then closes it, leaving a port where nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    job.runFilePort = probe.serverPort();
    probe.close();
    UploadRunFile(host(), job);
    // Nothing is logged; the failure goes only through the host's error report, with a non-empty
    // detail.
    EXPECT_EQ(host().log, QStringList());
    ASSERT_EQ(host().errors.size(), 1u);
    EXPECT_EQ(host().errors[0].first, "Unable to Connect. Please that the proper connection steps have been followed.");
    EXPECT_FALSE(host().errors[0].second.isEmpty());
    EXPECT_EQ(host().completionSteps, 0);
    EXPECT_EQ(host().errorFlags, 0) << "the error report alone raises its flag";
    EXPECT_EQ(host().busyStates, (std::vector<bool>{true, false}));
}

TEST_F(RunFileUploadTest, TheChecksRunBothAndKeepTheDeviceUntouched)
{
    // Both checks run before any connection, and each logs its own two lines; when both fail, the
    // PC check comes first.
    const struct {
        const char* name;
        const char* prefix;
        bool missingFile;
        QStringList log;
    } cases[] = {
        {"PC outside the prefix", "192.168.1", false,
         {"Error: LocalIP = 127.0.0.1", "Error: Please change PC to domain of 192.168.1.*"}},
        {"missing file", "127.0.0", true,
         {"Error: File is not valid", "Error: Please check file path to ensure file exists"}},
        {"both", "10.1", true,
         {"Error: LocalIP = 127.0.0.1", "Error: Please change PC to domain of 10.1.*", "Error: File is not valid",
          "Error: Please check file path to ensure file exists"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshHost(c.prefix);
        if (c.missingFile)
            job.file = files.filePath("missing.RUN");
        else
            writeFile(patternBytes(10));
        // A listening device makes any unwanted connection show up in its events.
        device = std::make_unique<RunFileDevice>();
        ASSERT_TRUE(device->Start());
        job.runFilePort = device->Port();
        UploadRunFile(host(), job);
        EXPECT_EQ(host().log, c.log);
        expectFailedRun();
        // Stopped before its events are read, so none can arrive after the check.
        device->Stop();
        EXPECT_TRUE(device->Events("connect").empty());
    }
}

TEST_F(RunFileUploadTest, NeitherAFolderNorAFileTooLargeToAnnounceIsARunFile)
{
    QFile tooLarge(files.filePath("large.RUN"));  // sparse: takes no room on the disk
    ASSERT_TRUE(tooLarge.open(QIODevice::WriteOnly));
    // 2^31 is 2147483648 bytes; both the folder and this file must be refused as not valid.
    ASSERT_TRUE(tooLarge.resize(qint64(1) << 31));
    tooLarge.close();
    for (const QString& path : {files.path(), tooLarge.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        freshHost();
        job.file = path;
        UploadRunFile(host(), job);
        EXPECT_EQ(host().log, (QStringList{"Error: File is not valid", "Error: Please check file path to ensure file exists"}));
        expectFailedRun();
    }
}

TEST_F(RunFileUploadTest, RepliesWithoutLineEndsEndWhenTheDevicePauses)
{
    // The 5 s applies to each reply; all four pause-ended replies together must still finish
    // inside it.
    job.runFileReplyTimeoutMs = 5000;
    QJsonObject scenario;
    for (const char* step : {"connect", "size", "file", "bootloader"})
        scenario.insert(step, QJsonObject{{"terminator", ""}});
    QElapsedTimer timer;
    timer.start();
    run(scenario);
    EXPECT_EQ(host().log, (QStringList{connected, "Firmware successfully uploaded"}));
    EXPECT_LT(timer.elapsed(), job.runFileReplyTimeoutMs) << "no reply waited for its time limit";
    EXPECT_TRUE(device->ReceivedFile() == fileBytes);
}

TEST_F(RunFileUploadTest, AReplyIsCutAtFourKilobytesAndTheRestIsDiscardedBeforeTheNextCommand)
{
    // 27 bytes of prefix plus 5000 makes 5027. The first 4096 form the reply, and the other 931
    // x's plus the CR are discarded before @FBI and logged with the CR escaped.
    const QByteArray connectReply = "#remoteConn,KIVA Connected " + QByteArray(5000, 'x');
    // 8 + 6000 makes 6008 bytes; the logged refusal holds only the first 4096.
    const QByteArray refusal = "#FBI,NO," + QByteArray(6000, 'y');
    const struct {
        const char* name;
        QJsonObject scenario;
        QStringList log;
    } cases[] = {
        {"accepted", {{"connect", QJsonObject{{"reply", QString::fromLatin1(connectReply)}}}},
         {connected, "Discarded: " + QString(connectReply.size() - 4096, 'x') + "\\r",
          "     Process: SendOnSocketFromSource :-: Finished, success=1", "Firmware successfully uploaded"}},
        {"refused", {{"size", QJsonObject{{"reply", QString::fromLatin1(refusal)}}}},
         {connected, uploadError, lastResponse + QString::fromLatin1(refusal.left(4096))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshHost();
        job.showExtraDetails = true;
        run(c.scenario);
        EXPECT_EQ(host().log.size(), c.log.size());
        // Compared line by line, so a mismatch names the line instead of printing two lists with
        // thousands of characters.
        for (qsizetype i = 0; i < std::min(host().log.size(), c.log.size()); ++i)
            EXPECT_EQ(host().log[i], c.log[i]) << "line " << i;
    }
}

TEST_F(RunFileUploadTest, AtTheReplyLimitTheReplyIsWhatArrived)
{
    job.runFileReplyTimeoutMs = 350;
    QElapsedTimer timer;
    timer.start();
    run({{"size", QJsonObject{{"pieces", 9}, {"piece_delay", 0.1}}}});  // one byte of "#FBI,OK,\\r" at a time
    ASSERT_EQ(host().log.size(), 3) << host().log.join('\n').toStdString();
    EXPECT_EQ(host().log.mid(0, 2), (QStringList{connected, uploadError}));
    const QString response = host().log[2].mid(lastResponse.size());
    EXPECT_TRUE(host().log[2].startsWith(lastResponse));
    EXPECT_FALSE(response.isEmpty());
    EXPECT_TRUE(QStringLiteral("#FBI,OK,").startsWith(response)) << response.toStdString();
    // Only the first few of the nine bytes, sent 0.1 s apart, arrive within 350 ms; fewer than 7
    // shows the later pieces were not waited for.
    EXPECT_LT(response.size(), 7) << "the rest of the reply came after the limit";
    EXPECT_LT(timer.elapsed(), 350 + 2500);
    expectFailedRun();
}

TEST_F(RunFileUploadTest, RepliesSentBeforeTheirCommandAreDiscardedAndAnswerNothing)
{
    job.runFileReplyTimeoutMs = 500;
    for (const bool extraDetails : {true, false}) {
        SCOPED_TRACE(extraDetails);
        freshHost();
        job.showExtraDetails = extraDetails;
        // The device sends its replies early. The connect reply is taken, and the three early ones
        // are discarded before @FBI, so the size command gets no answer and the wait ends at 500
        // ms.
        run({{"early_replies", true}});
        QStringList expected{connected, uploadError, lastResponse};
        if (extraDetails)
            expected.insert(1, "Discarded: #FBI,OK,\\r#FBPREADY\\r#FBI,OK,\\r");
        EXPECT_EQ(host().log, expected);
        expectFailedRun();
        // The run stops after @FBI, so no file bytes are sent.
        EXPECT_EQ(device->Transcript(), "@remoteConn,1\r@FBI,1000\r");
        EXPECT_TRUE(device->Events("file").empty());
    }
}

TEST_F(RunFileUploadTest, ADeviceThatStopsReadingFailsTheSendAfterTheStallLimit)
{
    writeFile(patternBytes(8 * 1048576));
    // A send fails once the device has read nothing for 300 ms; here the device stops reading
    // after 100000 bytes.
    job.runFileSendStallTimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    run({{"file", QJsonObject{{"stop_after", 100000}, {"stop_for", 1}}}});
    EXPECT_EQ(host().log, (QStringList{connected, "Error: Connection lost while uploading", uploadError,
                                       lastResponse + "Error uploading bytes"}));
    expectFailedRun();
    EXPECT_TRUE(device->Events("file").empty());
    EXPECT_EQ(device->Events("fault").size(), 1u);
}

TEST_F(RunFileUploadTest, AFileThatChangesSizeWhileItGoesOutFailsTheRun)
{
    const struct {
        const char* name;
        qint64 newSize;
        const char* error;
    } cases[] = {
        {"grows", 4 * 1048576 + 10, "Error: The run file grew beyond 4194304 bytes while it was sent"},
        {"shrinks", 1048576, "Error: The run file became shorter than 4194304 bytes while it was sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshHost();
        writeFile(patternBytes(4 * 1048576));
        bool changed = false;
        host().onProcessEvents = [&] {  // once the first chunk went out
            // Resizes once, on the first pump after the bar drops below 10, that is, once the file
            // has started going out.
            if (!changed && host().progress < 10) {
                changed = QFile::resize(job.file, c.newSize);
                ASSERT_TRUE(changed);
            }
        };
        run();
        EXPECT_TRUE(changed);
        EXPECT_EQ(host().log, (QStringList{connected, c.error, uploadError, lastResponse + "Error uploading bytes"}));
        expectFailedRun();
        EXPECT_TRUE(device->Events("file").empty()) << "the device did not get a whole file";
    }
}

// The bytes the program holds on the heap now (freed blocks that a sanitizer keeps back do not count).
std::size_t heapInUse()
{
#ifdef __SANITIZE_ADDRESS__
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc's mallinfo2: uordblks counts bytes in allocated arena blocks and hblkhd counts bytes
    // in mmapped blocks, so their sum is the heap in use.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Neither the file's size nor what the device sends while the file goes out shows in the memory the
// run holds, sampled at every turn the run gives the window.
TEST_F(RunFileUploadTest, MemoryStaysFlatWhateverTheFileSizeOrTheDeviceSends)
{
    // 32 MiB of growth is allowed: half the 64 MiB file and a quarter of the 128 MiB flood, so
    // holding either whole would fail.
    constexpr std::size_t allowed = 32 * 1048576;
    const struct {
        const char* name;
        qsizetype fileBytes;
        QJsonObject scenario;
        const char* discarded;
    } cases[] = {
        {"a file of 64 MiB", 64 * 1048576, {}, nullptr},
        {"a flood of 128 MiB", 16 * 1048576, {{"file", QJsonObject{{"flood", 128 * 1048576}}}}, " ... (134217728 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshHost();
        job.showExtraDetails = true;
        writeFile(patternBytes(c.fileBytes));
        fileBytes.clear();  // the test's own copy does not count
        fileBytes.squeeze();
        // Measured after the file is written and the test's copy freed, so only what the run
        // allocates counts.
        const std::size_t before = heapInUse();
        std::size_t peak = before;
        host().onProcessEvents = [&] { peak = std::max(peak, heapInUse()); };
        run(c.scenario);
        // peak starts at before and only grows, so the difference cannot wrap around.
        EXPECT_LT(peak - before, allowed) << "bytes";
        EXPECT_EQ(host().log.last(), "Firmware successfully uploaded") << host().log.join('\n').left(200).toStdString();
        if (c.discarded) {
            // The flood is logged as its first 4096 bytes and then its total, 134217728, which is
            // 128 × 1048576.
            EXPECT_EQ(host().log.filter("Discarded: "), QStringList{"Discarded: " + QString(4096, '~') + c.discarded});
        }
        ASSERT_EQ(device->Events("file").size(), 1u);
        // The device got the whole file: its reported size equals the bytes written.
        EXPECT_EQ(device->Events("file")[0].value("size").toInteger(), c.fileBytes);
    }
}

TEST(RunFileProtocolTest, TheSizeCommandAndTheLoggedReply)
{
    // The size command is @FBI, the decimal size and a CR. LogText writes CR, LF and tab as \r, \n
    // and \t, and other control bytes as \x with two hex digits.
    EXPECT_EQ(RunFileProtocol::FileSizeCommand(1048576), QByteArray("@FBI,1048576\r"));
    EXPECT_EQ(RunFileProtocol::LogText("#OK\r\n\t\x01\x7f"), "#OK\\r\\n\\t\\x01\\x7f");
}

} // namespace
