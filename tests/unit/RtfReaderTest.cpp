#include "platform/richtext/RtfReader.h"

#include <QFile>
#include <QFont>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

namespace {

// Goes through QTextDocument so that tags are dropped and entities decoded, the way a reader sees
// the text; tests compare against this, not the raw HTML.
QString PlainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QString PlainTextOf(const QByteArray& rtf)
{
    return PlainText(RtfToHtml(rtf));
}

// Groups nested far deeper than any document needs.
const QByteArray kDeep = QByteArray(99999, '{') + "deep" + QByteArray(99999, '}');

// One plain-text expectation: name labels a failure, rtf is the input and plain is what the
// rendered document must show.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString plain;
};

// EXPECT rather than ASSERT, so one failing case still lets the rest of the table run.
void ExpectPlainTexts(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ(PlainTextOf(c.rtf), c.plain) << c.name << ": " << c.rtf.toStdString();
}

TEST(RtfReaderTest, ParagraphsBreaksTabsAndEscapes)
{
    // A control word ends at the first character that is not a letter. One blank after it is eaten
    // as its delimiter, so in "bold\b0  plain" only one of the two blanks shows. \pard resets
    // paragraph properties without breaking the line, while \par, \line and a backslash before a
    // line end all break it. Raw CR and LF in the source are ignored.
    ExpectPlainTexts({
        {"paragraphs", R"({\rtf1\ansi\deff0 First\par Second\par})", "First\nSecond"},
        {"last paragraph without par", R"({\rtf1 One\par Two})", "One\nTwo"},
        {"empty paragraph keeps the blank line", R"({\rtf1 a\par\par b})", "a\n\nb"},
        {"pard starts no paragraph", R"({\rtf1\pard a\pard b})", "ab"},
        {"line break", R"({\rtf1 a\line b})", "a\nb"},
        {"backslash line end is a paragraph", "{\\rtf1 a\\\r\nb}", "a\nb"},
        {"source line ends are ignored", "{\\rtf1 a\r\nb\nc}", "abc"},
        {"tab", R"({\rtf1 a\tab b})", "a\tb"},
        {"blanks are kept", R"({\rtf1 a   b})", "a   b"},
        {"escaped braces and backslash", R"({\rtf1 \{x\} \\ y})", "{x} \\ y"},
        {"delimiting blank belongs to the word", R"({\rtf1 \b bold\b0  plain})", "bold plain"},
        {"digits end a control word", R"({\rtf1 \fs20abc})", "abc"},
        {"special characters", R"({\rtf1 don\rquote t \ldblquote q\rdblquote  a\endash b\emdash c})",
         u"don\u2019t \u201Cq\u201D a\u2013b\u2014c"_qs},
        {"non-breaking space and hyphen", R"({\rtf1 a\~b\_c\-d})", u"a b\u2011cd"_qs},
        {"unknown control words", R"({\rtf1 \foo12 \barbaz x\qq-3 y})", "xy"},
        {"not RTF at all", "Just text", "Just text"},
        {"empty input", "", ""},
    });
}

TEST(RtfReaderTest, CodePagesAndUnicode)
{
    ExpectPlainTexts({
        {"Windows-1252 by default", R"({\rtf1\ansi caf\'e9 \'93q\'94 \'80 \'95})", u"café \u201Cq\u201D € \u2022"_qs},
        {"upper-case hex", R"({\rtf1 \'C9t\'E9})", u"Été"_qs},
        {"literal 8-bit byte", "{\\rtf1 caf\xe9}", u"café"_qs},
        {"ansicpg selects the code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", u"При"_qs},
        {"unknown code page keeps the default", R"({\rtf1\ansi\ansicpg99999 \'e9})", u"é"_qs},
        {"u with one fallback character", R"({\rtf1 a\u8364?b})", u"a€b"_qs},
        {"u with hex fallback", R"({\rtf1 \u233\'e9!})", u"é!"_qs},
        {"uc2 skips two", R"({\rtf1\uc2 a\u8364??b})", u"a€b"_qs},
        {"uc0 skips nothing", R"({\rtf1\uc0 \u8364 b})", u"€b"_qs},
        {"uc is scoped by its group", R"({\rtf1 {\uc2 \u8364??}\u8364?x})", u"€€x"_qs},
        {"a group end ends the fallback", R"({\rtf1 {\uc3 \u8364?}x})", u"€x"_qs},
        {"negative u", R"({\rtf1 \u-3913?})", u"\uF0B7"_qs},
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", u"\U0001F600"_qs},
        {"lone surrogate", R"({\rtf1 \u-10179?x\u-8704?y})", "xy"},
        {"document structure code points are dropped", R"({\rtf1 a\u-560?b\u8232?c\u65532?d})", "abcd"},
        {"control characters are dropped", QByteArray("{\\rtf1 a\x01") + '\0' + "\x7f\\'07\\'81b}", "ab"},
    });
}

