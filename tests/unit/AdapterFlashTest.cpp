// The adapter flashing run with a recording host and the simulated adapter library.

#include "direct/AdapterFlash.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"
#include "support/SimulatedAdapter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

const QString Corvane = QStringLiteral("Corvane");

class AdapterFlashTest : public ::testing::Test {
protected:
    // Writes the parts of a set "<stem>_<i>_<count><extension>" and returns part `chosen`'s path.
    QString writeSet(int count, int chosen = 1, const QString& stem = QStringLiteral("C5500"),
                     const QString& extension = QStringLiteral(".HEX"))
    {
        for (int i = 1; i <= count; ++i)
            writeFile(partName(stem, i, count, extension));
        return files.filePath(partName(stem, chosen, count, extension));
    }

    static QString partName(const QString& stem, int part, int count, const QString& extension = QStringLiteral(".HEX"))
    {
        return stem + QStringLiteral("_%1_%2").arg(part).arg(count) + extension;
    }

    void writeFile(const QString& name) const
    {
        QFile file(files.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(":00000001FF\n");
    }

    void run(const QString& file, int modelId = 0, const QString& deviceWord = Corvane)
    {
        UploadJob job;
        job.file = file;
        job.modelId = modelId;
        job.deviceWord = deviceWord;
        FlashViaAdapter(host, job);
    }

    // Presses "&Cancel" while this line is being logged.
    void cancelDuring(const QString& line)
    {
        host.onProcessEvents = [this, line] {
            if (host.log.last() == line)
                host.cancelled = true;
        };
    }

    QStringList downloads() const { return adapter.calls().filter(QStringLiteral("adapter_download_hex")); }

    RecordingHost host;
    SimulatedAdapter adapter{host.installFolder.path()};
    QTemporaryDir files;
};

TEST_F(AdapterFlashTest, AGoodRunLogsEveryStepAndEndsDone)
{
    const QString file = writeSet(1);
    run(file);

    EXPECT_THAT(host.log, ElementsAre("Erasing Old Firmware...", "Erased Firmware", "Connecting to Corvane...",
                                      "\tUSB Debug Adapter SN = EC30000A1B2", "\tUSB Debug Adapter Firmware Version = 23",
                                      "\tUSB DLL (USBHID.DLL) Version = 4.1.2", "Uploading File 1 of 1... C5500_1_1.HEX",
                                      "File Uploaded", "Corvane Restarted", "Disconnecting from Corvane...", "",
                                      "Successfully Flashed Corvane"));
    EXPECT_THAT(adapter.journal(),
                ElementsAre("adapter_is_connected()", "adapter_erase(\"\", 1, 0)", "adapter_connect(\"\", 0, 0, 0)",
                            "adapter_serial_number(0, &text)", "adapter_firmware_version()",
                            "adapter_usb_library_version(&text)",
                            "adapter_download_hex(\"" + file + "\", 0, 0, 0, 1, 0)", "adapter_restart_target()",
                            "adapter_disconnect()"));
    // The steps add up to more than 100; the bar stops there.
    EXPECT_THAT(host.progressValues, ElementsAre(0, 4, 5, 10, 15, 20, 80, 85, 95, 100, 100, 100));
    EXPECT_THAT(host.captions, ElementsAre(rcDone));
    EXPECT_EQ(host.completionSteps, 1);
    EXPECT_THAT(host.sounds, ElementsAre(true));
    EXPECT_THAT(host.busyStates, ElementsAre(true, false));
    EXPECT_EQ(host.errorFlags, 0);
}

struct ModelCase {
    const char* name;
    int modelId;
    QString deviceWord;
    int protocol;
    int qx3;
};

void PrintTo(const ModelCase& value, std::ostream* os)
{
    *os << value.name;
}

class AdapterModelTest : public AdapterFlashTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(AdapterModelTest, TheModelChoosesTheProtocolAndNamesTheDevice)
{
    const ModelCase& model = GetParam();
    const QString file = writeSet(1);
    run(file, model.modelId, model.deviceWord);

