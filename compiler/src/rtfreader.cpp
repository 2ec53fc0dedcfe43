#include "compiler/rtfreader.h"

#include "platform/codepage.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace lv::compiler {

namespace {

// Deeper groups share the innermost state: real documents nest a few dozen
// deep, and a copy of the state per level of a hostile file would be unbounded.
constexpr std::size_t kMaxGroupDepth = 256;
// 24 half-points is 12 points, used whenever \fs or \afs has no positive parameter.
constexpr int kDefaultHalfPoints = 24;
// 1000 points: far beyond any LED screen, yet a font Qt still draws.
constexpr int kMaxHalfPoints = 2000;
// Indents and spacing beyond 100 inches are damage, not layout.
constexpr int kMaxTwips = 144000;
constexpr int kMaxUnicodeSkip = 16;
// No LED message comes near these; they keep a hostile file from building a
// document whose layout needs gigabytes. The document ends there.
constexpr qsizetype kMaxCharacters = qsizetype(1) << 20;
constexpr int kMaxParagraphs = 65536;

// Where a byte of text goes: Text into the document, FontTable into a font name, ColorTable into
// colour entries, Skip nowhere.
enum class Destination { Text, Skip, FontTable, ColorTable };

// The character properties of the current group; charFormat turns them into a QTextCharFormat when
// text is put down.
struct CharProps {
    int font = -1; // the document's default font
    int halfPoints = kDefaultHalfPoints;
    // Colour numbers index m_colors. Index 0 and any out-of-range index leave Qt's default colour.
    int color = 0; // 0: automatic
    int background = 0;
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    int vertical = 0; // 1 superscript, -1 subscript
    // In a double-byte run (\dbch) the associated font and size (\af, \afs)
    // are the ones its text is drawn in; LibreOffice writes CJK text so.
    bool doubleByte = false;
};

// Kept in twips as the file writes them; blockFormat converts them to pixels.
struct ParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0; // twips
};

struct State {
    Destination destination = Destination::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
};

// A font-table entry. An empty code page makes its text follow the document's code page as it
// stands when the text is read.
struct Font {
    QString family;
    std::string codePage; // empty: the document's code page
};

// Windows character sets to code pages (iconv names).
std::string codePageOfCharset(long charset)
{
    switch (charset) {
    case 0: return "CP1252";
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 130: return "JOHAB";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 254: return "CP437";
    case 255: return "CP850";
    default: return {}; // 1 (default), 2 (symbol) and unknown sets: the document's
    }
}

// 1440 / 96 = 15 twips per pixel, with integer division truncating toward zero. For example, 720
// twips gives 48 pixels, -20 gives -1, and anything past kMaxTwips stops at 9600.
int twipsToPixels(long twips)
{
    // 1440 twips an inch, 96 pixels an inch.
    return static_cast<int>(std::clamp<long>(twips, -kMaxTwips, kMaxTwips) / 15);
}

class RtfReader {
public:
    // The cursor starts at the start of the document, which readRtf has cleared, and every
    // insertion goes through it.
    RtfReader(std::string_view in, QTextDocument& document) : m_in(in), m_cursor(&document) {}

    void read()
    {
        // The base state, so that state() always has an entry; closeGroup never pops it.
        m_states.emplace_back();
        while (m_at < m_in.size() && !m_full) {
            const char c = m_in[m_at];
            if (c == '{') {
                ++m_at;
                openGroup();
            } else if (c == '}') {
                ++m_at;
                closeGroup();
            } else if (c == '\\') {
                ++m_at;
                control();
            } else {
                ++m_at;
                // Bare CR, LF and NUL are not text in RTF. They are dropped before the fallback
                // check, so they do not count toward m_skip.
                if (c == '\r' || c == '\n' || c == '\0')
                    continue;
                if (m_skip > 0) {
                    --m_skip;
                    continue;
                }
                byte(static_cast<unsigned char>(c));
            }
        }
        finish();
    }

private:
    State& state() { return m_states.back(); }