TEST(RtfReaderTest, HiddenDestinationsShowNothing)
{
    // Tables, info, pictures, headers, footers and any group opened with \* show nothing, and a
    // field shows only its \fldrslt. \bin5 skips five raw bytes, here "ab}cd" with its brace, so
    // the next brace closes the picture group and only "ok" shows.
    ExpectPlainTexts({
        {"font table", R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1 Symbol;}}Body})", "Body"},
        {"colour table", R"({\rtf1{\colortbl;\red0\green0\blue0;}Body})", "Body"},
        {"stylesheet", R"({\rtf1{\stylesheet{\s1 Heading 1;}}Body})", "Body"},
        {"info", R"({\rtf1{\info{\title T}{\author A}}Body})", "Body"},
        {"picture", R"({\rtf1 Body{\pict\pngblip 89504e470d0a}})", "Body"},
        {"ignorable destination", R"({\rtf1{\*\generator Writer 1.0;}{\*\unknown{x}y}Body})", "Body"},
        {"field shows its result only", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
        {"field instruction without star", R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 3}}})", "3"},
        {"binary data is passed over", R"({\rtf1 {\pict\bin5 ab}cd}ok})", "ok"},
        {"header and footer", R"({\rtf1{\header H}{\footer F}Body})", "Body"},
    });
}

TEST(RtfReaderTest, ListsShowBulletsAndNumbers)
{
    // Text from \pntext or \listtext is shown, and the tab after the marker becomes a space. \'b7
    // and the lone "l" marker become U+2022. A \pn group without \pntext bullets each paragraph
    // until the next \pard, and one that comes with \pntext adds no second bullet.
    ExpectPlainTexts({
        {"pntext bullet from a symbol font",
         R"({\rtf1{\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'b7}}Item one\par})", u"\u2022 Item one"_qs},
        {"pntext number", R"({\rtf1{\pntext\f0 1.\tab}{\*\pn\pnlvlbody\pndec{\pntxta.}}First\par})", "1. First"},
        {"listtext bullet", R"({\rtf1{\listtext\pard\plain\f3\fs20 \'b7\tab}Item\par})", u"\u2022 Item"_qs},
        {"letter bullet of a dingbat font", R"({\rtf1{\listtext\f4 l\tab}Item})", u"\u2022 Item"_qs},
        {"pn without pntext until pard", R"({\rtf1\pard{\pn\pnlvlblt{\pntxtb\'b7}}One\par Two\par\pard Three\par})",
         u"\u2022 One\n\u2022 Two\nThree"_qs},
        {"pn with pntext gives one bullet", R"({\rtf1{\pn\pnlvlblt}{\pntext\'b7\tab}One\par})", u"\u2022 One"_qs},
        {"bullet word", R"({\rtf1\bullet\tab x})", u"\u2022\tx"_qs},
    });
}

TEST(RtfReaderTest, HtmlInTheTextIsEscaped)
{
    // The RTF text holds markup and entity text. None of it may survive as a tag, and rendering
    // must give the characters back literally, "&amp;" included.
    const QString html = RtfToHtml(R"({\rtf1 <b>&amp;</b> "q" <script>x</script>})");
    EXPECT_FALSE(html.contains("<b>"));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_EQ(PlainText(html), R"(<b>&amp;</b> "q" <script>x</script>)");
}

