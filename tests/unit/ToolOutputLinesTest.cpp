// A tool's output cut into lines for the log, whatever pieces it arrives in.

#include "network/ToolOutputLines.h"
#include "support/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype piece = ToolOutputLines::MaxPieceBytes;

// The lines logged for the output when it arrives in reads of `readSize` bytes.
QStringList linesOf(const QByteArray& output, qsizetype readSize)
{
    QStringList lines;
    ToolOutputLines cutter([&lines](const QString& line) { lines.append(line); });
    for (qsizetype at = 0; at < output.size(); at += readSize)
        cutter.Append(QByteArrayView(output).sliced(at, std::min(readSize, output.size() - at)));
    cutter.Finish();
    return lines;
}

TEST(ToolOutputLines, TheSameLinesWhateverTheReads)
{
    const QString umlaut(QChar(0xE4));
    const QString replacement(QChar::ReplacementCharacter);
    const QString bom(QChar(0xFEFF));
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* name;
        QByteArray output;
        QStringList lines;
    };
    const Case cases[] = {
        {"LF and CR LF", "one\ntwo\r\n\nlast", {"one", "two", "", "last"}},
        {"a line end at the very end", "one\n", {"one"}},
        {"a CR alone stays", "a\rb\n", {"a\rb"}},
        {"a character across reads", "gr" + umlaut.toUtf8() + "n\n", {"gr" + umlaut + "n"}},
        // An unfinished character at a line end is invalid there and does not spill into the next line.
        {"a character cut by the line end", "x\xC3\ny\n", {"x" + QString(QChar::ReplacementCharacter), "y"}},
        {"exactly one piece", QByteArray(piece, 'a') + "\r\nb", {QString(piece, 'a'), "b"}},
        {"one byte more than a piece", QByteArray(piece + 1, 'a'), {QString(piece, 'a'), "a"}},
        {"a CR LF just after a full piece", QByteArray(piece, 'a') + "\r\n", {QString(piece, 'a')}},
        {"two pieces and a rest", QByteArray(2 * piece + 3, 'a') + "\n", {QString(piece, 'a'), QString(piece, 'a'), "aaa"}},
        // Every byte reaches the log: a byte that does not go on a character begun before a cut is
        // read after it.
        {"a cut character that the next byte does not go on", QByteArray(piece - 1, 'A') + "\xE9x\n",
         {QString(piece - 1, 'A'), replacement + "x"}},
        {"a character that does not go on, within a piece", "\xE9x\n", {replacement + "x"}},
        {"a four-byte character across a cut", QByteArray(piece - 2, 'a') + smiley.toUtf8() + "\n",
         {QString(piece - 2, 'a'), smiley}},
        {"a byte order mark at the start", "\xEF\xBB\xBFone\ntwo\n", {bom + "one", "two"}},
        {"a byte order mark at the start of a line", "one\n\xEF\xBB\xBFtwo", {"one", bom + "two"}},
        {"a byte order mark across a cut", QByteArray(piece - 1, 'a') + "\xEF\xBB\xBF\n",
         {QString(piece - 1, 'a'), bom}},
    };
    for (const Case& c : cases) {
        for (qsizetype readSize : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(4096), piece - 1, piece,
                                   piece + 1, qsizetype(1) << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(readSize));
            EXPECT_EQ(linesOf(c.output, readSize), c.lines);
        }
    }
}

TEST(ToolOutputLines, ALongLineGoesOnBeforeItsEndArrives)
{
    QStringList lines;
    ToolOutputLines cutter([&lines](const QString& line) { lines.append(line); });
    cutter.Append(QByteArray(piece + 10, 'a'));
    EXPECT_EQ(lines, QStringList{QString(piece, 'a')});
    cutter.Append("b\n");
    EXPECT_EQ(lines, (QStringList{QString(piece, 'a'), QString(10, 'a') + "b"}));
}

TEST(ToolOutputLines, APieceNeverSplitsACharacter)
{
    // 'x' and then two-byte characters: the first cut falls inside one.
    const QString text = QStringLiteral("x") + QString(piece, QChar(0xE4));
    for (qsizetype readSize : {qsizetype(7), piece, qsizetype(1) << 20}) {
        SCOPED_TRACE(readSize);
        const QStringList lines = linesOf(text.toUtf8(), readSize);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.join(QString()), text);
        for (const QString& line : lines) {
            EXPECT_LE(line.toUtf8().size(), piece);
            EXPECT_FALSE(line.contains(QChar::ReplacementCharacter));
        }
    }
}

} // namespace
