/*
 * Checks the parsers and file readers for two headers: the 68-byte firmware image header, which
 * carries a float version and an int32 model id, and the 50-byte configuration header, which holds
 * two NUL-terminated text fields. ParseImageHeader and ParseConfigHeader work on bytes and report
 * a failure through the QString out-parameter. ReadImageHeader and ReadConfigHeader read a file,
 * prefix their errors with the file name and also refuse versions that cannot be used. One test
 * builds its input with the simulator's Python script, so both writers are checked against the
 * same readers.
 */
#include "support/HeaderFixtures.h"
#include "network/FileHeaders.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ImageHeaderTest, ReadsVersionAndModelIdLittleEndian)
{
    struct Case {
        float version;
        int32_t modelId;
    };
    // The cases cover three model ids and a zero version; EXPECT_EQ compares floats exactly, so
    // the header must carry the fixture's value unchanged.
    for (const Case& c : {Case{2.152f, ModelIdC6600G1}, Case{1.235f, ModelIdAnyG1}, Case{0.0f, ModelIdC6800G2}}) {
        QString error;
        const std::optional<ImageHeader> header = ParseImageHeader(fixtures::imageBytes(c.version, c.modelId), error);
        ASSERT_TRUE(header) << error.toStdString();
        EXPECT_EQ(header->Version, c.version);
        EXPECT_EQ(header->ModelId, c.modelId);
    }
    // The bytes as they lie in the file.
    QByteArray raw(68, '\0');
    // The model id starts at offset 24, with its low byte there and its high byte at 27; a
    // little-endian read gives 0x66000001, which the test expects to equal ModelIdC6600G1.
    raw[24] = 0x01;
    raw[27] = 0x66;
    QString error;
    EXPECT_EQ(ParseImageHeader(raw, error)->ModelId, ModelIdC6600G1);
}

TEST(ImageHeaderTest, RefusesDataShorterThanTheHeader)
{
    // An empty body leaves only the header, so 68 bytes must parse and every shorter prefix must
    // not.
    const QByteArray image = fixtures::imageBytes(2.152f, ModelIdC6600G1, {});
    ASSERT_EQ(image.size(), 68);
    QString error;
    EXPECT_TRUE(ParseImageHeader(image, error));
    // 67 is one byte short, 24 ends where the model id begins, and 0 is empty input; each gives
    // the same message with its own length.
    for (int size : {67, 24, 0}) {
        error.clear();
        EXPECT_FALSE(ParseImageHeader(image.left(size), error)) << size;
        EXPECT_EQ(error, QStringLiteral("The file is %1 bytes long, shorter than the 68-byte firmware image header")
                             .arg(size));
    }
}

TEST(ConfigHeaderTest, TextsEndAtTheirFirstNul)
{
    struct Case {
        QByteArray model;
        QByteArray version;
    };
    // A model field holds 20 bytes and a version field 21, so 19 and 20 characters still leave
    // room for the NUL; empty texts and surrounding spaces come back unchanged, with no trimming.
    const Case cases[] = {
        {"C6600-G1", "2.152"},
        {"", ""},
        {QByteArray(19, 'M'), QByteArray(20, '9')},  // the longest texts that still end in their fields
        {" C6600-G1 ", "1.200"},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<ConfigHeader> header = ParseConfigHeader(fixtures::configBytes(c.model, c.version), error);
        ASSERT_TRUE(header) << error.toStdString();
        EXPECT_EQ(header->ModelText, c.model);
        EXPECT_EQ(header->VersionText, c.version);
    }
    // Bytes after the first NUL of a field do not belong to its text.
    QByteArray data = fixtures::configBytes("C6600-G1", "2.152");
    // The model field starts at offset 9, so "C6600-G1" has its NUL at 17 and offset 18 lies past
    // it; the version field starts at 29, so "2.152" has its NUL at 34 and offset 35 lies past it.
    data[9 + 9] = 'X';
    data[29 + 6] = 'Y';
    QString error;
    const std::optional<ConfigHeader> header = ParseConfigHeader(data, error);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->ModelText, "C6600-G1");
    EXPECT_EQ(header->VersionText, "2.152");
}

TEST(ConfigHeaderTest, RefusesShortDataAndTextsWithoutTheirEnd)
{
    struct Case {
        QByteArray data;
        QString error;
    };
    // With an empty body the good header is exactly 50 bytes, so dropping one byte gives the
    // 49-byte case.
    const QByteArray good = fixtures::configBytes("C6600-G1", "2.152", {});
    // A field filled to its full width has no NUL inside it and is refused, not read into the next
    // field; 20 model and 21 version characters are one more than the longest accepted texts.
    const Case cases[] = {
        {good.left(49), QStringLiteral("The file is 49 bytes long, shorter than the 50-byte configuration header")},
        {{}, QStringLiteral("The file is 0 bytes long, shorter than the 50-byte configuration header")},
        {fixtures::configBytes(QByteArray(20, 'M'), "2.152"),
         QStringLiteral("The model name in the configuration header does not end within its 20 bytes")},
        {fixtures::configBytes("C6600-G1", QByteArray(21, '9')),
         QStringLiteral("The version in the configuration header does not end within its 21 bytes")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ParseConfigHeader(c.data, error));
        EXPECT_EQ(error, c.error);
    }
}