TEST(RtfReaderTest, MalformedInputYieldsTheReadableText)
{
    // One more group around kDeep's 99999 makes a nesting of 100000 levels. The other cases cover
    // numbers too large for any integer, negative lengths, cut-off escapes and a 100000-letter
    // control word. A hex escape without hex digits keeps its letters as text, and a lone minus
    // stays in the text.
    const QByteArray deep = "{" + kDeep + "}";
    ExpectPlainTexts({
        {"unclosed groups", R"({\rtf1 {\b bold)", "bold"},
        {"stray closing braces", R"({\rtf1 a}}}b})", "ab"},
        {"truncated hex escape", R"({\rtf1 x\'4)", "x"},
        {"hex escape without digits", R"({\rtf1 x\'zz})", "xzz"},
        {"backslash at the end", R"({\rtf1 x\)", "x"},
        {"control word at the end", R"({\rtf1 x\b)", "x"},
        {"minus without digits", R"({\rtf1 \fs-x})", "-x"},
        {"huge font size", R"({\rtf1 \fs99999999999999999999 big})", "big"},
        {"negative font size", R"({\rtf1 \fs-5 x})", "x"},
        {"huge unicode value", R"({\rtf1 \u99999999999?z})", "z"},
        {"huge unicode skip ends with its group", R"({\rtf1 {\uc99999999999 \u8364 abc}def})", u"€def"_qs},
        {"huge binary length", R"({\rtf1 ok{\pict\bin99999999999 abc}})", "ok"},
        {"negative binary length", R"({\rtf1 {\bin-5 x}})", "x"},
        {"huge code page", R"({\rtf1\ansicpg99999999999 \'e9})", u"é"_qs},
        {"very long control word", "{\\rtf1 \\" + QByteArray(100000, 'a') + " x}", "x"},
        {"deep nesting", "{\\rtf1 " + deep + " tail}", "deep tail"},
        {"deep nesting never closed", "{\\rtf1 " + QByteArray(100000, '{') + "deep", "deep"},
    });
}

// ---------------------------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    QByteArray rtf;
    const char* word;  // a word of the text that carries the format
    // The expected state of each attribute on the word. false means the attribute must be off, not
    // that it goes unchecked.
    bool bold;
    bool italic;
    bool underline;
};

// Finds the first whole-word, case-sensitive match. A miss is reported as a failure, and the later
// checks then see the null cursor's format.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& word)
{
    const QTextCursor found = document.find(word, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    return found.charFormat();  // the format of the word's last character
}

TEST(RtfReaderTest, CharacterFormatsReachTheDocument)
{
    const FormatCase cases[] = {
        {"bold group", R"({\rtf1 plain {\b strong} after})", "strong", true, false, false},
        {"group end restores", R"({\rtf1 plain {\b strong} after})", "after", false, false, false},
        {"bold off", R"({\rtf1 \b on\b0  off})", "off", false, false, false},
        {"bold on", R"({\rtf1 \b on\b0  off})", "on", true, false, false},
        {"italic", R"({\rtf1 \i slanted\i0  upright})", "slanted", false, true, false},
        {"italic off", R"({\rtf1 \i slanted\i0  upright})", "upright", false, false, false},
        {"underline", R"({\rtf1 \ul lined\ul0  bare})", "lined", false, false, true},
        {"underline off", R"({\rtf1 \ul lined\ul0  bare})", "bare", false, false, false},
        {"ulnone", R"({\rtf1 \uldb lined\ulnone  bare})", "bare", false, false, false},
        {"double underline", R"({\rtf1 \uldb lined\ulnone  bare})", "lined", false, false, true},
        {"all three", R"({\rtf1 \b\i\ul all\plain  none})", "all", true, true, true},
        {"plain resets", R"({\rtf1 \b\i\ul all\plain  none})", "none", false, false, false},
        {"pntext keeps its format in its group", R"({\rtf1{\pntext\b 1.\tab}item})", "item", false, false, false},
        {"format across hex text", R"({\rtf1 \b caf\'e9\b0  x})", "café", true, false, false},
        {"deep nesting keeps its balance", "{\\rtf1 {\\b " + kDeep + " strong} weak}", "strong", true, false, false},
        {"deep nesting closes the group", "{\\rtf1 {\\b " + kDeep + " strong} weak}", "weak", false, false, false},
    };
    for (const FormatCase& c : cases) {
        QTextDocument document;
        document.setHtml(RtfToHtml(c.rtf));
        const QTextCharFormat format = FormatOf(document, QString::fromUtf8(c.word));
        // Any weight from Bold upward counts as bold.
        EXPECT_EQ(format.fontWeight() >= QFont::Bold, c.bold) << c.name;
        EXPECT_EQ(format.fontItalic(), c.italic) << c.name;
        EXPECT_EQ(format.fontUnderline(), c.underline) << c.name;
    }
}

TEST(RtfReaderTest, FontSizeIsInHalfPointsAndBounded)
{
    // \fs counts half points, so 36 gives 18 pt and 21 gives 10.5 pt. A size too large for an
    // integer still applies but is held between 18 and 144 pt. \fs0 sets no size at all, leaving
    // the document default.
    QTextDocument document;
    document.setHtml(RtfToHtml(R"({\rtf1 {\fs36 large} {\fs21 odd} {\fs99999999999 huge} {\fs0 default}})"));
    EXPECT_DOUBLE_EQ(FormatOf(document, "large").fontPointSize(), 18.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "odd").fontPointSize(), 10.5);
    const double huge = FormatOf(document, "huge").fontPointSize();
    EXPECT_GT(huge, 18.0);
    EXPECT_LE(huge, 144.0);
    EXPECT_FALSE(FormatOf(document, "default").hasProperty(QTextFormat::FontPointSize));
}

