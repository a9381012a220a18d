#include "network/ImageChecks.h"
#include "support/TestInstallation.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

namespace {

TEST(VersionCodeTest, ThousandthsAsTheVersionTextShowsThem)
{
    struct Case {
        float version;
        int code;
        QString text;
    };
    const Case cases[] = {
        {2.152f, 2152, "2.152"},  // the float lies below 2.152: a truncating conversion gives 2151
        {2.201f, 2201, "2.201"},  {2.202f, 2202, "2.202"}, {1.235f, 1235, "1.235"},  {1.236f, 1236, "1.236"},
        {1.5f, 1500, "1.500"},    {12.0f, 12000, "12.000"}, {0.0f, 0, "0.000"},      {1.999f, 1999, "1.999"},
        {2.0f, 2000, "2.000"},    {0.0005f, 1, "0.001"},    {-1.5f, -1500, "-1.500"}, {4.0999f, 4100, "4.100"},
        // Written with eight significant digits first (2.0005000), then rounded to three decimals.
        {2.0004999f, 2001, "2.001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionCode(c.version), c.code) << c.version;
        EXPECT_EQ(FormatVersion(c.version), c.text) << c.version;
    }
}

TEST(VersionCodeTest, AVersionWithoutACodeRaises)
{
    for (float version : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e10f})
        EXPECT_THROW(VersionCode(version), std::invalid_argument) << version;
}

TEST(VersionToFloatTest, ParsesWithADotWhateverTheLocale)
{
    struct Case {
        const char* text;
        double version;
    };
    for (const Case& c : {Case{"2.152", 2.152}, Case{" 2.152 ", 2.152}, Case{"+1.5", 1.5}, Case{"12", 12.0},
                          Case{".5", 0.5}, Case{"2.152e0", 2.152}, Case{"-0.25", -0.25}, Case{"0", 0.0}}) {
        EXPECT_EQ(VersionToFloat(QLatin1String(c.text)), c.version) << c.text;
    }
    EXPECT_EQ(static_cast<float>(VersionToFloat(QStringLiteral("2.152"))), 2.152f);

    for (const char* text : {"2,152", "", " ", "abc", "2.152x", "2..1", "inf", "nan", "1e999", "0x10", "--1", "2 152"})
        EXPECT_THROW(VersionToFloat(QLatin1String(text)), std::invalid_argument) << text;
    try {
        VersionToFloat(QStringLiteral("2,1\x1b[0m"));
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "'2,1\\x1b[0m' is not a valid floating point value");
    }
}

// Under a German locale the C library and Qt both write and read "2,152"; versions must not.
class GermanLocaleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        localeFolder = std::make_unique<QTemporaryDir>();
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                      QStringLiteral("UTF-8"),
                                                      localeFolder->filePath(QStringLiteral("de_DE.UTF-8"))});
        cLocaleMade = localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit &&
                      localedef.exitCode() == 0;
    }

    static void TearDownTestSuite() { localeFolder.reset(); }

    void SetUp() override
    {
        if (cLocaleMade) {
            qputenv("LOCPATH", localeFolder->path().toLocal8Bit());
            std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        qunsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }

    static inline std::unique_ptr<QTemporaryDir> localeFolder;
    static inline bool cLocaleMade = false;
};

TEST_F(GermanLocaleTest, VersionsKeepTheirDotAndTheLocaleStaysGerman)
{
    if (!cLocaleMade)
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_EQ(QLocale().toString(2.152, 'f', 3), QStringLiteral("2,152"));
    ASSERT_EQ(std::strtod("2.152", nullptr), 2.0);  // the trap: the C library stops at the dot

    EXPECT_EQ(VersionToFloat(QStringLiteral("2.152")), 2.152);
    EXPECT_THROW(VersionToFloat(QStringLiteral("2,152")), std::invalid_argument);
    EXPECT_EQ(FormatVersion(2.152f), QStringLiteral("2.152"));
    EXPECT_EQ(VersionCode(2.152f), 2152);

    // Nothing process-wide was changed.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
}