// The image file carries a 4096-byte body after its header, so the reader must take only the start
// of the file; errors name the file without its folder.
TEST(FileHeaderReadTest, ReadsTheStartOfAFileAndNamesTheFileInErrors)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("fw.bin"));
    const QString config = dir.filePath(QStringLiteral("cfg.crf"));
    const QString shortConfig = dir.filePath(QStringLiteral("short.crf"));
    ASSERT_TRUE(fixtures::writeFile(image, fixtures::imageBytes(2.201f, ModelIdC6700G2, fixtures::patternBody(4096))));
    ASSERT_TRUE(fixtures::writeFile(config, fixtures::configBytes("C6700-G2", "2.201")));
    ASSERT_TRUE(fixtures::writeFile(shortConfig, QByteArray(10, 'x')));

    QString error;
    const std::optional<ImageHeader> imageHeader = ReadImageHeader(image, error);
    ASSERT_TRUE(imageHeader);
    EXPECT_EQ(imageHeader->Version, 2.201f);
    EXPECT_EQ(imageHeader->ModelId, ModelIdC6700G2);
    const std::optional<ConfigHeader> configHeader = ReadConfigHeader(config, error);
    ASSERT_TRUE(configHeader);
    EXPECT_EQ(configHeader->ModelText, "C6700-G2");

    EXPECT_FALSE(ReadConfigHeader(shortConfig, error));
    EXPECT_EQ(error, QStringLiteral("short.crf: The file is 10 bytes long, shorter than the 50-byte configuration header"));
    // A missing file fails before any parsing; only the start of this message is checked.
    EXPECT_FALSE(ReadImageHeader(dir.filePath(QStringLiteral("missing.bin")), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to read missing.bin: "))) << error.toStdString();
}

// A version the run cannot work with is refused when the file is read, with the text it found.
TEST(FileHeaderReadTest, RefusesVersionsThatAreNotVersions)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("fw.bin"));
    const QString config = dir.filePath(QStringLiteral("cfg.crf"));
    struct ImageCase {
        float version;
        const char* text;
    };
    // The expected texts show how the reader prints a refused image version: non-finite values by
    // name, finite ones with three decimals.
    const ImageCase imageCases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {3.0e6f, "3000000.000"},  // its version code does not fit an int
    };
    for (const ImageCase& c : imageCases) {
        ASSERT_TRUE(fixtures::writeFile(image, fixtures::imageBytes(c.version, ModelIdC6600G1)));
        QString error;
        EXPECT_FALSE(ReadImageHeader(image, error)) << c.text;
        EXPECT_EQ(error, QStringLiteral("fw.bin: The image version is not a valid version: ") + QLatin1String(c.text));
    }
    // Refused configuration texts: a comma as the decimal point, an empty text, a prefix,
    // non-finite words, 1e39, which lies beyond the float range, and 3e6, which is refused like
    // the image case.
    for (const QByteArray& text : {QByteArray("2,100"), QByteArray(), QByteArray("v2.1"), QByteArray("nan"),
                                  QByteArray("inf"), QByteArray("1e39"), QByteArray("3e6")}) {
        ASSERT_TRUE(fixtures::writeFile(config, fixtures::configBytes("C6600-G1", text)));
        QString error;
        EXPECT_FALSE(ReadConfigHeader(config, error)) << text.constData();
        EXPECT_EQ(error, QStringLiteral("cfg.crf: The configuration version is not a valid version: ") +
                             QString::fromLatin1(text));
    }
    // The edges that still are versions.
    for (const QByteArray& text : {QByteArray("2000000"), QByteArray(" 2.152 "), QByteArray("-1.5"), QByteArray("0")}) {
        ASSERT_TRUE(fixtures::writeFile(config, fixtures::configBytes("C6600-G1", text)));
        QString error;
        EXPECT_TRUE(ReadConfigHeader(config, error)) << error.toStdString();
    }
    ASSERT_TRUE(fixtures::writeFile(image, fixtures::imageBytes(-2.5f, ModelIdC6600G1)));
    QString error;
    EXPECT_TRUE(ReadImageHeader(image, error)) << error.toStdString();
}

// The simulator checks images with its own reader; both must agree on the layout.
TEST(FileHeaderReadTest, ReadsTheFixturesOfTheSimulatorsWriter)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("any_g1.bin"));
    const QString config = dir.filePath(QStringLiteral("archive.cdf"));
    // QUILLMARK_SIM_DIR must be a string literal, since it is joined to the script name by literal
    // concatenation inside QStringLiteral.
    const QString script = QStringLiteral(QUILLMARK_SIM_DIR "/make_fixture.py");
    for (const QStringList& arguments :
         {QStringList{script, QStringLiteral("image"), image, QStringLiteral("--version"), QStringLiteral("2.152"),
                      QStringLiteral("--model-id"), QStringLiteral("0xFFFFFFFF")},
          QStringList{script, QStringLiteral("config"), config, QStringLiteral("--model"), QStringLiteral("C6800-G2"),
                      QStringLiteral("--version"), QStringLiteral("2.202")}}) {
        QProcess python;
        // Each run must finish within 30 s with exit code 0; its standard error output is shown
        // when it fails.
        python.start(QStringLiteral("/usr/bin/python3"), arguments);
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }

    QString error;
    const std::optional<ImageHeader> imageHeader = ReadImageHeader(image, error);
    ASSERT_TRUE(imageHeader) << error.toStdString();
    EXPECT_EQ(imageHeader->Version, 2.152f);
    // The script wrote the model id 0xFFFFFFFF, which the reader must return as ModelIdAnyG1.
    EXPECT_EQ(imageHeader->ModelId, ModelIdAnyG1);
    const std::optional<ConfigHeader> configHeader = ReadConfigHeader(config, error);
    ASSERT_TRUE(configHeader) << error.toStdString();
    EXPECT_EQ(configHeader->ModelText, "C6800-G2");
    EXPECT_EQ(configHeader->VersionText, "2.202");
}

} // namespace
