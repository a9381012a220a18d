#include "models/DeviceTypes.h"
#include "network/UploadPlan.h"
#include "support/RecordingHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The keys of the plan's set flags, in the order of the trigger table.
QStringList setFlags(const C6000_Boot_Image& plan)
{
    QStringList keys;
    for (const TriggerFile& trigger : TriggerFiles) {
        if (plan.*trigger.Flag)
            keys.append(QLatin1String(trigger.Key));
    }
    return keys;
}

const QStringList firmwareFlags = {"ExecuteBootLoad_M4",  "ExecuteBootLoad_WEB", "ExecuteBootLoad_BLD",
                                   "ExecuteBootLoad_ALE", "ExecuteBootLoad_AIC", "ExecuteBootLoad_ARF",
                                   "ExecuteBootLoad_AAC"};

// The model a fresh installation starts with.
constexpr int freshModel = ModelC6600;

class UploadPlanTest : public ::testing::Test {
protected:
    // The program's settings file holding these options, read first after they are written.
    IniFile& settingsWithOptions(const QByteArray& options)
    {
        QFile file(host.Settings().path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[C6600_OPTIONS]\r\n" + options);
        return host.Settings();
    }

    RecordingHost host;
};

TEST_F(UploadPlanTest, BuiltInPlanByExtensionAndModel)
{
    struct Case {
        const char* extension;
        const char* model;
        int kind;
        QByteArray name;
        QByteArray description;
        QStringList flags;
        int triggerCount;
        bool softReset;
    };
    const Case cases[] = {
        {".BIN", "4", ikFirmware, "BootImage", "Firmware", firmwareFlags, 7, true},
        {".bin", "4", ikFirmware, "BootImage", "Firmware", firmwareFlags, 7, true},
        {".HEX", "4", ikFirmware, "BootImage", "Firmware", firmwareFlags, 7, true},
        {"", "4", ikFirmware, "BootImage", "Firmware", firmwareFlags, 7, true},
        {".pmap", "4", ikFirmware, "BootImage", "Firmware", firmwareFlags, 7, true},
        {".PMAP", "4", ikProtocolMap, "ProtocolMap", "Protocol Map", {}, 0, false},
        {".WEBI", "13", ikWebImage, "WebImage", "Web Image", {}, 0, false},
        {".TTAB", "4", ikThermoTables, "ThermoTables", "Thermo Tables", {}, 0, false},
        {".CLBIN", "14", ikLogicController, "LogicController", "Corvane Logic", {}, 0, false},
        {".CRF", "4", ikConfigRestore, "C6600_Config_Upload", "Configuration Restore", {"ExecuteBootLoad_CFG"}, 1, true},
        {".CRF", "10", ikConfigRestore, "C6600_Config_Upload", "Configuration Restore", {"ExecuteBootLoad_CFG"}, 1, true},
        {".CRF", "13", ikConfigRestore, "Config_Upload", "Configuration Restore", {"ExecuteBootLoad_CFG"}, 1, true},
        {".CDF", "14", ikConfigRestore, "Config_Upload", "Configuration Restore", {"ExecuteBootLoad_CFG"}, 1, true},
        {".CDF", "4", ikConfigRestore, "C6600_Config_Upload", "Configuration Restore", {"ExecuteBootLoad_CFG"}, 1, true},
    };
    for (const Case& c : cases) {
        const C6000_Boot_Image plan =
            GetBootImagePlan(QLatin1String(c.extension), QByteArray(c.model).toInt(), host.Settings());
        const std::string label = std::string(c.extension) + " model " + c.model;
        EXPECT_EQ(plan.Kind, c.kind) << label;
        EXPECT_EQ(plan.Name, c.name) << label;
        EXPECT_EQ(plan.Description, c.description) << label;
        EXPECT_EQ(setFlags(plan), c.flags) << label;
        EXPECT_EQ(plan.TriggerCount, c.triggerCount) << label;
        EXPECT_EQ(plan.SoftReset, c.softReset) << label;
    }
}

TEST_F(UploadPlanTest, OverrideWithNoOtherKeyGivesTheKeyDefaultsForEveryKind)
{
    IniFile& settings = settingsWithOptions("override=1\r\n");
    const int model = ModelC6700;
    for (const char* extension : {".BIN", ".WEBI", ".PMAP", ".TTAB", ".CLBIN", ".CRF", ".CDF", ".HEX"}) {
        const C6000_Boot_Image plan =
            GetBootImagePlan(QLatin1String(extension), model, settings);
        EXPECT_EQ(plan.Name, "BootImage") << extension;
        EXPECT_EQ(plan.Description, "Custom") << extension;
        EXPECT_EQ(setFlags(plan), QStringList({"ExecuteBootLoad_M4", "ExecuteBootLoad_WEB", "ExecuteBootLoad_BLD"}))
            << extension;
        EXPECT_EQ(plan.TriggerCount, 3) << extension;
        EXPECT_TRUE(plan.SoftReset) << extension;
    }
    EXPECT_EQ(GetBootImagePlan(QStringLiteral(".CRF"), model, settings).Kind,
              ikConfigRestore);
    EXPECT_EQ(GetBootImagePlan(QStringLiteral(".PMAP"), model, settings).Kind,
              ikProtocolMap);
    EXPECT_EQ(GetBootImagePlan(QStringLiteral(".HEX"), model, settings).Kind, ikFirmware);
}

TEST_F(UploadPlanTest, OverrideWithEveryFlagSetCountsAll23)
{
    QByteArray options = "override=1\r\nbinaryFile=CustomImage\r\nSoftReset=0\r\n";
    for (const TriggerFile& trigger : TriggerFiles)
        options += QByteArray(trigger.Key) + "=1\r\n";
    IniFile& settings = settingsWithOptions(options);
    const C6000_Boot_Image plan = GetBootImagePlan(QStringLiteral(".BIN"), freshModel, settings);
    EXPECT_EQ(plan.TriggerCount, 23);
    EXPECT_EQ(setFlags(plan).size(), 23);
    EXPECT_EQ(plan.Name, "CustomImage");
    EXPECT_FALSE(plan.SoftReset);
}

TEST_F(UploadPlanTest, OverrideCanClearTheDefaultFlags)
{
    IniFile& settings = settingsWithOptions(
        "override=1\r\nExecuteBootLoad_M4=0\r\nExecuteBootLoad_WEB=0\r\nExecuteBootLoad_BLD=0\r\nRestoreFirmware_M0=1\r\n");
    const C6000_Boot_Image plan = GetBootImagePlan(QStringLiteral(".BIN"), freshModel, settings);
    EXPECT_EQ(setFlags(plan), QStringList({"RestoreFirmware_M0"}));
    EXPECT_EQ(plan.TriggerCount, 1);
}

TEST_F(UploadPlanTest, KeysAreIgnoredWithoutOverride)
{
    IniFile& settings = settingsWithOptions("override=0\r\nbinaryFile=Other\r\nExecuteBootLoad_ALL=1\r\nSoftReset=0\r\n");
    const C6000_Boot_Image plan = GetBootImagePlan(QStringLiteral(".BIN"), freshModel, settings);
    EXPECT_EQ(plan.Name, "BootImage");
    EXPECT_EQ(setFlags(plan), firmwareFlags);
    EXPECT_TRUE(plan.SoftReset);
}

C6000_Boot_Image planWith(std::initializer_list<bool C6000_Boot_Image::*> flags)
{
    C6000_Boot_Image plan;
    for (bool C6000_Boot_Image::*flag : flags)
        (plan.*flag) = true;
    return plan;
}

TEST_F(UploadPlanTest, ConfirmationNameOfTheOptionMask)
{
    using P = C6000_Boot_Image;
    const std::initializer_list<bool P::*> firmware = {&P::ExecuteBootLoad_M4,  &P::ExecuteBootLoad_WEB,
                                                       &P::ExecuteBootLoad_BLD, &P::ExecuteBootLoad_ALE,
                                                       &P::ExecuteBootLoad_AIC, &P::ExecuteBootLoad_ARF};
    C6000_Boot_Image firmwareWithAac = planWith(firmware);
    firmwareWithAac.ExecuteBootLoad_AAC = true;
    C6000_Boot_Image everyFlag;
    for (const TriggerFile& trigger : TriggerFiles)
        everyFlag.*trigger.Flag = true;
    struct Case {
        const char* name;
        C6000_Boot_Image plan;
        bool legacyConfig;
        QByteArray expected;
    };
    const Case cases[] = {
        {"firmware flags", firmwareWithAac, false, "UpdateFlags_09800D80"},
        {"firmware flags without AAC", planWith(firmware), false, "UpdateFlags_09800D00"},
        {"CFG only", planWith({&P::ExecuteBootLoad_CFG}), false, "UpdateFlags_00000020"},
        {"CFG only, legacy configuration", planWith({&P::ExecuteBootLoad_CFG}), true, "UpdateFlags_00001000"},
        {"ALL only", planWith({&P::ExecuteBootLoad_ALL}), false, "UpdateFlags_80000000"},
        {"flags without bits",
         planWith({&P::ExecuteBootLoad_Full, &P::ExecuteFirmwareSave_M4, &P::ExecuteFirmwareSave_M0,
                   &P::ExecuteFirmwareSave_WEB, &P::RestoreFirmware_M4, &P::RestoreFirmware_M0, &P::RestoreFirmware_WEB}),
         false, "UpdateFlags_00000000"},
        {"every flag", everyFlag, false, "UpdateFlags_8B80EFA3"},
        {"every flag, legacy configuration", everyFlag, true, "UpdateFlags_8B80FF83"},
        {"no flag", {}, true, "UpdateFlags_00000000"},
    };
    bool legacyConfigFirmware = false;
    for (const Case& c : cases) {
        legacyConfigFirmware = c.legacyConfig;
        EXPECT_EQ(ExpectedUpdateFlagsName(c.plan, legacyConfigFirmware), c.expected) << c.name;
    }
    legacyConfigFirmware = false;
    EXPECT_EQ(
        ExpectedUpdateFlagsName(GetBootImagePlan(QStringLiteral(".BIN"), freshModel, host.Settings()),
                                legacyConfigFirmware),
        "UpdateFlags_09800D80");
}

TEST(UpperExtensionTest, OnlyTheLastSuffixOfTheNameCounts)
{
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/data/BootImage.bin", ".BIN"},
        {"Config.Crf", ".CRF"},
        {"/data/v1.2/BootImage", ""},
        {"/data/webimage.tar.webi", ".WEBI"},
        {"/data/noextension", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpperExtension(QLatin1String(c.path)), QLatin1String(c.extension)) << c.path;
}

TEST(TriggerTableTest, SendingOrderFoldersAndNames)
{
    QStringList names;
    QStringList configFolder;
    QStringList secondGenerationNames;
    for (const TriggerFile& trigger : TriggerFiles) {
        names.append(QLatin1String(trigger.NameFor(false)));
        if (QByteArray(trigger.Folder) == "config")
            configFolder.append(QLatin1String(trigger.Name));
        else
            EXPECT_STREQ(trigger.Folder, "bin");
        if (QByteArray(trigger.NameFor(true)) != trigger.Name)
            secondGenerationNames.append(QLatin1String(trigger.NameFor(true)));
    }
    const QStringList sendingOrder = {
        "RestoreFirmware.M4",     "RestoreFirmware.M0",     "RestoreFirmware.WEB",     "ExecuteBootLoad.M4",
        "ExecuteBootLoad.WEB",    "ExecuteBootLoad.Full",   "ExecuteBootLoad.M0",      "ExecuteBootLoad.RM4",
        "ExecuteBootLoad.RM0",    "ExecuteBootLoad.BLD",    "ExecuteBootLoad.RWEB",    "ExecuteBootLoad.LOG",
        "ExecuteBootLoad.MAP",    "ExecuteBootLoad.TAB",    "ExecuteBootLoad.ALE",     "ExecuteBootLoad.AIC",
        "ExecuteBootLoad.ARF",    "ExecuteBootLoad.AAC",    "ExecuteBootLoad.ALL",     "ExecuteFirmwareSave.M4",
        "ExecuteFirmwareSave.M0", "ExecuteFirmwareSave.WEB", "ExecuteBootLoad.CFG",
    };
    EXPECT_EQ(names, sendingOrder);
    EXPECT_EQ(configFolder, QStringList({"ExecuteBootLoad.CFG"}));
    EXPECT_EQ(secondGenerationNames, QStringList({"ExecuteBootLoad.AAO"}));

    // Every flag of the plan appears once, under the key that names it.
    QSet<QString> keys;
    for (const TriggerFile& trigger : TriggerFiles) {
        keys.insert(QLatin1String(trigger.Key));
        C6000_Boot_Image plan;
        plan.*trigger.Flag = true;
        EXPECT_EQ(setFlags(plan), QStringList({QLatin1String(trigger.Key)}));
    }
    EXPECT_EQ(keys.size(), 23);
}

class TriggerFilesTest : public UploadPlanTest {
protected:
    bool targetIsG2 = false;
    QStringList localFiles() const
    {
        return QDir(host.workFolder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(TriggerFilesTest, FirstAndSecondGeneration)
{
    const C6000_Boot_Image firmware =
        GetBootImagePlan(QStringLiteral(".BIN"), freshModel, host.Settings());

    targetIsG2 = false;
    CreateTriggerFiles(firmware, targetIsG2, host.RunWorkFolder());
    QStringList expected = {"ExecuteBootLoad.AAC", "ExecuteBootLoad.AIC", "ExecuteBootLoad.ALE", "ExecuteBootLoad.ARF",
                            "ExecuteBootLoad.BLD", "ExecuteBootLoad.M4",  "ExecuteBootLoad.WEB", "SoftReset.exe"};
    EXPECT_EQ(localFiles(), expected);
    for (const QString& name : localFiles())
        EXPECT_EQ(QFileInfo(host.workFolder.filePath(name)).size(), 0) << name.toStdString();

    for (const QString& name : localFiles())
        QFile::remove(host.workFolder.filePath(name));
    targetIsG2 = true;
    CreateTriggerFiles(firmware, targetIsG2, host.RunWorkFolder());
    expected.replace(0, QStringLiteral("ExecuteBootLoad.AAO"));
    expected.sort();
    EXPECT_EQ(localFiles(), expected);
}

TEST_F(TriggerFilesTest, OnlyTheElevenLocalTriggersAndTheResetAreMade)
{
    C6000_Boot_Image everyFlag;
    for (const TriggerFile& trigger : TriggerFiles)
        everyFlag.*trigger.Flag = true;
    CreateTriggerFiles(everyFlag, targetIsG2, host.RunWorkFolder());
    EXPECT_EQ(localFiles(), QStringList({"ExecuteBootLoad.AAC", "ExecuteBootLoad.AIC", "ExecuteBootLoad.ALE",
                                         "ExecuteBootLoad.ARF", "ExecuteBootLoad.BLD", "ExecuteBootLoad.CFG",
                                         "ExecuteBootLoad.LOG", "ExecuteBootLoad.M4", "ExecuteBootLoad.MAP",
                                         "ExecuteBootLoad.TAB", "ExecuteBootLoad.WEB", "SoftReset.exe"}));
}

TEST_F(TriggerFilesTest, ConfigurationPlanAndExistingFiles)
{
    {
        QFile existing(host.workFolder.filePath(QStringLiteral("SoftReset.exe")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
    }
    CreateTriggerFiles(GetBootImagePlan(QStringLiteral(".CRF"), freshModel, host.Settings()), targetIsG2,
                       host.RunWorkFolder());
    EXPECT_EQ(localFiles(), QStringList({"ExecuteBootLoad.CFG", "SoftReset.exe"}));
    QFile existing(host.workFolder.filePath(QStringLiteral("SoftReset.exe")));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "kept");
}

} // namespace
