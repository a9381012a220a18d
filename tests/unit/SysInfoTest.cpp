/*
 * Checks how sysinfo text becomes a Target. SysInfoLines decodes the bytes, choosing UTF-8 or
 * UTF-16 from a byte-order mark and the locale's encoding otherwise, then splits them into lines.
 * ParseSysInfo takes the labelled lines into the Target's fields. PrintableText and PrintableLines
 * show control characters as escapes; each of their cases is applied a second time to the output
 * to show that the second pass changes nothing.
 */
#include "app/FrmMain.h"
#include "network/DeviceIdentification.h"
#include "run/Target.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

QByteArray utf16LittleEndianWithMark(const QString& text)
{
    // WriteBom puts the little-endian mark before the text, so that case tests decoding chosen by
    // the mark and not by the locale.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

TEST(SysInfoLinesTest, LineEndsAndByteOrderMarks)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList lines;
    };
    const Case cases[] = {
        {"CR LF", "Model Name: A\r\nM4 Firmware: 2.152\r\n", {"Model Name: A", "M4 Firmware: 2.152"}},
        {"LF, no final end", "Model Name: A\nM4 Firmware: 2.152", {"Model Name: A", "M4 Firmware: 2.152"}},
        {"lone CR", "A\rB\r", {"A", "B"}},
        {"empty lines kept", "A\r\n\r\n\nB\n", {"A", "", "", "B"}},
        {"UTF-8 mark", "\xEF\xBB\xBFModel Name: A\r\n", {"Model Name: A"}},
        {"UTF-16 mark", utf16LittleEndianWithMark(QStringLiteral("Model Name: Zürich\r\nX")), {"Model Name: Zürich", "X"}},
        {"no mark: the locale's encoding", "Model Name: Z\xC3\xBCrich", {"Model Name: Zürich"}},
        {"empty", "", {}},
    };
    // Lines end at CR LF, LF or a lone CR. Empty lines between ends are kept, a last line without
    // an end is kept, and no empty line follows a final end, so "A\r\n\r\n\nB\n" gives A, two
    // empty lines and B.
    for (const Case& c : cases)
        EXPECT_EQ(SysInfoLines(c.content), c.lines) << c.name;
}

TEST(ParseSysInfoTest, FillsTheTargetFromItsLabelledLines)
{
    struct Case {
        const char* name;
        QByteArray content;
        QString modelName;
        QString codeId;
        QString firmware;
        bool valid;
    };
    const Case cases[] = {
        {"CR LF", "Model Name: C6600-G1\r\nM4 Firmware: 2.152\r\nModel CodeID: 66000001\r\n", "C6600-G1", "66000001",
         "2.152", true},
        {"LF", "Model Name: C6600-G1\nM4 Firmware: 2.152\nModel CodeID: 66000001\n", "C6600-G1", "66000001", "2.152",
         true},
        {"byte-order mark before the first label",
         "\xEF\xBB\xBFModel Name: C6700-G2\r\nM4 Firmware: 2.201\r\nModel CodeID: 67000002\r\n", "C6700-G2", "67000002",
         "2.201", true},
        {"blanks and control characters around values",
         "Model Name:  C6600-G1  \nM4 Firmware:\t2.152\x01\nModel CodeID:66000001   \n", "C6600-G1", "66000001",
         "2.152", true},
        {"blanks inside a value stay", "Model Name: Qk Meter KT\nM4 Firmware: 1 . 5\nModel CodeID: 66000100\n",
         "Qk Meter KT", "66000100", "1 . 5", true},
        {"labels in other case or indented are not parsed",
         "model name: C6600-G1\n M4 Firmware: 2.152\nMODEL CODEID: 66000001\n", "", "", "", false},
        {"the last of duplicate lines wins",
         "M4 Firmware: 2.100\nModel CodeID: 66000001\nM4 Firmware: 2.152\nModel Name: A\nModel Name: B\n", "B",
         "66000001", "2.152", true},
        {"no model name: still valid", "Serial: 123\nM4 Firmware: 2.152\nModel CodeID: 66000001\n", "", "66000001",
         "2.152", true},
        {"only the model name: not valid", "Model Name: C6600-G1\n", "C6600-G1", "", "", false},
        {"no code id: not valid", "Model Name: C6600-G1\nM4 Firmware: 2.152\n", "C6600-G1", "", "2.152", false},
        {"empty value: not valid", "M4 Firmware:   \nModel CodeID: 66000001\n", "", "66000001", "", false},
        {"empty file", "", "", "", "", false},
    };
    // A fresh Target per case, so no field carries over from the previous case.
    for (const Case& c : cases) {
        Target target;
        // Labels must match exactly, in case and from the first column, and values lose
        // surrounding blanks and control characters but keep inner blanks. For a repeated label
        // the later line overwrites the earlier one.
        ParseSysInfo(SysInfoLines(c.content), target);
        EXPECT_EQ(target.ModelName, c.modelName) << c.name;
        EXPECT_EQ(target.ModelCodeID, c.codeId) << c.name;
        EXPECT_EQ(target.FirmwareVersion, c.firmware) << c.name;
        // valid() is expected to need a non-empty firmware and code id but not a model name. A
        // model name alone gives false, while firmware and code id without a name give true.
        EXPECT_EQ(target.valid(), c.valid) << c.name;
    }
}

