#include "platform/richtext/RtfReader.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Limits that keep malformed documents cheap: groups nested deeper than this are read as if
// their braces were not there, parameters saturate, and sizes stay within what a viewer lays out.
constexpr int kMaxGroupDepth = 256;
constexpr int kMaxParameter = 1'000'000'000;
constexpr int kMaxUnicodeSkip = 16;
// \fs counts half-points, so these bounds are 1pt and 144pt.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 288;
// Used until \ansicpg names another page, and kept when the named page is unknown.
constexpr int kDefaultCodePage = 1252;

// ---------------------------------------------------------------------------------------------
// Lexer: splits the bytes into groups, control words, control symbols and text bytes.

struct Token {
    enum class Kind { End, GroupOpen, GroupClose, ControlWord, ControlSymbol, TextByte };
    explicit Token(Kind kind = Kind::End) : kind(kind) {}

    Kind kind;
    QByteArrayView word;           // ControlWord: its letters
    std::optional<int> parameter;  // ControlWord: its number, saturated
    char symbol = 0;               // ControlSymbol
    unsigned char byte = 0;        // TextByte: a literal byte or an \'hh escape
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Holds a reference to the input, which must outlive the lexer; RtfToHtml keeps its argument alive
// for the whole conversion.
class RtfLexer {
public:
    explicit RtfLexer(const QByteArray& input) : data(input) {}

    Token next()
    {
        while (pos < data.size()) {
            const char c = data[pos++];
            switch (c) {
            case '{':
                return Token(Token::Kind::GroupOpen);
            case '}':
                return Token(Token::Kind::GroupClose);
            case '\r':
            case '\n':
                continue;  // line ends in the source carry no meaning
            case '\\':
                // A backslash at the very end, or an incomplete hex escape, yields no token; the
                // loop then goes on with the next byte.
                if (std::optional<Token> escaped = escape())
                    return *escaped;
                continue;
            default:
                return textByte(static_cast<unsigned char>(c));
            }
        }
        return Token();
    }

    // Passes over the raw bytes that follow \binN.
    void skipBytes(int count) { pos += std::min<qsizetype>(std::max(count, 0), data.size() - pos); }

private:
    static Token textByte(unsigned char byte)
    {
        Token token(Token::Kind::TextByte);
        token.byte = byte;
        return token;
    }

    std::optional<Token> escape()
    {
        if (pos >= data.size())
            return std::nullopt;
        const char c = data[pos];
        if (isLetter(c))
            return controlWord();
        // Any non-letter after the backslash is consumed here as a one-character symbol, including
        // a line end, which the converter reads as a paragraph end.
        ++pos;
        if (c == '\'')
            return hexEscape();
        Token token(Token::Kind::ControlSymbol);
        token.symbol = c;
        return token;
    }

    Token controlWord()
    {
        const qsizetype start = pos;
        while (pos < data.size() && isLetter(data[pos]))
            ++pos;
        Token token(Token::Kind::ControlWord);
        // The view points into the input bytes, so a token is only valid while the input lives.
        token.word = QByteArrayView(data).sliced(start, pos - start);

        // A "-" counts as a sign only when a digit follows it; otherwise it stays in place and is
        // read next as text.
        const bool negative = pos + 1 < data.size() && data[pos] == '-' && isDigit(data[pos + 1]);
        if (negative)
            ++pos;
        if (pos < data.size() && isDigit(data[pos])) {
            long long value = 0;
            for (; pos < data.size() && isDigit(data[pos]); ++pos)
                value = std::min<long long>(value * 10 + (data[pos] - '0'), kMaxParameter);
            token.parameter = static_cast<int>(negative ? -value : value);
        }
        if (pos < data.size() && data[pos] == ' ')
            ++pos;  // the delimiting blank belongs to the control word
        return token;
    }

