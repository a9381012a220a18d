/*
 * Turns an upload file's extension and the settings into a plan: the remote base name, the words
 * for messages, the trigger files the bootloader is sent, how many there are, and whether the
 * device is reset. GetBootImagePlan either builds the plan wholly from the [C6600_OPTIONS]
 * override, or starts from the firmware plan and narrows it for companion images and configuration
 * restores. The table TriggerFiles drives the rest. countSetFlags, CreateTriggerFiles and
 * ExpectedUpdateFlagsName each walk it and read the plan's flag through its member pointer, so a
 * flag missing from the table is never counted, made or confirmed.
 */
#include "network/UploadPlan.h"

#include "models/ModelQueries.h"
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QFileInfo>

using Plan = C6000_Boot_Image;

// Only M4, WEB and BLD have a KeyDefault of true. An override section that sets none of the keys
// therefore plans exactly those three triggers, with a TriggerCount of 3. Only the AAC entry has a
// second-generation name; every other entry uses Name for both targets.
const std::array<TriggerFile, 23> TriggerFiles = {{
    {&Plan::RestoreFirmware_M4, "RestoreFirmware_M4", false, "RestoreFirmware.M4", nullptr, "bin", 0, 0, false},
    {&Plan::RestoreFirmware_M0, "RestoreFirmware_M0", false, "RestoreFirmware.M0", nullptr, "bin", 0, 0, false},
    {&Plan::RestoreFirmware_WEB, "RestoreFirmware_WEB", false, "RestoreFirmware.WEB", nullptr, "bin", 0, 0, false},
    {&Plan::ExecuteBootLoad_M4, "ExecuteBootLoad_M4", true, "ExecuteBootLoad.M4", nullptr, "bin", 0x100, 0x100, true},
    {&Plan::ExecuteBootLoad_WEB, "ExecuteBootLoad_WEB", true, "ExecuteBootLoad.WEB", nullptr, "bin", 0x1000000,
     0x1000000, true},
    {&Plan::ExecuteBootLoad_Full, "ExecuteBootLoad_Full", false, "ExecuteBootLoad.Full", nullptr, "bin", 0, 0, false},
    {&Plan::ExecuteBootLoad_M0, "ExecuteBootLoad_M0", false, "ExecuteBootLoad.M0", nullptr, "bin", 0x200, 0x200, false},
    {&Plan::ExecuteBootLoad_RM4, "ExecuteBootLoad_RM4", false, "ExecuteBootLoad.RM4", nullptr, "bin", 0x1, 0x1, false},
    {&Plan::ExecuteBootLoad_RM0, "ExecuteBootLoad_RM0", false, "ExecuteBootLoad.RM0", nullptr, "bin", 0x2, 0x2, false},
    {&Plan::ExecuteBootLoad_BLD, "ExecuteBootLoad_BLD", true, "ExecuteBootLoad.BLD", nullptr, "bin", 0x8000000,
     0x8000000, true},
    {&Plan::ExecuteBootLoad_RWEB, "ExecuteBootLoad_RWEB", false, "ExecuteBootLoad.RWEB", nullptr, "bin", 0x2000000,
     0x2000000, false},
    {&Plan::ExecuteBootLoad_LOG, "ExecuteBootLoad_LOG", false, "ExecuteBootLoad.LOG", nullptr, "bin", 0x8000, 0x8000,
     true},
    {&Plan::ExecuteBootLoad_MAP, "ExecuteBootLoad_MAP", false, "ExecuteBootLoad.MAP", nullptr, "bin", 0x2000, 0x2000,
     true},
    {&Plan::ExecuteBootLoad_TAB, "ExecuteBootLoad_TAB", false, "ExecuteBootLoad.TAB", nullptr, "bin", 0x4000, 0x4000,
     true},
    {&Plan::ExecuteBootLoad_ALE, "ExecuteBootLoad_ALE", false, "ExecuteBootLoad.ALE", nullptr, "bin", 0x800, 0x800, true},
    {&Plan::ExecuteBootLoad_AIC, "ExecuteBootLoad_AIC", false, "ExecuteBootLoad.AIC", nullptr, "bin", 0x400, 0x400, true},
    {&Plan::ExecuteBootLoad_ARF, "ExecuteBootLoad_ARF", false, "ExecuteBootLoad.ARF", nullptr, "bin", 0x800000,
     0x800000, true},
    {&Plan::ExecuteBootLoad_AAC, "ExecuteBootLoad_AAC", false, "ExecuteBootLoad.AAC", "ExecuteBootLoad.AAO", "bin", 0x80,
     0x80, true},
    {&Plan::ExecuteBootLoad_ALL, "ExecuteBootLoad_ALL", false, "ExecuteBootLoad.ALL", nullptr, "bin", 0x80000000,
     0x80000000, false},
    {&Plan::ExecuteFirmwareSave_M4, "ExecuteFirmwareSave_M4", false, "ExecuteFirmwareSave.M4", nullptr, "bin", 0, 0,
     false},
    {&Plan::ExecuteFirmwareSave_M0, "ExecuteFirmwareSave_M0", false, "ExecuteFirmwareSave.M0", nullptr, "bin", 0, 0,
     false},
    {&Plan::ExecuteFirmwareSave_WEB, "ExecuteFirmwareSave_WEB", false, "ExecuteFirmwareSave.WEB", nullptr, "bin", 0, 0,
     false},
    {&Plan::ExecuteBootLoad_CFG, "ExecuteBootLoad_CFG", false, "ExecuteBootLoad.CFG", nullptr, "config", 0x20, 0x1000,
     true},
}};

