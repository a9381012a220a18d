#include "support/HeaderFixtures.h"
#include "network/FileHeaders.h"
#include "platform/registers/ConfigRegisters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class ConfigRegistersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Registers"))); }

    void installMap(const char* name) const
    {
        ASSERT_TRUE(fixtures::writeFile(folder.filePath(QStringLiteral("Registers/") + QLatin1String(name)), {}));
    }
    QByteArray path(const char* name) const { return QFile::encodeName(folder.filePath(QLatin1String(name))); }
    QByteArray writeConfig(const char* name, const QByteArray& content) const
    {
        EXPECT_TRUE(fixtures::writeFile(folder.filePath(QLatin1String(name)), content));
        return path(name);
    }

    QTemporaryDir folder;
    ConfigRegisters registers{folder.path()};
    char error[500] = "untouched";
};

TEST_F(ConfigRegistersTest, ConvertsToTheNewVersionAndCarriesTheBodyOver)
{
    installMap("C6x00_FR2100.so");
    const QByteArray body = fixtures::patternBody(3000);
    const QByteArray input = writeConfig("current.crf", fixtures::configBytes("C6600-G1", "2.100", body));
    const QByteArray output = path("upload.crf");

    ASSERT_NE(registers.ConvertToFirmwareVersion(input, output, "2.300", error, sizeof error), 0) << error;
    const QByteArray converted = fixtures::readFile(QString::fromLocal8Bit(output));
    EXPECT_EQ(converted, fixtures::configBytes("C6600-G1", "2.300", body));
    EXPECT_EQ(fixtures::readFile(QString::fromLocal8Bit(input)), fixtures::configBytes("C6600-G1", "2.100", body));
    EXPECT_STREQ(error, "untouched");

    QString headerError;
    const std::optional<ConfigHeader> header = ReadConfigHeader(QString::fromLocal8Bit(output), headerError);
    ASSERT_TRUE(header) << headerError.toStdString();
    EXPECT_EQ(header->VersionText, "2.300");
}

TEST_F(ConfigRegistersTest, SecondGenerationConversionAndAnArchiveToItsOwnVersion)
{
    installMap("C6x00_FR2152.so");  // 2.152 as a float lies below 2.152: the map is still 2152
    const QByteArray input = writeConfig("data.cdf", fixtures::configBytes("C6700-G2", "2.152"));
    ASSERT_NE(registers.ConvertToTargetVersion(input, path("data.crf"), "2.152", "C6700G2", error, sizeof error), 0)
        << error;
    EXPECT_EQ(fixtures::readFile(folder.filePath(QStringLiteral("data.crf"))), fixtures::configBytes("C6700-G2", "2.152"));

    // The output may replace the input.
    ASSERT_NE(registers.ConvertToTargetVersion(input, input, "2.300", "C6700G2", error, sizeof error), 0) << error;
    EXPECT_EQ(fixtures::readFile(folder.filePath(QStringLiteral("data.cdf"))), fixtures::configBytes("C6700-G2", "2.300"));
}

