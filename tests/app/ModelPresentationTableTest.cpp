#include "app/FrmMain.h"
#include "app/ModelPresentationTable.h"
#include "models/DeviceTypes.h"
#include "models/ModelQueries.h"
#include "platform/prompts/FileFilter.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const networkFilter6600 =
    "Corvane 6600 Files (*.BIN,*.PMAP,*.CLBIN,*.WEBI,*.CRF,*.CDF)|C6600*.BIN;BootImage.bin;*.pmap;ProtocolMap.bin;"
    "*.clbin;LogicController.bin;*.webi;WebImage.bin;*.crf|Corvane 6600 Flash File (*.BIN)|C6600*.BIN;BootImage.bin|"
    "Corvane 6600 Protocol Map File (*.PMAP)|*.pmap;ProtocolMap.bin|Corvane 6600 Corvane Logic File (*.CLBIN)|"
    "*.clbin;LogicController.bin|Corvane 6600 Web Image File (*.WEBI)|*.webi;WebImage.bin|Corvane 6600 Configuration "
    "Restore File (*.CRF)|*.crf|Corvane 6600 Archive (*.CDF)|*.cdf";

const char* const browserLine = "Browser to the Corvane's IP Address to set Date/Time";
const char* const pellardProLine = "Start Pellard Pro to set Date/Time";

struct Row {
    int id;
    const char* extension;
    const char* filter;  // nullptr: the network filter of the model
    const char* file;
    const char* word;
    ReminderKind reminder;
    const char* completion;
};

const Row rows[] = {
    {0, "HEX", "Corvane 5500 Flash File (*.HEX)|C5500*_1_*.HEX", "5500_flash.rtf", "Corvane", ReminderKind::Adapter,
     pellardProLine},
    {1, "HEX", "Corvane 5600 Flash File (*.HEX)|C5600_EFM*_1_*.HEX", "5600_flash.rtf", "Corvane", ReminderKind::Adapter,
     pellardProLine},
    {2, "HEX", "Corvane 5600 (Wireless) Flash File (*.HEX)|C5600W_EFM*_1_*.HEX", "5600W_flash.rtf", "Corvane",
     ReminderKind::Adapter, pellardProLine},
    {3, "HEX", "Corvane 5700 Flash File (*.HEX)|C5700*_1_*.HEX", "5700_flash.rtf", "Corvane", ReminderKind::Adapter,
     pellardProLine},
    {4, "BIN", nullptr, "6600_flash.rtf", "Corvane", ReminderKind::Network, browserLine},
    {5, "HEX", "QX-III Flash File (*.HEX)|QX-III*_1_*.HEX", "QX-III_flash.rtf", "QX-III", ReminderKind::Adapter,
     "Start QX-III Interface to set Date/Time"},
    {6, "HEX", "KVR+ Flash File (*.HEX)|KVR+*_1_*.HEX", "KVR+_flash.rtf", "Halcot KVR+", ReminderKind::Adapter,
     "Start KVR+ Interface to set Date/Time"},
    {7, "HEX", "Rimwell 7000 Flash File (*.HEX)|R7000*_1_*.HEX", "RW7000_flash.rtf", "Corvane", ReminderKind::Adapter,
     "Reconfigure Rimwell 7000 from faceplate"},
    {8, "HEX", "Pivotherm 8000 Plus Flash File (*.HEX)|PV8000P*_1_*.HEX", "PV8000Plus_flash.rtf", "Corvane",
     ReminderKind::Adapter, "Reconfigure Pivotherm from  LCD display"},
    {9, "RUN", "J7 Files (*.RUN)|*.RUN", "J7_flash.rtf", "Corvane", ReminderKind::RunFile,
     "Download appropriate setup file"},
    {10, "BIN", "QK Prismel Display Files (*.BIN)|QkMeterKT_*.BIN", "QKDisplay_flash.rtf", "Corvane",
     ReminderKind::Network, browserLine},
    {11, "HEX", "4430 Flash File (*.HEX)|4430*_1_*.HEX", "4430_flash.rtf", "4430", ReminderKind::Adapter,
     "Start 4430 Interface to set Date/Time"},
    {12, "HEX", "Corvane 5605 Flash File (*.HEX)|C5605_EFM*_1_*.HEX", "5605_flash.rtf", "Corvane",
     ReminderKind::Adapter, pellardProLine},
    {13, "BIN", nullptr, "6700_flash.rtf", "Corvane", ReminderKind::Network, browserLine},
    {14, "BIN", nullptr, "6800_flash.rtf", "Corvane", ReminderKind::Network, browserLine},
};