namespace {


// Maps an upper-case extension, dot included, to a kind. The match is exact and case-sensitive, so
// callers pass UpperExtension's result.
struct ExtensionKind {
    const char* extension;
    BootImageKind kind;
};

const ExtensionKind extensionKinds[] = {
    {".BIN", ikFirmware},      {".PMAP", ikProtocolMap}, {".WEBI", ikWebImage},         {".TTAB", ikThermoTables},
    {".CRF", ikConfigRestore}, {".CDF", ikConfigRestore}, {".CLBIN", ikLogicController},
};

// The plans of the files that go up without triggers.
struct CompanionPlan {
    BootImageKind kind;
    const char* name;
    const char* description;
};

// A kind listed here takes its name and description from the entry and loses every firmware
// trigger and the reset.
const CompanionPlan companionPlans[] = {
    {ikWebImage, "WebImage", "Web Image"},
    {ikProtocolMap, "ProtocolMap", "Protocol Map"},
    {ikThermoTables, "ThermoTables", "Thermo Tables"},
    {ikLogicController, "LogicController", "Corvane Logic"},
};

// The seven flags the firmware plan sets, which gives it a TriggerCount of 7; companions and
// configuration restores clear them. ExecuteBootLoad_CFG is not among them, so clearing them
// leaves it as it was.
constexpr bool Plan::*firmwareFlags[] = {
    &Plan::ExecuteBootLoad_M4,  &Plan::ExecuteBootLoad_WEB, &Plan::ExecuteBootLoad_BLD, &Plan::ExecuteBootLoad_ALE,
    &Plan::ExecuteBootLoad_AIC, &Plan::ExecuteBootLoad_ARF, &Plan::ExecuteBootLoad_AAC,
};

const QString optionsSection = QStringLiteral("C6600_OPTIONS");

BootImageKind kindOfExtension(const QString& extension)
{
    for (const ExtensionKind& entry : extensionKinds) {
        if (extension == QLatin1String(entry.extension))
            return entry.kind;
    }
    // Any extension missing from the table, including an empty one, plans as firmware.
    return ikFirmware;
}

int countSetFlags(const Plan& plan)
{
    int count = 0;
    // Counts only the flags reachable through TriggerFiles, each entry once.
    for (const TriggerFile& trigger : TriggerFiles)
        count += plan.*trigger.Flag ? 1 : 0;
    return count;
}

void setFirmwareFlags(Plan& plan, bool set)
{
    for (bool Plan::*flag : firmwareFlags)
        plan.*flag = set;
}

Plan firmwarePlan()
{
    Plan plan;
    plan.Name = "BootImage";
    plan.Description = "Firmware";
    plan.Kind = ikFirmware;
    setFirmwareFlags(plan, true);
    plan.TriggerCount = countSetFlags(plan);
    plan.SoftReset = true;
    return plan;
}

} // namespace