TEST(ParseSysInfoTest, FieldsWithoutALineKeepTheirValueAndTheGenerationIsCleared)
{
    // Every field starts non-empty, and the fourth initializer is set true, to show which fields a
    // parse leaves alone.
    Target target{QStringLiteral("old name"), QStringLiteral("old id"), QStringLiteral("old version"), true};
    ParseSysInfo({QStringLiteral("M4 Firmware: 2.152")}, target);
    EXPECT_EQ(target.ModelName, QStringLiteral("old name"));
    EXPECT_EQ(target.ModelCodeID, QStringLiteral("old id"));
    EXPECT_EQ(target.FirmwareVersion, QStringLiteral("2.152"));
    // IsG1 is expected to be false after the parse even though no line mentioned it, while fields
    // without a line keep their old text.
    EXPECT_FALSE(target.IsG1);
}

TEST(PrintableTextTest, ShowsControlCharactersEscapedButTabs)
{
    struct Case {
        QString text;
        QString printable;
    };
    const Case cases[] = {
        {QStringLiteral("C6600\x1b[2J-G1\a"), QStringLiteral("C6600\\x1b[2J-G1\\x07")},
        {QStringLiteral("a\tb\r\nc"), QStringLiteral("a\tb\\x0d\\x0ac")},
        {QStringLiteral("x") + QChar(0x85) + QChar(0x9B) + QStringLiteral("31m") + QChar(0x7F),
         QStringLiteral("x\\x85\\x9b31m\\x7f")},
        {QString(QChar(0)) + QStringLiteral("\\x1b"), QStringLiteral("\\x00\\x1b")},
        {QStringLiteral("Zürich 2.152"), QStringLiteral("Zürich 2.152")},
    };
    for (const Case& c : cases) {
        // Control characters in C0, DEL and the C1 range, such as 0x85 and 0x9B, become a
        // backslash, x and two lowercase hex digits. Tabs and printable non-ASCII characters such
        // as ü stay as they are.
        EXPECT_EQ(PrintableText(c.text), c.printable) << c.text.toStdString();
        // The backslash itself is not escaped, so escaped text passes unchanged, and so does a
        // literal \x1b written as four characters, as in the fourth case.
        EXPECT_EQ(PrintableText(c.printable), c.printable) << "applied twice";
    }
}

TEST(PrintableTextTest, PrintableLinesKeepOneLineFeedPerLineEnd)
{
    struct Case {
        QString text;
        QString printable;
    };
    const Case cases[] = {
        {QStringLiteral("220 ready\r\nUSER admin\r\nPASS ****\r\n"), QStringLiteral("220 ready\nUSER admin\nPASS ****\n")},
        {QStringLiteral("a\rb\nc\r\n\r\nd"), QStringLiteral("a\nb\nc\n\nd")},
        {QStringLiteral("\x1b[2Jdrwx\tbin\a\r\n\x1b]0;x\x07") + QChar(0x9B) + QStringLiteral("1m"),
         QStringLiteral("\\x1b[2Jdrwx\tbin\\x07\n\\x1b]0;x\\x07\\x9b1m")},
    };
    for (const Case& c : cases) {
        // Each line end, whether CR LF, a lone CR or LF, becomes one LF, and every other control
        // character is escaped as PrintableText does. For example, "a\rb\nc\r\n\r\nd" gives
        // "a\nb\nc\n\nd".
        EXPECT_EQ(PrintableLines(c.text), c.printable) << c.text.toStdString();
        EXPECT_EQ(PrintableLines(c.printable), c.printable) << "applied twice";
    }
}

} // namespace