TEST(ModelPresentationTableTest, EveryModelHasItsRow)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const ModelPresentation* row = FindModelPresentation(r.id);
        ASSERT_NE(row, nullptr);
        const QString shortName = DeviceTable[static_cast<size_t>(r.id)].ShortName;
        const QString filter = r.filter ? QLatin1String(r.filter)
                                        : QString::fromLatin1(networkFilter6600).replace(QStringLiteral("6600"), shortName);
        EXPECT_EQ(row->defaultExtension, QLatin1String(r.extension));
        EXPECT_EQ(row->filter, filter);
        EXPECT_EQ(row->instructionsFile, QLatin1String(r.file));
        EXPECT_EQ(row->deviceWord, QByteArray(r.word));
        EXPECT_LE(row->deviceWord.size(), 19);
        EXPECT_EQ(row->reminder, r.reminder);
        EXPECT_EQ(row->completionLine, QLatin1String(r.completion));
    }
}

TEST(ModelPresentationTableTest, ReminderKindFollowsTheModelsFamily)
{
    for (int id = 0; id < DeviceCount; ++id) {
        const ReminderKind expected = IsNetworkModel(id, false) ? ReminderKind::Network
                                      : IsAdapterModel(id)      ? ReminderKind::Adapter
                                                                : ReminderKind::RunFile;
        EXPECT_EQ(FindModelPresentation(id)->reminder, expected) << id;
    }
}

TEST(ModelPresentationTableTest, IdsOutsideTheTableHaveNoRow)
{
    for (int id : {-1, 15, 32767})
        EXPECT_EQ(FindModelPresentation(id), nullptr) << id;
}

TEST(ModelPresentationTableTest, NetworkFiltersOf6700And6800ReplaceEvery6600)
{
    const QString filter6800 = NetworkFilter(QStringLiteral("6800"));
    EXPECT_FALSE(filter6800.contains(QStringLiteral("6600")));
    EXPECT_TRUE(filter6800.startsWith(QStringLiteral("Corvane 6800 Files (*.BIN,")));
    EXPECT_TRUE(filter6800.contains(QStringLiteral("|C6800*.BIN;BootImage.bin;")));
    EXPECT_TRUE(filter6800.contains(QStringLiteral("|Corvane 6800 Flash File (*.BIN)|C6800*.BIN;BootImage.bin|")));
    // Seven entries: a description and a pattern list each; the first lists no archive pattern.
    const QStringList parts = filter6800.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 14);
    EXPECT_FALSE(parts[1].contains(QStringLiteral("cdf")));
    EXPECT_EQ(parts[13], QStringLiteral("*.cdf"));
}

TEST(ModelPresentationTableTest, ReminderAndCompletionTexts)
{
    EXPECT_EQ(ReminderLines(ReminderKind::Adapter),
              QStringList({"**************** Attach Adapter *****************", "Plug USB Debug Adapter into Device",
                           "Attach USB cable between Adapter and Laptop"}));
    EXPECT_EQ(ReminderLines(ReminderKind::Network),
              QStringList({"******************* Reminder ********************",
                           "Ensure that device is accessable through Internet"}));
    EXPECT_EQ(ReminderLines(ReminderKind::RunFile),
              QStringList({"******************* Reminder ********************",
                           "Depending upon model plug Fiber Modem or Ethernet cable into Device",
                           "Ensure that PC is set to address: 192.168.1.xxx"}));
    EXPECT_EQ(CompletionLines(*FindModelPresentation(7)),
              QStringList({"*************** Completion Steps ****************", "Reconfigure Rimwell 7000 from faceplate"}));
}

TEST(ModelPresentationTableTest, FiltersMatchFileNamesRegardlessOfCase)
{
    struct MatchCase {
        int id;
        int entry;
        QStringList matching;
        QStringList other;
    };
    const MatchCase cases[] = {
        {4, 1, {"c6600_2152.bin", "C6600_2152.BIN", "bootimage.BIN"}, {"C6700_2152.BIN", "c6600_2152.pmap"}},
        {4, 0, {"C6600_2152.BIN", "ProtocolMap.bin", "x.PMAP", "y.CLBin", "site.crf"}, {"saved.cdf", "C6800_1.bin"}},
        {4, 6, {"Saved.CDF"}, {"Saved.crf"}},
        {14, 1, {"c6800_2200.bin", "BootImage.bin"}, {"c6600_2200.bin"}},
        {10, 0, {"QkMeterKT_12.BIN", "qkmeterkt_12.bin"}, {"QkMeter_12.BIN"}},
        {0, 0, {"C5500_2_1_x.HEX", "c5500_2_1_x.hex"}, {"C5500_2_2_x.HEX", "C5600_2_1_x.HEX"}},
        {6, 0, {"KVR+_3_1_a.hex"}, {"KVR_3_1_a.hex"}},
        {9, 0, {"setup.RUN", "setup.run"}, {"setup.bin"}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " entry " << c.entry);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : c.matching + c.other) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const FileFilterEntry entry = ParseFileFilter(FindModelPresentation(c.id)->filter).at(c.entry);
        // Without QDir::CaseSensitive the patterns match as the file dialog matches them.
        QStringList found = QDir(dir.path()).entryList(entry.patterns, QDir::Files);
        QStringList expected = c.matching;
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

} // namespace