QString UpperExtension(const QString& path)
{
    // QFileInfo::suffix takes the text after the last dot, so "image.tar.bin" gives ".BIN". A name
    // with no dot gives an empty string, which then plans as firmware.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

C6000_Boot_Image GetBootImagePlan(const QString& extension, int modelId, IniFile& settings)
{
    const BootImageKind kind = kindOfExtension(extension);

    // With the override set, nothing of the firmware plan is used. Every trigger flag comes from
    // its key or its KeyDefault, and SoftReset defaults to true. The kind still follows the
    // extension.
    if (settings.ReadBool(optionsSection, QStringLiteral("override"), false)) {
        Plan plan;
        plan.Name = settings.ReadString(optionsSection, QStringLiteral("binaryFile"), QStringLiteral("BootImage"))
                        .toLocal8Bit();
        plan.Description = "Custom";
        plan.Kind = kind;
        for (const TriggerFile& trigger : TriggerFiles)
            plan.*trigger.Flag = settings.ReadBool(optionsSection, QLatin1String(trigger.Key), trigger.KeyDefault);
        plan.TriggerCount = countSetFlags(plan);
        plan.SoftReset = settings.ReadBool(optionsSection, QStringLiteral("SoftReset"), true);
        return plan;
    }

    Plan plan = firmwarePlan();
    plan.Kind = kind;
    // The loop does not stop at a match, but the kinds in companionPlans are distinct, so at most
    // one entry applies.
    for (const CompanionPlan& companion : companionPlans) {
        if (companion.kind == kind) {
            plan.Name = companion.name;
            plan.Description = companion.description;
            setFirmwareFlags(plan, false);
            plan.TriggerCount = 0;
            plan.SoftReset = false;
        }
    }
    // A configuration restore sends only ExecuteBootLoad_CFG and resets the device. Its remote
    // base name follows the model's short or long configuration names, the same rule that
    // UploadRun::setUp uses for ConfigUploadName.
    if (kind == ikConfigRestore) {
        plan.Name = HasShortConfigNames(modelId) ? "Config_Upload" : "C6600_Config_Upload";
        plan.Description = "Configuration Restore";
        setFirmwareFlags(plan, false);
        plan.ExecuteBootLoad_CFG = true;
        plan.TriggerCount = 1;
        plan.SoftReset = true;
    }
    return plan;
}

// Each name is appended straight to workFolder, which must therefore end in a separator. An
// existing file is left as it is; a missing one is created empty by opening it for writing, and
// QFile closes it when it goes out of scope. The reset trigger is always made, whatever the plan's
// SoftReset.
void CreateTriggerFiles(const C6000_Boot_Image& plan, bool targetIsG2, const QString& workFolder)
{
    QStringList names;
    for (const TriggerFile& trigger : TriggerFiles) {
        if (trigger.MadeLocally && plan.*trigger.Flag)
            names.append(QLatin1String(trigger.NameFor(targetIsG2)));
    }
    names.append(QLatin1String(ResetTriggerName));
    for (const QString& name : names) {
        QFile file(workFolder + name);
        if (!file.exists())
            file.open(QIODevice::WriteOnly);
    }
}

// The mask is the sum of the set triggers' bits, written as eight upper-case hex digits. A
// configuration restore sets only CFG, which gives "UpdateFlags_00000020", or
// "UpdateFlags_00001000" with legacy bits. The firmware plan's seven bits sum to 0x09800D80.
QByteArray ExpectedUpdateFlagsName(const C6000_Boot_Image& plan, bool legacyConfigFirmware)
{
    uint32_t mask = 0;
    for (const TriggerFile& trigger : TriggerFiles) {
        if (plan.*trigger.Flag)
            mask += trigger.MaskBitFor(legacyConfigFirmware);
    }
    return "UpdateFlags_" + QByteArray::number(mask, 16).toUpper().rightJustified(8, '0');
}