    // \'hh: an incomplete escape is dropped, and what follows it is read as usual.
    std::optional<Token> hexEscape()
    {
        int value = 0;
        for (int digits = 0; digits < 2; ++digits) {
            const int digit = pos < data.size() ? hexValue(data[pos]) : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
            // For "\'4z" the "4" is consumed and the "z" fails; pos stays at the "z", which is
            // then read as a text byte.
            ++pos;
        }
        return textByte(static_cast<unsigned char>(value));
    }

    const QByteArray& data;
    qsizetype pos = 0;
};

// ---------------------------------------------------------------------------------------------
// Text: code-page decoding and the characters a text browser can show.

class CodePage {
public:
    CodePage() { select(kDefaultCodePage); }

    void select(int codePage)
    {
        // Builds a codec name such as "windows-1252". An unknown page keeps the current decoder,
        // and falls back to Latin-1 only when there is no valid decoder yet.
        QStringDecoder candidate((QByteArray("windows-") + QByteArray::number(codePage)).constData());
        if (candidate.isValid())
            decoder = std::move(candidate);
        else if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Latin1);
    }

    QString decode(const QByteArray& bytes)
    {
        QString text = decoder.decode(bytes);
        // Each call decodes on its own: an incomplete byte sequence at the end of one batch is not
        // carried into the next.
        decoder.resetState();
        return text;
    }

private:
    QStringDecoder decoder;
};

// Control characters and the code points a text document reserves for its own structure
// (frame and object markers, paragraph and line separators) are left out.
bool isShowable(char32_t c)
{
    if (c == '\t')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    // Unicode noncharacters: U+FDD0 to U+FDEF, plus the last two code points of every plane
    // (U+FFFE, U+1FFFF and so on).
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return false;
    return c != 0xFFFC && c != 0x2028 && c != 0x2029;
}