// ---------------------------------------------------------------------------------------------
// The instruction documents shipped beside the program.

enum class Family { Adapter, Network, RunFile };

// One instruction file: its name under resources/Documents, its family (which adds that family's
// words) and the words only this file holds.
struct ShippedDocument {
    const char* fileName;
    Family family;
    QStringList keyWords;  // besides the words every document of its family holds
};

// Fifteen files; the mutation test reads each again and mutates it 200 times.
const ShippedDocument kShippedDocuments[] = {
    {"5500_flash.rtf", Family::Adapter, {"5500", "C5500*_1_*.HEX", "Start Pellard Pro to set Date/Time", "Successfully Flashed Corvane"}},
    {"5600_flash.rtf", Family::Adapter, {"5600", "C5600_EFM*_1_*.HEX", "Start Pellard Pro to set Date/Time", "Successfully Flashed Corvane"}},
    {"5600W_flash.rtf", Family::Adapter, {"5600W", "C5600W_EFM*_1_*.HEX", "Start Pellard Pro to set Date/Time", "Successfully Flashed Corvane"}},
    {"5700_flash.rtf", Family::Adapter, {"5700", "C5700*_1_*.HEX", "Start Pellard Pro to set Date/Time", "Successfully Flashed Corvane"}},
    {"6600_flash.rtf", Family::Network, {"6600", "C6600*.BIN", "BootImage.bin"}},
    {"QX-III_flash.rtf", Family::Adapter, {"QX-III", "QX-III*_1_*.HEX", "Start QX-III Interface to set Date/Time", "Successfully Flashed QX-III"}},
    {"KVR+_flash.rtf", Family::Adapter, {"KVR+", "KVR+*_1_*.HEX", "Start KVR+ Interface to set Date/Time", "Successfully Flashed Halcot KVR+"}},
    {"RW7000_flash.rtf", Family::Adapter, {"RW7000", "R7000*_1_*.HEX", "Reconfigure Rimwell 7000 from faceplate", "Successfully Flashed Corvane"}},
    {"PV8000Plus_flash.rtf", Family::Adapter, {"PV8000", "PV8000P*_1_*.HEX", "Reconfigure Pivotherm from  LCD display", "Successfully Flashed Corvane"}},
    {"J7_flash.rtf", Family::RunFile, {"J7", "*.RUN", "Download appropriate setup file"}},
    {"QKDisplay_flash.rtf", Family::Network, {"Qk Display", "QkMeterKT_*.BIN"}},
    {"4430_flash.rtf", Family::Adapter, {"4430", "4430*_1_*.HEX", "Start 4430 Interface to set Date/Time", "Successfully Flashed 4430"}},
    {"5605_flash.rtf", Family::Adapter, {"5605", "C5605_EFM*_1_*.HEX", "Start Pellard Pro to set Date/Time", "Successfully Flashed Corvane"}},
    {"6700_flash.rtf", Family::Network, {"6700", "C6700*.BIN", "BootImage.bin"}},
    {"6800_flash.rtf", Family::Network, {"6800", "C6800*.BIN", "BootImage.bin"}},
};

// The words every document of a family must show; adapter and network documents share Begin,
// Cancel and the upload status line.
QStringList FamilyKeyWords(Family family)
{
    switch (family) {
    case Family::Adapter:
        return {"USB Debug Adapter", "Begin", "Cancel", "\" Upload Status - Done \""};
    case Family::Network:
        return {"IP Address", "FTP Port", "User Name", "Password", "Use Passive Mode", "Verify", "Begin", "Cancel",
                "\" Upload Status - Done \"", "Browser to the Corvane's IP Address to set Date/Time"};
    case Family::RunFile:
        return {"Fiber Modem", "Ethernet", "192.168.1.", "Begin", "Firmware successfully uploaded"};
    }
    // Reached only for a value outside the three enumerators that the switch covers.
    return {};
}

