/*
 * Drives the firmware and configuration model checks against a RecordingHost that records every
 * log line, error, flag, caption and sound, so each expectation covers everything the host was
 * told. Table tests call freshHost for each row, because one TEST_F shares one host and one
 * targetIsG2 across all its rows. A match must leave the host silent. A mismatch must report one
 * fixed error text with an empty detail, plus one indented log line naming the target model and
 * the image's or file's model. The firmware test also pins the generation flags the check raises,
 * and the last test fixes how the device's code ID string becomes a signed 32-bit model ID.
 */
#include "network/DeviceIdentification.h"
#include "network/FileHeaders.h"
#include "network/ImageChecks.h"
#include "run/Target.h"
#include "network/ImageChecks.h"
#include "support/QtPrinters.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

class ImageChecksTest : public ::testing::Test {
protected:
    // SetUp and freshHost take the same path, so the first row of a table starts as clean as every
    // later one.
    void SetUp() override { freshHost(); }

    // A fresh host: an empty log, no error reported, no sound played, no error flag.
    void freshHost() { host = std::make_unique<RecordingHost>(); }

    // The errors reported: the window shows each as an "*** ERROR: " line, sets the communication
    // flag and the error caption and plays the error sound.
    QStringList errorsReported() const
    {
        QStringList texts;
        // Joins text and detail with '|' so one string comparison checks both; a result ending in
        // "device|" means the detail was empty.
        for (const auto& [text, detail] : host->errors)
            texts.append(text + QLatin1Char('|') + detail);
        return texts;
    }
    // The host shows nothing at all.
    void expectNothingShown(const std::string& label) const
    {
        EXPECT_EQ(host->log, QStringList()) << label;
        EXPECT_EQ(errorsReported(), QStringList()) << label;
        EXPECT_EQ(host->errorFlags, 0) << label;
        EXPECT_TRUE(host->captions.isEmpty()) << label;
        EXPECT_TRUE(host->sounds.empty()) << label;
    }

    // Held by pointer so freshHost can swap in a new recorder between table rows, while the tests
    // pass *host by reference to each check.
    std::unique_ptr<RecordingHost> host;
    bool targetIsG2 = false;  // what the checks found out about the image
};

TEST_F(ImageChecksTest, FirmwareImageAgainstDevice)
{
    // imageId goes into the header's ModelId; g2Image and g1Device are the expected targetIsG2 and
    // target.IsG1 after the check.
    struct Case {
        QString codeId;
        QString modelName;
        int32_t imageId;
        bool match;
        QString fromName;  // the end of the mismatch line
        bool g2Image;
        bool g1Device;
    };
    // In these rows the flags follow the image's ID, not the device. First-generation IDs raise
    // IsG1 even on the C6700-G2 device, second-generation IDs raise targetIsG2, and unknown IDs
    // raise neither. An unknown ID is logged as eight upper-case hex digits, so 0xAB shows as
    // "ModelID 000000AB", while a known ID shows its model name.
    const Case cases[] = {
        {"66000001", "C6600-G1", ModelIdC6600G1, true, {}, false, true},
        {"66000001", "C6600-G1", ModelIdAnyG1, true, {}, false, true},
        {"66000100", "QkMeterKT-G1", ModelIdAnyG1, true, {}, false, true},
        {"66000100", "QkMeterKT-G1", ModelIdDisplayG1, true, {}, false, true},
        {"67000002", "C6700-G2", ModelIdAnyG1, false, "Model C6600-G1", false, true},
        {"66000001", "C6600-G1", ModelIdDisplayG1, false, "Model QkMeterKT-G1", false, true},
        {"68000002", "C6800-G2", ModelIdC6700G2, false, "Model C6700-G2", true, false},
        {"67000002", "C6700-G2", ModelIdC6800G2, false, "Model C6800-G2", true, false},
        {"68000002", "C6800-G2", ModelIdC6800G2, true, {}, true, false},
        {"66000001", "C6600-G1", 0x12345678, false, "ModelID 12345678", false, false},
        {"66000001", "C6600-G1", 0xAB, false, "ModelID 000000AB", false, false},
        {"66000001", "C6600-G1", static_cast<int32_t>(0xFFFFFFFE), false, "ModelID FFFFFFFE", false, false},
        // FFFFFFFF reads as -1: equal to the image's ID, though not a first-generation device ID.
        {"FFFFFFFF", "C6600-G1", ModelIdAnyG1, true, {}, false, true},
        {"ffffffff", "C6600-G1", ModelIdC6600G1, false, "Model C6600-G1", false, true},
        {"67000002", "C6700\x1b[2J-G2\a", ModelIdC6800G2, false, "Model C6800-G2", true, false},
    };
    for (const Case& c : cases) {
        freshHost();
        const std::string label = c.codeId.toStdString() + " / " + std::to_string(c.imageId);
        // Reset on every row, as the check only raises this flag and never clears it.
        targetIsG2 = false;
        Target target{c.modelName, c.codeId, QStringLiteral("2.152"), false};
        ImageHeader header;
        header.ModelId = c.imageId;

        EXPECT_EQ(CheckFirmwareModel(target, header, targetIsG2, *host), c.match) << label;
        EXPECT_EQ(targetIsG2, c.g2Image) << label;
        EXPECT_EQ(target.IsG1, c.g1Device) << label;
        if (c.match) {
            expectNothingShown(label);
        } else {
            EXPECT_EQ(errorsReported(), QStringList({"Firmware Binary is not supported on device|"})) << label;
            // The target's name goes through PrintableText, so the escape and bell in the last
            // row's device name reach the log only in printable form.
            EXPECT_EQ(host->log, QStringList({"           Target Model " + PrintableText(c.modelName) +
                                              " does not support uploading binaries from " + c.fromName}))
                << label;
        }
    }
}