QString showableText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid surrogate pair is judged as one code point and kept or dropped as a whole; a
        // lone surrogate is always dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (isShowable(QChar::surrogateToUcs4(c, text[i + 1])))
                result.append(text.sliced(i, 2));
            ++i;
        } else if (!c.isSurrogate() && isShowable(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

// A list marker that reads like "1." or "a)" is kept; any other marker is a bullet.
QString listMarkerText(const QString& marker)
{
    // Only the last character may be "." or ")", and every character before it must be a letter, a
    // digit or "(": "1.", "a)" and "(1)" are kept, while "-" or "1" become a bullet.
    const bool numbered = marker.size() >= 2 && (marker.back() == u'.' || marker.back() == u')')
                          && std::all_of(marker.begin(), marker.end() - 1, [](QChar c) {
                                 return c.isLetterOrNumber() || c == u'(';
                             });
    return numbered ? marker : QStringLiteral(u"\u2022");
}

// ---------------------------------------------------------------------------------------------
// HTML: paragraphs of runs, one span per change of character format.

struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0;  // 0: the viewer's own size

    bool operator==(const CharFormat&) const = default;
};

QString spanStyle(const CharFormat& format)
{
    QString style;
    if (format.bold)
        style += QLatin1String("font-weight:700;");
    if (format.italic)
        style += QLatin1String("font-style:italic;");
    if (format.underline)
        style += QLatin1String("text-decoration:underline;");
    if (format.halfPoints > 0)
        style += QStringLiteral("font-size:%1pt;").arg(format.halfPoints / 2.0);
    return style;
}

class HtmlWriter {
public:
    void text(const QString& text, const CharFormat& format)
    {
        if (text.isEmpty())
            return;
        // A span is opened only when the format changes, so consecutive text with an equal format
        // shares one span.
        if (!runFormat || *runFormat != format) {
            closeRun();
            const QString style = spanStyle(format);
            if (!style.isEmpty())
                paragraph += QStringLiteral("<span style=\"%1\">").arg(style);
            runFormat = format;
        }
        paragraph += text.toHtmlEscaped();
        paragraphHasContent = true;
    }

    void lineBreak()
    {
        paragraph += QLatin1String("<br />");
        paragraphHasContent = true;
    }

    void endParagraph()
    {
        closeRun();
        // Qt drops an empty <p>; its own marker for an empty paragraph keeps the blank line.
        if (paragraphHasContent)
            html += QLatin1String("<p style=\"margin-top:0px; margin-bottom:0px; white-space:pre-wrap;\">")
                    + paragraph + QLatin1String("</p>\n");
        else
            html += QLatin1String(
                "<p style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px;\"><br /></p>\n");
        paragraph.clear();
        paragraphHasContent = false;
    }

    QString finish()
    {
        // A trailing paragraph with no content is not written, so a document that ends with \par
        // gets no extra blank line.
        if (paragraphHasContent)
            endParagraph();
        return QLatin1String("<html><body>\n") + html + QLatin1String("</body></html>");
    }

private:
    void closeRun()
    {
        // The style is recomputed to learn whether the run opened a span: a plain format wrote no
        // opening tag, so it gets no closing one.
        if (runFormat && !spanStyle(*runFormat).isEmpty())
            paragraph += QLatin1String("</span>");
        runFormat.reset();
    }

    QString html;
    QString paragraph;
    std::optional<CharFormat> runFormat;
    bool paragraphHasContent = false;
};

// ---------------------------------------------------------------------------------------------
// The reader: a stack of group states over the lexer's tokens.

enum class Destination {
    Body,            // shown text
    Hidden,          // tables, pictures, document information, {\* ...}
    ListMarker,      // {\pntext ...}, {\listtext ...}: the marker in front of a list item
    ListProperties,  // {\pn ...}: how list items of the paragraph are marked
};

struct GroupState {
    CharFormat format;
    int unicodeSkip = 1;
    Destination destination = Destination::Body;
    // Set only on the group whose own \pntext or \listtext started a marker; closing that group
    // writes the collected marker.
    bool opensListMarker = false;
};

bool isHiddenDestination(QByteArrayView word)
{
    static const char* const hidden[] = {
        "fonttbl", "colortbl", "stylesheet", "info",    "pict",    "object",  "fldinst",
        "header",  "headerl",  "headerr",    "headerf", "footer",  "footerl", "footerr",
        "footerf", "listtable", "listoverridetable",
    };
    return std::any_of(std::begin(hidden), std::end(hidden), [&](const char* name) { return word == name; });
}

bool isUnderlineWord(QByteArrayView word)
{
    static const char* const underlines[] = {"ul", "uld", "uldb", "uldash", "ulth", "ulw", "ulwave"};
    return std::any_of(std::begin(underlines), std::end(underlines), [&](const char* name) { return word == name; });
}

std::optional<char16_t> specialCharacter(QByteArrayView word)
{
    static const struct {
        const char* word;
        char16_t character;
    } characters[] = {
        {"bullet", u'\u2022'},  {"emdash", u'\u2014'},    {"endash", u'\u2013'},    {"lquote", u'\u2018'},
        {"rquote", u'\u2019'},  {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
        {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},   {"tab", u'\t'},           {"cell", u'\t'},
    };
    for (const auto& entry : characters) {
        if (word == entry.word)
            return entry.character;
    }
    return std::nullopt;
}

class RtfConverter {
public:
    // The root state is pushed first and is never popped, so groups is never empty and state() is
    // always valid.
    explicit RtfConverter(const QByteArray& rtf) : lexer(rtf) { groups.emplace_back(); }

    QString convert()
    {
        for (Token token = lexer.next(); token.kind != Token::Kind::End; token = lexer.next()) {
            // Pending text is shown before the token takes effect, so in "ab\b c" the "ab" stays
            // unbolded and a closing brace cannot restyle the text that came before it.
            if (token.kind != Token::Kind::TextByte)
                flushBytes();
            switch (token.kind) {
            case Token::Kind::GroupOpen:
                openGroup();
                break;
            case Token::Kind::GroupClose:
                closeGroup();
                break;
            case Token::Kind::ControlWord:
                controlWord(token.word, token.parameter);
                break;
            case Token::Kind::ControlSymbol:
                controlSymbol(token.symbol);
                break;
            case Token::Kind::TextByte:
                textByte(token.byte);
                break;
            case Token::Kind::End:
                break;
            }
        }
        flushBytes();
        return writer.finish();
    }

private:
    GroupState& state() { return groups.back(); }

    bool showsText() const
    {
        const Destination destination = groups.back().destination;
        return destination == Destination::Body || destination == Destination::ListMarker;
    }

    // The characters that stand in for a \uN character are passed over; a group boundary ends them.
    bool skipsFallback()
    {
        if (fallbackToSkip == 0)
            return false;
        --fallbackToSkip;
        return true;
    }

    void openGroup()
    {
        fallbackToSkip = 0;
        if (groups.size() >= kMaxGroupDepth) {
            // Braces past the depth limit are only counted, so their matching closes are absorbed
            // without popping a real group.
            ++ignoredDepth;
            return;
        }
        GroupState inner = groups.back();
        inner.opensListMarker = false;
        groups.push_back(inner);
    }

    void closeGroup()
    {
        fallbackToSkip = 0;
        if (ignoredDepth > 0) {
            --ignoredDepth;
            return;
        }
        if (groups.size() == 1)
            return;  // a stray closing brace
        const GroupState closed = groups.back();
        groups.pop_back();
        // The marker is written with the closed group's format, into whatever destination encloses
        // it.
        if (closed.opensListMarker)
            showListMarker(closed.format);
    }

    void textByte(unsigned char byte)
    {
        // Bytes in hidden or list-property groups are dropped before they reach the decoder.
        if (skipsFallback() || !showsText())
            return;
        pendingBytes.append(static_cast<char>(byte));
    }

    void flushBytes()
    {
        if (pendingBytes.isEmpty())
            return;
        const QString text = codePage.decode(pendingBytes);
        pendingBytes.clear();
        show(text);
    }

    void show(const QString& text)
    {
        const QString showable = showableText(text);
        if (showable.isEmpty())
            return;
        pendingHighSurrogate = 0;
        if (state().destination == Destination::ListMarker) {
            listMarker += showable;
        } else if (state().destination == Destination::Body) {
            // A paragraph marked as bulleted by {\pn...\pnlvlblt} but without its own marker text
            // gets a "• " before its first text.
            if (paragraphIsBulleted && !paragraphHasMarker) {
                paragraphHasMarker = true;
                writer.text(QStringLiteral(u"\u2022 "), state().format);
            }
            writer.text(showable, state().format);
        }
    }

    void showListMarker(const CharFormat& format)
    {
        const QString marker = listMarker.trimmed();
        listMarker.clear();
        if (!marker.isEmpty() && state().destination == Destination::Body)
            writer.text(listMarkerText(marker) + u' ', format);
    }

    void unicodeCharacter(int value)
    {
        fallbackToSkip = state().unicodeSkip;
        if (value < 0)
            value += 0x10000;  // written as a signed 16-bit number
        if (value < 0 || value > 0xFFFF)
            return;
        const char16_t unit = static_cast<char16_t>(value);
        if (QChar::isHighSurrogate(unit)) {
            pendingHighSurrogate = unit;
        } else if (QChar::isLowSurrogate(unit)) {
            // A low surrogate without a pending high one shows nothing.
            if (pendingHighSurrogate != 0) {
                const QChar pair[] = {QChar(pendingHighSurrogate), QChar(unit)};
                show(QString(pair, 2));
            }
        } else {
            show(QString(QChar(unit)));
        }
    }

    void endParagraph()
    {
        // A \par inside a list marker or a hidden group ends no paragraph.
        if (state().destination != Destination::Body)
            return;
        writer.endParagraph();
        paragraphHasMarker = false;
    }

    void controlWord(QByteArrayView word, std::optional<int> parameter)
    {
        if (word == "bin") {
            // \bin with no parameter skips nothing; the raw bytes, whatever they contain, are
            // never tokenized, and together with \bin they count as one fallback token.
            lexer.skipBytes(parameter.value_or(0));
            skipsFallback();
            return;
        }
        if (skipsFallback())
            return;

        const Destination destination = state().destination;
        if (destination == Destination::Hidden)
            return;
        if (destination == Destination::ListProperties) {
            // Inside {\pn ...}, \pnlvlblt is the only word that has an effect.
            if (word == "pnlvlblt")
                paragraphIsBulleted = true;
            return;
        }
        if (isHiddenDestination(word)) {
            // The rest of this group is hidden; the state pops with its closing brace.
            state().destination = Destination::Hidden;
        } else if (word == "pntext" || word == "listtext") {
            if (destination == Destination::Body) {
                state().destination = Destination::ListMarker;
                state().opensListMarker = true;
                // An explicit marker suppresses the automatic bullet added for \pnlvlblt.
                paragraphHasMarker = true;
                listMarker.clear();
            }
        } else if (word == "pn") {
            state().destination = Destination::ListProperties;
        } else {
            formattingWord(word, parameter);
        }
    }

    void formattingWord(QByteArrayView word, std::optional<int> parameter)
    {
        CharFormat& format = state().format;
        // A missing parameter means on: \b turns bold on and \b0 turns it off.
        const bool on = parameter.value_or(1) != 0;
        if (word == "b") {
            format.bold = on;
        } else if (word == "i") {
            format.italic = on;
        } else if (isUnderlineWord(word)) {
            format.underline = on;
        } else if (word == "ulnone") {
            format.underline = false;
        } else if (word == "fs") {
            const int halfPoints = parameter.value_or(0);
            // \fs0 or a bare \fs falls back to the viewer's size; \fs1 becomes 2 and \fs500
            // becomes 288.
            format.halfPoints = halfPoints > 0 ? std::clamp(halfPoints, kMinHalfPoints, kMaxHalfPoints) : 0;
        } else if (word == "plain") {
            format = CharFormat{};
        } else if (word == "uc") {
            state().unicodeSkip = std::clamp(parameter.value_or(1), 0, kMaxUnicodeSkip);
        } else if (word == "u") {
            if (parameter)
                unicodeCharacter(*parameter);
        } else if (word == "par" || word == "row" || word == "sect" || word == "page") {
            endParagraph();
        } else if (word == "line") {
            if (state().destination == Destination::Body)
                writer.lineBreak();
        } else if (word == "pard") {
            // Clears only the bullet request; whether a marker was already shown is reset by
            // endParagraph.
            paragraphIsBulleted = false;
        } else if (word == "ansicpg") {
            if (parameter)
                codePage.select(*parameter);
        } else if (const std::optional<char16_t> character = specialCharacter(word)) {
            // Special words such as \tab, \cell and \bullet show one character in the current
            // format.
            show(QString(QChar(*character)));
        }
    }

    void controlSymbol(char symbol)
    {
        // Symbols in a list-property group pass through, but show sends their text nowhere.
        if (skipsFallback() || state().destination == Destination::Hidden)
            return;
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            show(QString(QLatin1Char(symbol)));
            break;
        case '~':
            show(QStringLiteral(u"\u00A0"));
            break;
        case '_':
            show(QStringLiteral(u"\u2011"));
            break;
        case '*':
            // A \* marks its group hidden, whatever destination word follows it.
            state().destination = Destination::Hidden;
            break;
        case '\r':
        case '\n':
            // A backslash directly before a line end counts as a paragraph end.
            endParagraph();
            break;
        default:
            break;  // optional hyphens, index marks and unknown symbols show nothing
        }
    }

    RtfLexer lexer;
    std::vector<GroupState> groups;
    int ignoredDepth = 0;
    CodePage codePage;
    QByteArray pendingBytes;
    int fallbackToSkip = 0;
    char16_t pendingHighSurrogate = 0;
    QString listMarker;
    bool paragraphHasMarker = false;
    bool paragraphIsBulleted = false;
    HtmlWriter writer;
};

} // namespace

QString RtfToHtml(const QByteArray& rtf)
{
    // Every call converts with a fresh lexer, group stack and writer; no state carries over
    // between documents.
    return RtfConverter(rtf).convert();
}