QByteArray ReadShippedDocument(const char* fileName)
{
    // A failed open is reported, and readAll then gives empty bytes, which the RTF checks flag as
    // well.
    QFile file(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Documents/") + fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName;
    return file.readAll();
}

// Plain 7-bit RTF with a font table whose braces balance (escaped braces aside).
void ExpectPlainValidRtf(const QByteArray& rtf, const char* fileName)
{
    // An ASSERT in this void helper leaves only the helper, so the caller still goes on to render
    // the file.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi")) << fileName;
    EXPECT_TRUE(rtf.contains("{\\fonttbl")) << fileName;
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        // Every byte must be 7-bit; the message gives the offset of the first that is not.
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << fileName << " byte " << i;
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // A closing brace with no open group fails at once, with its byte offset.
            ASSERT_GE(--depth, 0) << fileName << " byte " << i;
        }
    }
    EXPECT_EQ(depth, 0) << fileName;
}

TEST(RtfReaderTest, ShippedDocumentsReadWell)
{
    for (const ShippedDocument& document : kShippedDocuments) {
        const QByteArray rtf = ReadShippedDocument(document.fileName);
        ExpectPlainValidRtf(rtf, document.fileName);

        QTextDocument shown;
        shown.setHtml(RtfToHtml(rtf));
        const QString plain = shown.toPlainText();
        // Some text must show, every family and file key word must appear, no backslash or brace
        // may leak out of the RTF, and the word Instructions must be bold.
        EXPECT_FALSE(plain.trimmed().isEmpty()) << document.fileName;
        for (const QString& word : document.keyWords + FamilyKeyWords(document.family))
            EXPECT_TRUE(plain.contains(word)) << document.fileName << " lacks " << word.toStdString();
        EXPECT_FALSE(plain.contains(u'\\') || plain.contains(u'{')) << document.fileName << " shows RTF";
        EXPECT_GE(FormatOf(shown, "Instructions").fontWeight(), QFont::Bold) << document.fileName;
    }
}

// ---------------------------------------------------------------------------------------------
// Robustness: deterministic random inputs, raw and as mutations of the shipped documents. Each
// must convert without a crash (the sanitizer build checks memory) into HTML whose text is no
// longer than the input.

QByteArray RandomRtfish(std::mt19937& random)
{
    // The backslash appears three times, so escapes and control words come up often, and the
    // letters can form control words such as par, b, i, ul and bin.
    static const QByteArray alphabet = "{}\\\\\\'*-0123456789abcdefuplnbistxr \r\n\t~_";
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> fromAlphabet(0, static_cast<int>(alphabet.size()) - 1);
    QByteArray bytes;
    for (int i = length(random); i > 0; --i)
        bytes.append(pick(random) < 70 ? alphabet[fromAlphabet(random)] : static_cast<char>(anyByte(random)));
    return bytes;
}

// Applies 1 to 12 edits at random offsets: overwrite with any byte, insert one of the five
// specials, remove 1 to 64 bytes, or truncate. The loop stops once the bytes are empty, since
// there is no offset left to pick.
QByteArray Mutated(QByteArray bytes, std::mt19937& random)
{
    static const QByteArray specials = "{}\\'*";
    std::uniform_int_distribution<int> edits(1, 12);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int n = edits(random); n > 0 && !bytes.isEmpty(); --n) {
        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, bytes.size() - 1)(random);
        switch (kind(random)) {
        case 0:
            bytes[at] = static_cast<char>(anyByte(random));
            break;
        case 1:
            bytes.insert(at, specials[anyByte(random) % specials.size()]);
            break;
        case 2:
            // Near the end, remove stops at the last byte, so a length past it is harmless.
            bytes.remove(at, std::uniform_int_distribution<qsizetype>(1, 64)(random));
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

void ExpectReadable(const QByteArray& input)
{
    const QString html = RtfToHtml(input);
    // The output must still be a whole <html>…</html> document whose text is no longer than the
    // input. Failures print the input as hex so it can be replayed.
    ASSERT_TRUE(html.startsWith("<html>") && html.endsWith("</html>")) << input.toHex().toStdString();
    EXPECT_LE(PlainText(html).size(), input.size()) << input.toHex().toStdString();
}

TEST(RtfReaderTest, RandomBytesNeverBreakTheReader)
{
    // A fixed seed gives the same 4000 inputs on each run, so a failure repeats.
    std::mt19937 random(20240611);
    for (int i = 0; i < 4000; ++i)
        ExpectReadable(RandomRtfish(random));
}

TEST(RtfReaderTest, MutatedDocumentsNeverBreakTheReader)
{
    // One generator serves every document, so each file's mutations depend on those before it, and
    // the order of kShippedDocuments fixes the inputs.
    std::mt19937 random(7);
    for (const ShippedDocument& document : kShippedDocuments) {
        const QByteArray rtf = ReadShippedDocument(document.fileName);
        for (int i = 0; i < 200; ++i)
            ExpectReadable(Mutated(rtf, random));
    }
}

} // namespace