TEST_F(ConfigRegistersTest, FailuresExplainThemselves)
{
    installMap("C6x00_FR2100.so");
    struct Case {
        const char* name;
        QByteArray content;
        const char* version;
        const char* modelKey;  // nullptr: first-generation call
        QString error;
    };
    const QString input = folder.filePath(QStringLiteral("in.crf"));
    const QString output = folder.filePath(QStringLiteral("out.crf"));
    const Case cases[] = {
        {"missing map", fixtures::configBytes("C6600-G1", "1.200"), "2.300", nullptr,
         "Register map Registers/C6x00_FR1200.so for version 1.200 is not installed"},
        {"short file", fixtures::configBytes("C6600-G1", "2.100").left(49), "2.300", nullptr,
         "Configuration " + input + " is 49 bytes long, shorter than its 50-byte header"},
        {"bad version in the file", fixtures::configBytes("C6600-G1", "2,100"), "2.300", nullptr,
         "The version \"2,100\" of configuration " + input + " is not a version number"},
        {"empty version in the file", fixtures::configBytes("C6600-G1", ""), "2.300", nullptr,
         "The version \"\" of configuration " + input + " is not a version number"},
        {"negative version in the file", fixtures::configBytes("C6600-G1", "-2.100"), "2.300", nullptr,
         "The version \"-2.100\" of configuration " + input + " is not a version number"},
        {"version without its end", fixtures::configBytes("C6600-G1", QByteArray(21, '2')), "2.300", nullptr,
         "The version in the header of configuration " + input + " has no end"},
        {"bad target version", fixtures::configBytes("C6600-G1", "2.100"), "2,300", nullptr,
         "Target version \"2,300\" is not a version number"},
        {"empty target version", fixtures::configBytes("C6600-G1", "2.100"), "", "C6700G2",
         "Target version \"\" is not a version number"},
        {"model key with a dash", fixtures::configBytes("C6700-G2", "2.100"), "2.300", "C6700-G2",
         "Model key \"C6700-G2\" is not a model name of letters and digits"},
        {"model key that is a path", fixtures::configBytes("C6700-G2", "2.100"), "2.300", "../C6700G2",
         "Model key \"../C6700G2\" is not a model name of letters and digits"},
        {"empty model key", fixtures::configBytes("C6700-G2", "2.100"), "2.300", "",
         "Model key \"\" is not a model name of letters and digits"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fixtures::writeFile(input, c.content));
        QFile::remove(output);
        std::strcpy(error, "untouched");
        const QByteArray in = QFile::encodeName(input);
        const QByteArray out = QFile::encodeName(output);
        const int result = c.modelKey
                               ? registers.ConvertToTargetVersion(in, out, c.version, c.modelKey, error, sizeof error)
                               : registers.ConvertToFirmwareVersion(in, out, c.version, error, sizeof error);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(QString::fromLocal8Bit(error), c.error) << c.name;
        EXPECT_FALSE(QFileInfo::exists(output)) << c.name;
    }
}

TEST_F(ConfigRegistersTest, UnreadableInputAndUnwritableOutput)
{
    installMap("C6x00_FR2100.so");
    EXPECT_EQ(registers.ConvertToFirmwareVersion(path("missing.crf"), path("out.crf"), "2.300", error, sizeof error), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(error).startsWith("Unable to read configuration " + folder.filePath("missing.crf") +
                                                         ": "))
        << error;

    const QByteArray input = writeConfig("in.crf", fixtures::configBytes("C6600-G1", "2.100"));
    const QByteArray output = path("no such folder/out.crf");
    EXPECT_EQ(registers.ConvertToFirmwareVersion(input, output, "2.300", error, sizeof error), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(error).startsWith("Unable to write configuration " +
                                                         QString::fromLocal8Bit(output) + ": "))
        << error;
}

TEST_F(ConfigRegistersTest, TheMessageIsCutToTheCallersBuffer)
{
    const QByteArray input = writeConfig("in.crf", fixtures::configBytes("C6600-G1", "1.200"));
    // Exactly sized heap buffers, so that a write past the end is caught by the address sanitizer.
    auto small = std::make_unique<char[]>(8);
    EXPECT_EQ(registers.ConvertToFirmwareVersion(input, path("out.crf"), "2.300", small.get(), 8), 0);
    EXPECT_STREQ(small.get(), "Registe");

    auto one = std::make_unique<char[]>(1);
    one[0] = 'x';
    EXPECT_EQ(registers.ConvertToTargetVersion(input, path("out.crf"), "2.300", "C6600G1", one.get(), 1), 0);
    EXPECT_EQ(one[0], '\0');

    EXPECT_EQ(registers.ConvertToFirmwareVersion(input, path("out.crf"), "2.300", nullptr, 0), 0);
}

TEST(BootLoaderFlagsVersionTest, GenerationsChangeAt1236And2000)
{
    struct Case {
        const char* version;
        int flags;
    };
    const Case cases[] = {
        {"1.000", 1}, {"1.235", 1}, {"1.236", 2}, {"1.999", 2}, {"2.000", 3}, {"2.152", 3},
        {"2.300", 3}, {"abc", 0},   {"", 0},      {"2,152", 0}, {"-1.000", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfigRegisters::GetFirmwareBootLoaderFlagsVersion(c.version), c.flags) << c.version;
        EXPECT_EQ(ConfigRegisters::GetTargetBootLoaderFlagsVersion(c.version, "C6800G2"), c.flags) << c.version;
    }
    EXPECT_EQ(ConfigRegisters::GetTargetBootLoaderFlagsVersion("2.152", "C6800-G2"), 0);
    EXPECT_EQ(ConfigRegisters::GetFirmwareBootLoaderFlagsVersion(nullptr), 0);
}

} // namespace