    // Text read so far is put down first, so it keeps the formatting it had before the group.
    void openGroup()
    {
        flushText();
        m_skip = 0;
        // Past the depth limit only m_overflow rises, and deeper groups share the innermost state.
        // At depth 256 a further "{" sets m_overflow to 1, and its "}" brings it back to 0 without
        // popping.
        if (m_states.size() < kMaxGroupDepth)
            m_states.push_back(state());
        else
            ++m_overflow;
        // \* applies only to the destination word right after it; a brace in between cancels it.
        m_ignorable = false;
    }

    void closeGroup()
    {
        flushText();
        m_skip = 0;
        m_ignorable = false;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        // A font entry whose group closes without a ';' is still recorded.
        if (state().destination == Destination::FontTable)
            endFont();
        // A surplus closing brace is dropped; the base state stays.
        if (m_states.size() > 1)
            m_states.pop_back();
    }

    bool isDigit(std::size_t at) const { return at < m_in.size() && m_in[at] >= '0' && m_in[at] <= '9'; }

    void control()
    {
        if (m_at >= m_in.size())
            return;
        const char c = m_in[m_at];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            std::string word;
            while (m_at < m_in.size() && ((m_in[m_at] >= 'a' && m_in[m_at] <= 'z') || (m_in[m_at] >= 'A' && m_in[m_at] <= 'Z'))) {
                // A word longer than 32 letters is read to its end but only 32 letters are kept,
                // so it matches no known word.
                if (word.size() < 32)
                    word.push_back(m_in[m_at]);
                ++m_at;
            }
            bool hasParam = false;
            long param = 0;
            bool negative = false;
            // A '-' is a sign only when a digit follows; otherwise it is left for the next pass of
            // the loop.
            if (m_at < m_in.size() && m_in[m_at] == '-' && isDigit(m_at + 1)) {
                negative = true;
                ++m_at;
            }
            while (isDigit(m_at)) {
                hasParam = true;
                // Saturate: a parameter is 16 or 32 bits; longer digit runs are damage.
                if (param < 100000000000L)
                    param = param * 10 + (m_in[m_at] - '0');
                ++m_at;
            }
            // For example, "\fs99999999999999" saturates near 10^11 and is clamped here to
            // 2147483647; \fs then cuts it to kMaxHalfPoints.
            param = std::clamp(negative ? -param : param, -2147483648L, 2147483647L);
            // One space after a control word only ends the word and is consumed. Any further
            // spaces are text.
            if (m_at < m_in.size() && m_in[m_at] == ' ')
                ++m_at;
            if (m_skip > 0) {
                // A control word stands for one character of a \u fallback.
                --m_skip;
                // \bin inside a fallback still skips its data, so binary bytes are never read as
                // RTF.
                if (word == "bin")
                    skipBinary(param);
                return;
            }
            controlWord(word, hasParam, param);
            return;
        }
        ++m_at;
        switch (c) {
        case '\'': {
            int value = 0, digits = 0;
            // At most two hex digits are taken, and (h | 0x20) lower-cases A to F. For example,
            // \'e9 gives 14 * 16 + 9 = 233.
            while (digits < 2 && m_at < m_in.size() && std::isxdigit(static_cast<unsigned char>(m_in[m_at]))) {
                const char h = m_in[m_at++];
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            if (digits == 0)
                return; // \' without hex digits is nothing
            if (m_skip > 0) {
                --m_skip;
                return;
            }
            byte(static_cast<unsigned char>(value));
            return;
        }
        case '*':
            m_ignorable = true;
            return;
        case '\r':
        case '\n':
            if (m_skip == 0)
                controlWord("par", false, 0);
            return;
        default:
            break;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        // Escaped braces and backslashes go through byte(), so they are literal text in a font
        // name as well as in the document.
        switch (c) {
        case '\\':
        case '{':
        case '}': byte(static_cast<unsigned char>(c)); break;
        case '~': character(u'\u00A0'); break;
        case '_': character(u'\u2011'); break;
        default: break; // \- (optional hyphen), \: and \| are nothing on a LED page
        }
    }

    // A negative length skips nothing, and the min keeps m_at from passing the end of the input.
    void skipBinary(long length)
    {
        // Binary data of any length, but never past the end of the stream.
        const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
        m_at += std::min(n, m_in.size() - m_at);
    }

    void controlWord(const std::string& w, bool hasParam, long p)
    {
        // Read and cleared at once, so \* marks only this one word.
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        State& s = state();
        // \bin comes before the destination checks, so its data is skipped even inside a skipped
        // group.
        if (w == "bin") {
            flushText();
            skipBinary(p);
            return;
        }
        // Inside a skipped group every word, \par included, is ignored until the group's closing
        // brace pops its State.
        if (s.destination == Destination::Skip)
            return;
        // Every word after \* skips its group, whether or not it names a destination this reader
        // handles.
        if (ignorable) {
            // An ignorable destination this reader does not know: left out.
            flushText();
            s.destination = Destination::Skip;
            return;
        }
        static const char* const skipped[] = {
            "pict", "object", "info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
            "footerl", "footerr", "footerf", "footnote", "annotation", "listtable", "listoverridetable",
            "revtbl", "rsidtbl", "xmlnstbl", "filetbl", "themedata", "colorschememapping", "latentstyles",
            "datastore", "fldinst", "template", "nonshppict", "shpinst", "private", "pgdsctbl", "generator",
            "atnid", "atnauthor", "bkmkstart", "bkmkend", "xe", "tc", "txe", "pn", "do"};
        for (const char* name : skipped) {
            if (w == name) {
                flushText();
                s.destination = Destination::Skip;
                return;
            }
        }
        if (w == "fonttbl") {
            s.destination = Destination::FontTable;
            return;
        }
        if (w == "colortbl") {
            s.destination = Destination::ColorTable;
            // A second \colortbl starts the table over.
            m_colors.clear();
            m_pendingColor = QColor();
            return;
        }

        if (s.destination == Destination::FontTable) {
            if (w == "f") {
                endFont();
                m_fontNumber = static_cast<int>(p);
                m_fontCodePage.clear();
                m_fontName.clear();
                m_inFont = true;
            } else if (w == "fcharset") {
                m_fontCodePage = codePageOfCharset(p);
            } else if (w == "cpg" && p > 0) {
                // \cpg and \fcharset both set the entry's code page, and whichever comes later in
                // the entry wins.
                m_fontCodePage = "CP" + std::to_string(p);
            } else if (w == "u") {
                m_fontName += QString(QChar(static_cast<char16_t>(p & 0xFFFF))).toStdString();
                m_skip = s.unicodeSkip;
            } else if (w == "uc") {
                s.unicodeSkip = static_cast<int>(std::clamp<long>(p, 0, kMaxUnicodeSkip));
            }
            return;
        }
        if (s.destination == Destination::ColorTable) {
            // A component word starts an entry at black, so "\red255\green0\blue0;" gives pure
            // red. An entry with no component word stays invalid, and charFormat ignores invalid
            // entries.
            const int v = static_cast<int>(std::clamp<long>(p, 0, 255));
            if (!m_pendingColor.isValid())
                m_pendingColor = QColor(0, 0, 0);
            if (w == "red")
                m_pendingColor.setRed(v);
            else if (w == "green")
                m_pendingColor.setGreen(v);
            else if (w == "blue")
                m_pendingColor.setBlue(v);
            return;
        }

        // Text: every word below changes what follows, so the text before it
        // is put down in the formatting it had.
        if (w == "u") {
            flushBytes();
            m_text.append(QChar(static_cast<char16_t>(p & 0xFFFF)));
            // The next unicodeSkip characters are this character's fallback; read and control()
            // drop them through m_skip.
            m_skip = s.unicodeSkip;
            return;
        }
        if (w == "uc") {
            s.unicodeSkip = static_cast<int>(std::clamp<long>(p, 0, kMaxUnicodeSkip));
            return;
        }
        // Table cells become tabs and rows become paragraphs, so tables arrive as tab-separated
        // lines.
        static const std::map<std::string, char16_t> symbols = {
            {"tab", u'\t'}, {"line", u'\u2028'}, {"emdash", u'\u2014'}, {"endash", u'\u2013'},
            {"emspace", u'\u2003'}, {"enspace", u'\u2002'}, {"qmspace", u'\u2005'}, {"bullet", u'\u2022'},
            {"lquote", u'\u2018'}, {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'},
            {"cell", u'\t'}, {"nestcell", u'\t'}, {"zwj", u'\u200D'}, {"zwnj", u'\u200C'},
        };
        if (const auto it = symbols.find(w); it != symbols.end()) {
            character(it->second);
            return;
        }
        if (w == "par" || w == "row" || w == "nestrow" || w == "page" || w == "sect") {
            paragraph();
            return;
        }

        // Text read so far is put down first, in the formatting it had before this word.
        flushText();
        // A word without a parameter, or with a nonzero one, switches its property on: \b turns
        // bold on, \b0 turns it off.
        const bool on = !hasParam || p != 0;
        CharProps& c = s.chars;
        ParaProps& para = s.para;
        if (w == "ansi")
            m_codePage = "CP1252";
        else if (w == "mac")
            m_codePage = "MACINTOSH";
        else if (w == "pc")
            m_codePage = "CP437";
        else if (w == "pca")
            m_codePage = "CP850";
        else if (w == "ansicpg" && p > 0)
            m_codePage = "CP" + std::to_string(p);
        else if (w == "deff")
            m_defaultFont = static_cast<int>(p);
        else if (w == "plain")
            c = CharProps();
        else if (w == "f")
            c.font = static_cast<int>(p);
        else if (w == "dbch")
            c.doubleByte = true;
        else if (w == "loch" || w == "hich")
            c.doubleByte = false;
        else if (w == "af" && c.doubleByte)
            c.font = static_cast<int>(p);
        else if (w == "afs" && c.doubleByte)
            c.halfPoints = hasParam && p > 0 ? static_cast<int>(std::min<long>(p, kMaxHalfPoints)) : kDefaultHalfPoints;
        else if (w == "fs")
            c.halfPoints = hasParam && p > 0 ? static_cast<int>(std::min<long>(p, kMaxHalfPoints)) : kDefaultHalfPoints;
        else if (w == "cf")
            c.color = static_cast<int>(std::max<long>(p, 0));
        else if (w == "cb" || w == "highlight" || w == "chcbpat")
            c.background = static_cast<int>(std::max<long>(p, 0));
        else if (w == "b")
            c.bold = on;
        else if (w == "i")
            c.italic = on;
        else if (w == "ulnone")
            c.underline = false;
        else if (w.starts_with("ul") && w != "ulc")
            c.underline = on;
        else if (w == "strike" || w == "striked")
            c.strike = on;
        else if (w == "v")
            c.hidden = on;
        else if (w == "super")
            c.vertical = 1;
        else if (w == "sub")
            c.vertical = -1;
        else if (w == "nosupersub")
            c.vertical = 0;
        else if (w == "pard")
            para = ParaProps();
        else if (w == "ql")
            para.alignment = Qt::AlignLeft;
        else if (w == "qc")
            para.alignment = Qt::AlignHCenter;
        else if (w == "qr")
            para.alignment = Qt::AlignRight;
        else if (w == "qj")
            para.alignment = Qt::AlignJustify;
        else if (w == "li")
            para.left = static_cast<int>(std::clamp<long>(p, -kMaxTwips, kMaxTwips));
        else if (w == "ri")
            para.right = static_cast<int>(std::clamp<long>(p, -kMaxTwips, kMaxTwips));
        else if (w == "fi")
            para.first = static_cast<int>(std::clamp<long>(p, -kMaxTwips, kMaxTwips));
        else if (w == "sb")
            para.before = static_cast<int>(std::clamp<long>(p, 0, kMaxTwips));
        else if (w == "sa")
            para.after = static_cast<int>(std::clamp<long>(p, 0, kMaxTwips));
    }

    // A byte of text in the current font's code page, or of a font name or
    // the colour table's separators.
    void byte(unsigned char b)
    {
        State& s = state();
        switch (s.destination) {
        case Destination::Skip: return;
        case Destination::FontTable:
            // Font names end at ';'.
            if (b == ';')
                endFont();
            else
                m_fontName.push_back(static_cast<char>(b));
            return;
        case Destination::ColorTable:
            // Colour entries end at ';', and the next component word starts a fresh entry.
            if (b == ';') {
                m_colors.push_back(m_pendingColor);
                m_pendingColor = QColor();
            }
            return;
        case Destination::Text: break;
        }
        // A single conversion call takes a single code page, so bytes buffered under a different
        // code page are decoded before this one is added.
        const std::string codePage = currentCodePage();
        if (!m_bytes.empty() && codePage != m_bytesCodePage)
            flushBytes();
        m_bytesCodePage = codePage;
        m_bytes.push_back(static_cast<char>(b));
    }

    // Already-decoded characters are appended after any pending bytes are decoded, which keeps the
    // text in order.
    void character(char16_t c)
    {
        if (state().destination != Destination::Text)
            return;
        flushBytes();
        m_text.append(QChar(c));
    }

    std::string currentCodePage() const
    {
        const CharProps& c = m_states.back().chars;
        // Font -1 means the \deff font. The document's code page is used when the font is unknown
        // or has none of its own.
        const auto it = m_fonts.find(c.font < 0 ? m_defaultFont : c.font);
        if (it != m_fonts.end() && !it->second.codePage.empty())
            return it->second.codePage;
        return m_codePage;
    }

    // Called at ';', at the next \f and when the table's group closes. m_inFont keeps any one
    // entry from being stored twice.
    void endFont()
    {
        if (!m_inFont)
            return;
        m_inFont = false;
        std::string name = m_fontName;
        m_fontName.clear();
        const std::string codePage = m_fontCodePage.empty() ? m_codePage : m_fontCodePage;
        // Names may be written in the font's code page ("\'cb\'ce\'cc\'e5" for 宋体);
        // \u characters were put in as UTF-8 already and pass through iconv only
        // when the rest is ASCII.
        const bool ascii = std::all_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        const std::string utf8 = ascii ? name : platform::convertEncoding(name, codePage, "UTF-8", "\xEF\xBF\xBD");
        Font font;
        font.family = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
        // The entry's own code page is kept, empty or not, rather than the one used for its name.
        // This lets its text follow a later \ansicpg.
        font.codePage = m_fontCodePage;
        m_fonts[m_fontNumber] = font;
    }

    void flushBytes()
    {
        if (m_bytes.empty())
            return;
        // Pure ASCII is kept as is. Other bytes are converted from the run's code page to UTF-8,
        // with the given replacement for bytes that cannot be converted.
        const bool ascii = std::all_of(m_bytes.begin(), m_bytes.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        const std::string utf8 = ascii ? m_bytes : platform::convertEncoding(m_bytes, m_bytesCodePage, "UTF-8", "\xEF\xBF\xBD");
        m_text.append(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        m_bytes.clear();
    }

    QTextCharFormat charFormat() const
    {
        const CharProps& c = m_states.back().chars;
        QTextCharFormat f;
        const auto it = m_fonts.find(c.font < 0 ? m_defaultFont : c.font);
        // An unknown font number or an empty name falls back to Tahoma.
        QFont font(it != m_fonts.end() && !it->second.family.isEmpty() ? it->second.family : QStringLiteral("Tahoma"));
        // Windows sizes a font of n points at 96 dpi as n * 96 / 72 pixels, rounded.
        font.setPixelSize(std::max(1, (c.halfPoints * 2 + 1) / 3));
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        font.setStrikeOut(c.strike);
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferFullHinting);
        f.setFont(font);
        // Index 0, an index past the table and an invalid entry all leave Qt's default colour.
        if (c.color > 0 && c.color < static_cast<int>(m_colors.size()) && m_colors[static_cast<std::size_t>(c.color)].isValid())
            f.setForeground(m_colors[static_cast<std::size_t>(c.color)]);
        if (c.background > 0 && c.background < static_cast<int>(m_colors.size())
            && m_colors[static_cast<std::size_t>(c.background)].isValid())
            f.setBackground(m_colors[static_cast<std::size_t>(c.background)]);
        if (c.vertical)
            f.setVerticalAlignment(c.vertical > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
        return f;
    }

    QTextBlockFormat blockFormat() const
    {
        const ParaProps& p = m_states.back().para;
        QTextBlockFormat f;
        f.setAlignment(p.alignment);
        f.setLeftMargin(twipsToPixels(p.left));
        f.setRightMargin(twipsToPixels(p.right));
        f.setTextIndent(twipsToPixels(p.first));
        f.setTopMargin(twipsToPixels(p.before));
        f.setBottomMargin(twipsToPixels(p.after));
        return f;
    }

    // The paragraph ended by \par exists only once something follows it, so
    // that the \par closing a word processor's last paragraph adds no empty line.
    void openPendingParagraph()
    {
        // The pending block takes the paragraph and character formats current now, when text
        // follows, not those current at its \par.
        if (!m_pendingParagraph)
            return;
        m_pendingParagraph = false;
        m_cursor.insertBlock(blockFormat(), charFormat());
    }

    void flushText()
    {
        flushBytes();
        if (m_text.isEmpty())
            return;
        // Hidden text, text outside the Text destination, and anything after the document is full
        // are dropped, but the buffer is still cleared.
        if (!state().chars.hidden && state().destination == Destination::Text && !m_full) {
            openPendingParagraph();
            // For example, with 100 characters of room and 250 pending, 150 are cut and m_full
            // ends the read loop.
            if (m_characters + m_text.size() > kMaxCharacters) {
                m_text.truncate(kMaxCharacters - m_characters);
                m_full = true;
            }
            m_characters += m_text.size();
            m_cursor.insertText(m_text, charFormat());
            // A last paragraph without \par keeps the formatting its text had.
            m_cursor.setBlockFormat(blockFormat());
        }
        m_text.clear();
    }

    void paragraph()
    {
        if (state().destination != Destination::Text)
            return;
        flushText();
        // The 65536th paragraph end fills the document, and no block is opened after it.
        if (++m_paragraphs >= kMaxParagraphs)
            m_full = true;
        if (m_full)
            return;
        openPendingParagraph();
        m_cursor.setBlockFormat(blockFormat());
        // Given the current character format, an empty line is as tall as its font.
        if (m_cursor.block().text().isEmpty())
            m_cursor.setBlockCharFormat(charFormat()); // an empty line is as high as its font
        m_pendingParagraph = true;
    }

    // A last \par leaves its paragraph pending, and nothing opens it here, so the document ends
    // without an empty line.
    void finish() { flushText(); }

    // A view only: the caller's bytes must outlive the reader.
    std::string_view m_in;
    std::size_t m_at = 0;
    QTextCursor m_cursor;
    std::vector<State> m_states;
    // Groups opened past kMaxGroupDepth that have no State of their own.
    std::size_t m_overflow = 0;
    bool m_ignorable = false;
    int m_skip = 0; // characters of a \u fallback still to skip

    // Used until \ansi, \mac, \pc, \pca or \ansicpg change it, and whenever a font has no code
    // page of its own.
    std::string m_codePage = "CP1252";
    // The font used where \f is -1, set by \deff.
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    bool m_inFont = false;
    int m_fontNumber = 0;
    std::string m_fontCodePage;
    std::string m_fontName;

    std::vector<QColor> m_colors;
    QColor m_pendingColor;

    std::string m_bytes; // text bytes not yet decoded
    std::string m_bytesCodePage;
    QString m_text; // decoded text not yet put down
    bool m_pendingParagraph = false;
    qsizetype m_characters = 0;
    int m_paragraphs = 0;
    bool m_full = false; // the document has all it may hold
};

} // namespace

// The document is cleared first, so it is empty even when the bytes are refused.
bool readRtf(std::string_view rtf, QTextDocument& document)
{
    document.clear();
    if (!rtf.starts_with("{\\rtf"))
        return false;
    RtfReader(rtf, document).read();
    return true;
}

} // namespace lv::compiler