    const QString protocol = QString::number(model.protocol);
    EXPECT_THAT(adapter.journal(), ::testing::IsSupersetOf({
        "adapter_erase(\"\", 1, " + protocol + ")",
        "adapter_connect(\"\", " + protocol + ", 0, 0)",
        "adapter_download_hex(\"" + file + "\", 0, " + QString::number(model.qx3) + ", 0, 1, " + protocol + ")"}));
    EXPECT_THAT(host.log, ::testing::IsSupersetOf({"Connecting to " + model.deviceWord + "...",
                                                    model.deviceWord + " Restarted",
                                                    "Disconnecting from " + model.deviceWord + "...",
                                                    "Successfully Flashed " + model.deviceWord}));
}

INSTANTIATE_TEST_SUITE_P(Models, AdapterModelTest,
                         ::testing::Values(ModelCase{"Qx3", 5, "QX-III", 1, 1}, ModelCase{"M4430", 11, "4430", 1, 0},
                                           ModelCase{"KvrPlus", 6, "Halcot KVR+", 0, 0},
                                           ModelCase{"Plain", 0, "Corvane", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterFlashTest, TheKvrPlusGoesOnAfterAFailedErase)
{
    adapter.script({"adapter_erase -3"});
    run(writeSet(1), 6, QStringLiteral("Halcot KVR+"));

    EXPECT_EQ(host.log.at(1), "Erased Firmware");
    EXPECT_EQ(host.log.last(), "Successfully Flashed Halcot KVR+");
    EXPECT_EQ(host.errorFlags, 0);
}

TEST_F(AdapterFlashTest, EveryPartOfTheSetIsDownloadedInOrderWhicheverWasChosen)
{
    const QString chosen = writeSet(3, 2);
    run(chosen);

    EXPECT_THAT(host.log.filter("Uploading File"),
                ElementsAre("Uploading File 1 of 3... C5500_1_3.HEX", "Uploading File 2 of 3... C5500_2_3.HEX",
                            "Uploading File 3 of 3... C5500_3_3.HEX"));
    QStringList expected;
    for (int i = 1; i <= 3; ++i)
        expected.append("adapter_download_hex(\"" + files.filePath(partName("C5500", i, 3)) + "\", 0, 0, 0, "
                        + QString::number(i) + ", 0)");
    EXPECT_EQ(adapter.journal().filter("adapter_download_hex"), expected);
    EXPECT_EQ(host.log.last(), "Successfully Flashed Corvane");
}

TEST_F(AdapterFlashTest, ALowerCaseExtensionWorksTheSame)
{
    run(writeSet(2, 1, "C5500", ".hex"));

    EXPECT_EQ(downloads().size(), 2);
    EXPECT_EQ(host.log.last(), "Successfully Flashed Corvane");
}

TEST_F(AdapterFlashTest, SevenPartsRaiseTheBarByEightEach)
{
    run(writeSet(7));

    EXPECT_THAT(host.progressValues, ElementsAre(0, 4, 5, 10, 15, 20, 28, 36, 44, 52, 60, 68, 76, 81, 91, 96, 100, 100));
    EXPECT_EQ(downloads().size(), 7);
}

struct RefusedCase {
    const char* name;
    const char* chosen;
    QStringList present;  // the files written
    const char* error;    // after "Error: ", with <dir> for the folder
};

void PrintTo(const RefusedCase& value, std::ostream* os)
{
    *os << value.name;
}

class RefusedFileTest : public AdapterFlashTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFileTest, NoLibraryCallIsMadeAndTheRunFails)
{
    const RefusedCase& refused = GetParam();
    for (const QString& name : refused.present)
        writeFile(name);
    run(files.filePath(refused.chosen));

    EXPECT_THAT(adapter.journal(), IsEmpty());
    EXPECT_THAT(host.log, ElementsAre("Error: " + QString(refused.error).replace("<dir>", files.path())));
    EXPECT_THAT(host.captions, ElementsAre(rcError));
    EXPECT_EQ(host.errorFlags, efFlashing);
    EXPECT_THAT(host.sounds, ElementsAre(false));
    EXPECT_THAT(host.busyStates, ElementsAre(true, false));
    EXPECT_EQ(host.completionSteps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"CountZero", "C5500_1_0.HEX", {"C5500_1_0.HEX"},
                    "C5500_1_0.HEX does not name a part of a numbered firmware set"},
        RefusedCase{"NoPartDigit", "C5500_x_2.HEX", {"C5500_x_2.HEX"},
                    "C5500_x_2.HEX does not name a part of a numbered firmware set"},
        RefusedCase{"NoCountDigit", "C5500_1_x.HEX", {"C5500_1_x.HEX"},
                    "C5500_1_x.HEX does not name a part of a numbered firmware set"},
        RefusedCase{"TooShort", "1_2.HE", {"1_2.HE"}, "1_2.HE does not name a part of a numbered firmware set"},
        RefusedCase{"MissingPart", "C5500_1_3.HEX", {"C5500_1_3.HEX", "C5500_3_3.HEX"},
                    "Firmware part file not found: <dir>/C5500_2_3.HEX"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    QStringList rules;
    QStringList tail;        // the log's last lines
    bool disconnected;       // the closing disconnect was called
    int lastProgress;
};

void PrintTo(const FailureCase& value, std::ostream* os)
{
    *os << value.name;
}

class AdapterFailureTest : public AdapterFlashTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdapterFailureTest, TheRunEndsFailedAndIdle)
{
    const FailureCase& failure = GetParam();
    adapter.script(failure.rules);
    run(writeSet(3));

    ASSERT_GE(host.log.size(), failure.tail.size());
    EXPECT_EQ(host.log.mid(host.log.size() - failure.tail.size()), failure.tail) << host.log.join('\n').toStdString();
    EXPECT_EQ(adapter.calls().contains("adapter_disconnect"), failure.disconnected);
    EXPECT_THAT(host.captions, ElementsAre(rcError));
    EXPECT_THAT(host.sounds, ElementsAre(false));
    EXPECT_THAT(host.busyStates, ElementsAre(true, false));
    EXPECT_EQ(host.errorFlags, efFlashing);
    EXPECT_EQ(host.completionSteps, 0);
    EXPECT_EQ(host.progress, failure.lastProgress);
}

const QStringList unableToFlash = {"Disconnecting from Corvane...", "*** Unable to Flash Corvane"};

INSTANTIATE_TEST_SUITE_P(
    Steps, AdapterFailureTest,
    ::testing::Values(
        FailureCase{"Erase", {"adapter_erase -3"},
                    {"Erasing Old Firmware...", "Unable to Erase Firmware", "Adapter error -3"}, false, 0},
        FailureCase{"Connect", {"adapter_connect -4"},
                    {"Erased Firmware", "Unable to Connect Corvane...", "Adapter error -4"}, false, 4},
        FailureCase{"SerialNumber", {"adapter_serial_number -6"},
                    QStringList{"Connecting to Corvane...", "Unable to Get USB Device SN", "Adapter error -6"} + unableToFlash,
                    true, 100},
        FailureCase{"LibraryVersion", {"adapter_usb_library_version -7"},
                    QStringList{"\tUSB Debug Adapter Firmware Version = 23", "Unable to get USB DLL Version",
                                "Adapter error -7"} + unableToFlash,
                    true, 100},
        FailureCase{"SecondPart", {"adapter_download_hex@2 -8"},
                    QStringList{"Uploading File 2 of 3... C5500_2_3.HEX", "Unable to Upload file", "Adapter error -8"}
                        + unableToFlash,
                    true, 100},
        FailureCase{"Restart", {"adapter_restart_target -9"},
                    QStringList{"File Uploaded", "Unable to Restart Corvane", "Adapter error -9"} + unableToFlash, true, 100},
        FailureCase{"DisconnectOnly", {"adapter_disconnect -10"},
                    {"Corvane Restarted", "Unable to Disconnect from Corvane", "Adapter error -10",
                     "*** Unable to Flash Corvane"},
                    true, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdapterFlashTest, AFailedPartStopsTheDownloads)
{
    adapter.script({"adapter_download_hex@2 -8"});
    run(writeSet(3));

    EXPECT_EQ(downloads().size(), 2);
    EXPECT_FALSE(adapter.calls().contains("adapter_restart_target"));
}

TEST_F(AdapterFlashTest, NullTextsReadAsEmpty)
{
    adapter.script({"adapter_serial_number.text NULL", "adapter_usb_library_version.text NULL",
                    "adapter_error_text.text NULL", "adapter_restart_target -2"});
    run(writeSet(1));

    EXPECT_TRUE(host.log.contains("\tUSB Debug Adapter SN = "));
    EXPECT_TRUE(host.log.contains("\tUSB DLL (USBHID.DLL) Version = "));
    const qsizetype failed = host.log.indexOf("Unable to Restart Corvane");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(host.log.at(failed + 1), "");
}

TEST_F(AdapterFlashTest, AConnectionLeftOpenIsClosedBeforeTheErase)
{
    adapter.script({"adapter_is_connected 1"});
    run(writeSet(1));

    EXPECT_THAT(adapter.calls().mid(0, 3), ElementsAre("adapter_is_connected", "adapter_disconnect", "adapter_erase"));
    EXPECT_EQ(host.log.last(), "Successfully Flashed Corvane");
}

TEST_F(AdapterFlashTest, ACancelDuringTheEraseLineIsOverwrittenByTheErase)
{
    cancelDuring("Erasing Old Firmware...");
    run(writeSet(2));

    EXPECT_EQ(downloads().size(), 2);
    EXPECT_EQ(host.log.last(), "Successfully Flashed Corvane");
    EXPECT_THAT(host.sounds, ElementsAre(true));
}

TEST_F(AdapterFlashTest, ACancelAfterTheSerialNumberSkipsToTheDisconnect)
{
    cancelDuring("\tUSB Debug Adapter SN = EC30000A1B2");
    run(writeSet(2));

    EXPECT_THAT(adapter.calls(), ElementsAre("adapter_is_connected", "adapter_erase", "adapter_connect",
                                             "adapter_serial_number", "adapter_disconnect"));
    EXPECT_THAT(host.log.mid(3), ElementsAre("\tUSB Debug Adapter SN = EC30000A1B2", "Disconnecting from Corvane...",
                                             "*** Unable to Flash Corvane"));
    EXPECT_EQ(host.errorFlags, efFlashing);
    EXPECT_THAT(host.sounds, ElementsAre(false));
    EXPECT_THAT(host.busyStates, ElementsAre(true, false));
}

TEST_F(AdapterFlashTest, ACancelDuringAnUploadLineFailsThatPart)
{
    cancelDuring("Uploading File 1 of 2... C5500_1_2.HEX");
    run(writeSet(2));

    EXPECT_EQ(downloads().size(), 1);
    EXPECT_THAT(host.log.mid(6), ElementsAre("Uploading File 1 of 2... C5500_1_2.HEX", "Unable to Upload file",
                                             "*** Process Cancelled",
                                             "\tFirmware may not be properly loaded and device may not run",
                                             "\tReload firmware again", "Disconnecting from Corvane...",
                                             "*** Unable to Flash Corvane"));
    EXPECT_THAT(host.captions, ElementsAre(rcError));
    EXPECT_EQ(host.errorFlags, efFlashing);
}

TEST_F(AdapterFlashTest, EveryPressOfCancelCountsEvenAfterTheEraseOverwroteTheFirst)
{
    const QStringList pressedDuring = {"Erasing Old Firmware...", "\tUSB Debug Adapter SN = EC30000A1B2"};
    host.onProcessEvents = [this, pressedDuring] {
        if (pressedDuring.contains(host.log.last()))
            host.cancelled = true;
    };
    run(writeSet(2));

    EXPECT_THAT(adapter.calls(), ElementsAre("adapter_is_connected", "adapter_erase", "adapter_connect",
                                             "adapter_serial_number", "adapter_disconnect"));
    EXPECT_THAT(host.log.mid(1), ElementsAre("Erased Firmware", "Connecting to Corvane...",
                                             "\tUSB Debug Adapter SN = EC30000A1B2", "Disconnecting from Corvane...",
                                             "*** Unable to Flash Corvane"));
    EXPECT_THAT(host.sounds, ElementsAre(false));
    EXPECT_EQ(host.errorFlags, efFlashing);
}

TEST_F(AdapterFlashTest, LibraryTextsAreCutAtFourKilobytesBeforeTheyAreLogged)
{
    const QString serial(10000, QLatin1Char('s'));
    const QString reason(10000, QLatin1Char('e'));
    adapter.script({"adapter_serial_number.text " + serial, "adapter_error_text.text " + reason,
                    "adapter_restart_target -2"});
    run(writeSet(1));

    EXPECT_TRUE(host.log.contains("\tUSB Debug Adapter SN = " + serial.left(4096))) << host.log.join('\n').left(300).toStdString();
    const qsizetype failed = host.log.indexOf("Unable to Restart Corvane");
    ASSERT_GE(failed, 0);
    EXPECT_EQ(host.log.at(failed + 1), reason.left(4096));
}

// A job for the model 0 with one empty part in `folder`.
UploadJob EmptyPartJob(const QTemporaryDir& folder)
{
    UploadJob job;
    job.file = QDir(folder.path()).filePath("C5500_1_1.HEX");
    QFile(job.file).open(QIODevice::WriteOnly);
    job.modelId = 0;
    job.deviceWord = Corvane;
    return job;
}

TEST(AdapterLibraryMissingTest, AMissingFunctionFailsItsStepWithTheLoadersReason)
{
    RecordingHost host;
    SimulatedAdapter adapter(host.installFolder.path(), false);
    QTemporaryDir files;
    const UploadJob job = EmptyPartJob(files);
    ASSERT_TRUE(QFile::exists(job.file));
    FlashViaAdapter(host, job);

    const qsizetype failed = host.log.indexOf("Unable to Restart Corvane");
    ASSERT_GE(failed, 0) << host.log.join('\n').toStdString();
    EXPECT_THAT(host.log.at(failed + 1).toStdString(), StartsWith("USB debug adapter library function missing: "));
    EXPECT_TRUE(host.log.at(failed + 1).endsWith("adapter_restart_target in " + host.installFolder.filePath("libsiutil.so")))
        << host.log.at(failed + 1).toStdString();
    EXPECT_THAT(host.log.mid(failed + 2), ElementsAre("Disconnecting from Corvane...", "*** Unable to Flash Corvane"));
    EXPECT_EQ(adapter.calls().last(), "adapter_disconnect");
    EXPECT_EQ(host.errorFlags, efFlashing);
}

TEST(AdapterLibraryMissingTest, TheRunEndsAtTheEraseWithTheLoadersReason)
{
    QTemporaryDir files;
    const UploadJob job = EmptyPartJob(files);
    ASSERT_TRUE(QFile::exists(job.file));
    {
        // A library that an earlier run in this process loaded from its own folder stays loaded; a
        // run without one must not be handed that copy.
        RecordingHost earlier;
        SimulatedAdapter adapter(earlier.installFolder.path());
        FlashViaAdapter(earlier, job);
        ASSERT_EQ(earlier.log.last(), "Successfully Flashed Corvane");
    }
    RecordingHost host;
    FlashViaAdapter(host, job);

    ASSERT_EQ(host.log.size(), 3);
    EXPECT_THAT(host.log.mid(0, 2), ElementsAre("Erasing Old Firmware...", "Unable to Erase Firmware"));
    EXPECT_THAT(host.log.at(2).toStdString(), StartsWith("USB debug adapter library not found: "));
    EXPECT_TRUE(host.log.at(2).contains("libsiutil.so"));
    EXPECT_THAT(host.captions, ElementsAre(rcError));
    EXPECT_THAT(host.sounds, ElementsAre(false));
    EXPECT_EQ(host.errorFlags, efFlashing);
    EXPECT_THAT(host.busyStates, ElementsAre(true, false));
}

}  // namespace