TEST_F(GermanLocaleTest, QtLocaleAloneDoesNotChangeVersions)
{
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    EXPECT_EQ(VersionToFloat(QStringLiteral("2.152")), 2.152);
    EXPECT_EQ(FormatVersion(1.235f), QStringLiteral("1.235"));
    EXPECT_EQ(VersionCode(2.202f), 2202);
    EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
}

TEST(VersionThresholdTest, DecimalThresholdsCompareTheWidenedFloat)
{
    struct Case {
        float version;
        bool convertible;  // above 1.235
    };
    for (const Case& c : {Case{1.234f, false}, Case{1.235f, true}, Case{1.236f, true}, Case{0.0f, false}})
        EXPECT_EQ(IsConvertibleConfigVersion(c.version), c.convertible) << c.version;

    struct ResetCase {
        float newFirmware;
        float currentConfig;
        bool longWait;
    };
    const ResetCase resetCases[] = {
        {2.201f, 2.100f, false},  // 2.201 as a float lies below the double 2.201
        {2.202f, 2.201f, true},  {2.300f, 2.202f, true},  // 2.202 as a float lies below the double 2.202
        {2.300f, 2.203f, false}, {2.300f, 2.100f, true}, {2.152f, 2.100f, false},
    };
    for (const ResetCase& c : resetCases) {
        EXPECT_EQ(NeedsLongResetWait(c.newFirmware, c.currentConfig), c.longWait)
            << c.newFirmware << " over " << c.currentConfig;
    }
}

TEST(VersionThresholdTest, IntegerThresholdsCompareVersionCodes)
{
    EXPECT_TRUE(IsLegacyConfigCode(VersionCode(1.235f)));
    EXPECT_FALSE(IsLegacyConfigCode(VersionCode(1.236f)));
    EXPECT_FALSE(IsFirmwareV2Code(VersionCode(1.999f)));
    EXPECT_TRUE(IsFirmwareV2Code(VersionCode(2.0f)));
    EXPECT_TRUE(IsFirmwareV2Code(VersionCode(2.152f)));
}

class VersionFormTest : public ::testing::Test {
protected:
    TestInstallation installation;
    std::unique_ptr<TMainForm> form = StartForm(installation);
};

TEST_F(VersionFormTest, NeedsRestoreAfterInstall)
{
    struct Case {
        int a;
        int b;
        float version;
        bool restore;
        bool firmwareV2;
    };
    const Case cases[] = {
        {-1, -1, 1.235f, true, false}, {-1, -1, 1.236f, false, false}, {3, 4, 2.5f, true, true},
        {3, 3, 2.5f, false, true},     {-1, -1, 2.0f, false, true},     {-1, -1, 1.999f, false, false},
        {2, 3, 1.5f, true, false},     {1, 1, 1.2f, true, false},
    };
    for (const Case& c : cases) {
        bool firmwareV2 = !c.firmwareV2;
        EXPECT_EQ(NeedsRestoreAfterInstall(c.a, c.b, c.version, firmwareV2), c.restore) << c.a << c.b << c.version;
        EXPECT_EQ(firmwareV2, c.firmwareV2) << c.version;
    }
}

TEST_F(VersionFormTest, RegisterMapBesideTheExecutable)
{
    EXPECT_FALSE(RegistersLibraryExists(form->Install, 2.152f));
    installation.writeFile(QStringLiteral("Registers/C6x00_FR2151.so"), {});
    installation.writeFile(QStringLiteral("Registers/C6x00_FR2152.dll"), {});
    installation.writeFile(QStringLiteral("C6x00_FR2152.so"), {});
    EXPECT_FALSE(RegistersLibraryExists(form->Install, 2.152f));

    installation.writeFile(QStringLiteral("Registers/C6x00_FR2152.so"), {});
    EXPECT_TRUE(RegistersLibraryExists(form->Install, 2.152f));
    EXPECT_TRUE(RegistersLibraryExists(form->Install, 2.1521f));
    EXPECT_FALSE(RegistersLibraryExists(form->Install, 2.153f));
    EXPECT_TRUE(RegistersLibraryExists(form->Install, 2.151f));
}

} // namespace