TEST_F(ImageChecksTest, GenerationFlagsAreOnlyEverSetHere)
{
    // Both flags start raised, and after a matching second-generation image both are still raised,
    // so a caller must clear them before each check.
    Target target{QStringLiteral("C6800-G2"), QStringLiteral("68000002"), QStringLiteral("2.152"), true};
    targetIsG2 = true;
    ImageHeader header;
    header.ModelId = ModelIdC6800G2;
    EXPECT_TRUE(CheckFirmwareModel(target, header, targetIsG2, *host));
    EXPECT_TRUE(target.IsG1);
    EXPECT_TRUE(targetIsG2);
}

TEST_F(ImageChecksTest, ConfigurationAgainstDevice)
{
    // g1Before is the target's IsG1 going in, g1After is what the check leaves, and logged is the
    // configuration model as it appears in the mismatch line.
    struct Case {
        QString modelName;
        QString codeId;
        QByteArray modelText;
        bool g1Before;
        bool match;
        bool g1After;
        QString logged;  // the configuration's model in the mismatch line
    };
    // The header's model text is trimmed of blanks and control characters at its ends but compared
    // case-sensitively. A match raises IsG1 only for a first-generation device ID, not for
    // "FFFFFFFF" or a G2 device. A mismatch leaves IsG1 as it was, which the two "c6600-g1" rows
    // show with opposite starting values. A control character inside the text is logged escaped,
    // as "\x1b".
    const Case cases[] = {
        {"C6600-G1", "66000001", "C6600-G1", false, true, true, {}},
        {"C6600-G1", "66000001", " C6600-G1 ", false, true, true, {}},
        {"C6600-G1", "66000001", "\tC6600-G1\r\x01", false, true, true, {}},
        {"QkMeterKT-G1", "66000100", "QkMeterKT-G1", false, true, true, {}},
        {"C6700-G2", "67000002", "C6700-G2", false, true, false, {}},
        {"C6600-G1", "FFFFFFFF", "C6600-G1", false, true, false, {}},
        {"C6600-G1", "66000001", "c6600-g1", false, false, false, "c6600-g1"},
        {"C6600-G1", "66000001", "c6600-g1", true, false, true, "c6600-g1"},
        {"C6600-G1", "66000001", "C66\x1b" "00-G1", false, false, false, "C66\\x1b00-G1"},
        {"C6700-G2", "67000002", "C6600 - G1", false, false, false, "C6600 - G1"},
    };
    for (const Case& c : cases) {
        freshHost();
        const std::string label = c.modelText.toStdString();
        Target target{c.modelName, c.codeId, QStringLiteral("2.152"), c.g1Before};
        EXPECT_EQ(CheckConfigurationModel(target, ConfigHeader{c.modelText, "2.152"}, *host), c.match) << label;
        EXPECT_EQ(target.IsG1, c.g1After) << label;
        if (c.match) {
            expectNothingShown(label);
        } else {
            EXPECT_EQ(errorsReported(), QStringList({"Configuration File is not supported on device|"})) << label;
            EXPECT_EQ(host->log, QStringList({"           Target Model " + c.modelName +
                                              " does not support uploading configuration files from Model " +
                                              c.logged}))
                << label;
        }
    }
}

TEST_F(ImageChecksTest, DeviceModelIdIsSigned32BitHexadecimal)
{
    struct Case {
        QString codeId;
        int id;
    };
    // Each code ID is read as hexadecimal of at most 32 significant bits and taken as signed:
    // "80000000" gives INT32_MIN, either case of "FFFFFFFF" gives -1, and leading zeros may make
    // the text longer than eight digits.
    for (const Case& c : {Case{"66000001", ModelIdC6600G1}, Case{"68000002", ModelIdC6800G2}, Case{"FFFFFFFF", -1},
                          Case{"ffffffff", -1}, Case{"80000000", INT32_MIN}, Case{"0", 0}, Case{"000066000100", ModelIdDisplayG1}}) {
        EXPECT_EQ(DeviceModelId(Target{{}, c.codeId, {}, false}), c.id) << c.codeId.toStdString();
    }
    // Each of these throws std::invalid_argument: empty text, a non-hex digit, a 33rd bit
    // ("100000000"), surrounding blanks, a sign, or a "0x" prefix.
    for (const char* text : {"", "6600000G", "100000000", " 66000001", "66000001 ", "-1", "0x66000001", "+1"}) {
        const Target target{{}, QLatin1String(text), {}, false};
        EXPECT_THROW(DeviceModelId(target), std::invalid_argument) << text;
    }
    // The check does not catch it: the run's clean-up does.
    Target target{QStringLiteral("C6600-G1"), QStringLiteral("zz\x1b"), QStringLiteral("2.152"), false};
    try {
        CheckFirmwareModel(target, ImageHeader{}, targetIsG2, *host);
        // Reached only if the check returns normally, so a swallowed exception fails the test.
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        // The message shows the ID with "0x" in front and the escape character written out as
        // "\x1b".
        EXPECT_STREQ(error.what(), "'0xzz\\x1b' is not a valid integer value");
    }
}

} // namespace
