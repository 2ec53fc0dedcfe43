/*
 * Tests that readRtf turns RTF into the right text and formats, and that renderRichTextPages cuts
 * rich-text documents into LED-sized page images. Text and formatting are checked through a
 * document's plain text and through the format read at each character position. Rendering is
 * checked in paged, continuous and single-line modes by finding the first and last lit rows or
 * columns of each page. The later tests run whole files through RichTextPageBuilder and
 * compileProgramRecord and decode the bytes back into images. The fixture makes sure a GUI
 * application exists before each test, and savePages writes scaled strips of the pages to the
 * output folder.
 */
#include "compiler/pictures.h"
#include "compiler/program.h"
#include "compiler/richtext.h"
#include "compiler/rtfreader.h"

#include "testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace lv::compiler;
using namespace lv::compiler::test;

namespace {

// Builds the expected QStrings that hold non-ASCII text, such as the euro sign and CJK characters,
// from UTF-8 literals.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class RichText : public ::testing::Test {
protected:
    // ensureGuiApp runs before every test, because QTextDocument layout and QFont need a Qt GUI
    // application, and every helper below lays out or draws text.
    void SetUp() override { ensureGuiApp(); }
};

// Parses the RTF into a fresh document and returns its plain text. A failed parse is reported with
// the first 60 characters of the input, and the text is still returned for the comparison.
QString plain(std::string_view rtf)
{
    QTextDocument document;
    EXPECT_TRUE(readRtf(rtf, document)) << rtf.substr(0, 60);
    return document.toPlainText();
}

// The character format at a character position (1-based within the text, as
// QTextCursor reads the format of the character before it).
QTextCharFormat formatAt(QTextDocument& document, int position)
{
    QTextCursor cursor(&document);
    // Because the cursor reports the character before it, position 1 reads the first character 'a'
    // and position 12 reads 'l'.
    cursor.setPosition(position);
    return cursor.charFormat();
}

std::vector<QImage> render(RichTextDocument& document, LayoutMode mode, int w, int h)
{
    // Gathers each page image in the order the callback delivers it. A failed render is reported,
    // but the pages collected so far are still returned.
    std::vector<QImage> pages;
    EXPECT_TRUE(renderRichTextPages(document, mode, w, h, [&](const QImage& page) { pages.push_back(page); }));
    return pages;
}

// Rows (or columns) of a page with any lit pixel.
std::pair<int, int> litRows(const QImage& page)
{
    // Both values stay at -1 when no pixel is lit, and the tests use this to recognise an
    // all-black page.
    int first = -1, last = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

std::pair<int, int> litColumns(const QImage& page)
{
    // The 90-degree rotation turns column x of the page into row x, and the horizontal mirror
    // leaves row indices alone, so litRows on the result gives the first and last lit columns.
    return litRows(page.transformed(QTransform().rotate(90)).mirrored(true, false));
}

void savePages(const std::vector<QImage>& pages, const std::string& name)
{
    if (pages.empty())
        return;
    const int w = pages[0].width(), h = pages[0].height();
    // The pages sit side by side with a one-pixel gap between neighbours, so n pages of width w
    // need w*n + n-1 columns; three 64-wide pages, for example, need 194.
    QImage strip(w * int(pages.size()) + int(pages.size()) - 1, h, QImage::Format_RGB32);
    strip.fill(QColor(40, 40, 90)); // a blue gap between pages
    for (std::size_t i = 0; i < pages.size(); ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                strip.setPixel(int(i) * (w + 1) + x, y, pages[i].pixel(x, y));
    // Each LED pixel becomes a 6x6 block in the saved file, which is placed under outputFolder().
    strip.scaled(strip.width() * 6, strip.height() * 6).save(QString::fromStdString((outputFolder() / name).string()));
}

// A document of lines in one font: each paragraph one line of text.
std::string lines(const std::string& body, int halfPoints = 14)
{
    // \fs counts half-points, so the default of 14 gives 7-point Tahoma. The space after the size
    // ends the control word, so the body is not read as part of it.
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs" + std::to_string(halfPoints) + " " + body + "}";
}

// Lays out a single "Hg" line the way the tests prepare documents, at a width of 200 so it cannot
// wrap. It returns the document height in pixels, which is the height that lit rows of a
// highlighted line are compared against.
int lineHeight(int halfPoints)
{
    QTextDocument document;
    readRtf(lines("Hg", halfPoints), document);
    prepareLedDocument(document);
    document.setTextWidth(200);
    return int(document.documentLayout()->documentSize().height());
}

} // namespace

TEST_F(RichText, RtfTextAndDestinations)
{
    struct Case {
        const char* what;
        std::string rtf;
        QString text;
    } cases[] = {
        {"paragraphs; the last \\par adds no empty line", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
        {"an empty paragraph between two stays", "{\\rtf1 one\\par\\par two}", "one\n\ntwo"},
        {"\\u with its fallback skipped, \\uc changes the count", "{\\rtf1 a\\u8364?b\\uc2\\u8364xyc}", q("a€b€c")},
        {"\\uc0 and a surrogate pair", "{\\rtf1\\uc0\\u-10179\\u-8704!}", q("\U0001F600!")},
        {"\\'hh counts as one fallback character", "{\\rtf1\\uc1\\u8364\\'80z}", q("€z")},
        {"\\'hh in the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", q("При")},
        {"\\'hh in the font's character set", "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}{\\f1\\fcharset134 B;}}\\f1\\'d6\\'d0\\f0\\'e9}", q("中é")},
        {"ignorable, picture, info and style sheet groups are left out",
         "{\\rtf1{\\*\\unknown x}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\pict\\pngblip 0102}{\\header H}shown}", "shown"},
        {"escaped braces and backslash, tab and line break", "{\\rtf1 \\{a\\}\\\\\\tab b\\line c}", q("{a}\\\tb\nc")},
        {"field result shown, instruction not", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        {"hidden text is left out", "{\\rtf1 a{\\v hidden}b}", "ab"},
        {"\\bin skips its bytes, braces among them", "{\\rtf1 a{\\pict\\bin4 {{{{}b}", "ab"},
        {"\\bin past the end", "{\\rtf1 a\\bin999999 xyz", "a"},
        {"\\bin with a negative length", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"surplus closing braces are dropped", "{\\rtf1 a}}}b", "ab"},
        {"missing closing braces end the document", "{\\rtf1 {a{\\b b", "ab"},
        {"100000 nested groups", "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "y}", "xy"},
        {"invalid \\'hh is nothing", "{\\rtf1 a\\'zzb}", "azzb"},
        {"the document ends after 65536 paragraphs",
         [] {
             // The source has 70000 paragraphs, more than the 65536 at which the reader stops. The
             // expected text holds exactly 65536 "x" lines joined by newlines, without the
             // trailing empty line.
             std::string rtf = "{\\rtf1 ";
             for (int i = 0; i < 70000; ++i)
                 rtf += "x\\par ";
             return rtf + "}";
         }(),
         [] {
             QString text;
             for (int i = 0; i < 65536; ++i)
                 text += i ? "\nx" : "x";
             return text;
         }()},
        {"a huge parameter saturates", "{\\rtf1\\uc99999999999999999999 \\u65 bcd}", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain(c.rtf), c.text) << c.what;

    // Input that does not begin as an RTF group is refused: both a truncated header and bare text
    // make readRtf return false.
    QTextDocument document;
    EXPECT_FALSE(readRtf("{\\rt", document));
    EXPECT_FALSE(readRtf("hello", document));
}

TEST_F(RichText, RtfCharacterAndParagraphFormatting)
{
    QTextDocument document;
    // \deff1 makes Tahoma the font of text written before any \f. Entry 0 of the colour table is
    // empty, so \cf1 picks green and \highlight2 picks blue.
    ASSERT_TRUE(readRtf("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Tahoma;}{\\f2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                        "{\\colortbl;\\red0\\green255\\blue0;\\red0\\green0\\blue255;}"
                        "a\\b b\\b0\\i c\\i0\\ul d\\ulnone\\strike e\\strike0\\cf1 f\\cf0\\highlight2 g\\highlight0"
                        "\\f2 h\\plain i\\fs0 j\\fs99999 k\\fs-4 l\\par"
                        "\\pard\\qc\\li1440\\ri720\\fi-150\\sb150\\sa300 centred\\par\\pard\\qr right\\par\\qj justified}",
                        document));
    // Positions 1 to 12 are the letters a to l of the first paragraph. Each letter follows the
    // control words under test, so each case checks the state those words leave.
    struct Case {
        int position;
        const char* what;
        QString family;
        int pixelSize;
        bool bold, italic, underline, strike;
        QRgb foreground; // 0: none of its own
        QRgb background;
    } cases[] = {
        {1, "default font and size", "Tahoma", 16, false, false, false, false, 0, 0},
        {2, "bold", "Tahoma", 16, true, false, false, false, 0, 0},
        {3, "italic", "Tahoma", 16, false, true, false, false, 0, 0},
        {4, "underline", "Tahoma", 16, false, false, true, false, 0, 0},
        {5, "strike", "Tahoma", 16, false, false, false, true, 0, 0},
        {6, "colour", "Tahoma", 16, false, false, false, false, 0xFF00FF00, 0},
        {7, "highlight", "Tahoma", 16, false, false, false, false, 0, 0xFF0000FF},
        {8, "font name in its code page", q("宋体"), 16, false, false, false, false, 0, 0},
        {9, "\\plain", "Tahoma", 16, false, false, false, false, 0, 0},
        {10, "\\fs0 is the default size", "Tahoma", 16, false, false, false, false, 0, 0},
        {11, "an absurd \\fs is capped at 1000 points", "Tahoma", 1333, false, false, false, false, 0, 0},
        {12, "a negative \\fs is the default size", "Tahoma", 16, false, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const QTextCharFormat f = formatAt(document, c.position);
        EXPECT_EQ(f.font().family(), c.family) << c.what;
        // Pixel sizes follow 96 dpi: the default 16 pixels are 12 points. \fs99999 asks for nearly
        // 50000 points, which is capped at 1000 points, and 1000 * 4/3 gives 1333 pixels.
        EXPECT_EQ(f.font().pixelSize(), c.pixelSize) << c.what;
        EXPECT_EQ(f.font().bold(), c.bold) << c.what;
        EXPECT_EQ(f.font().italic(), c.italic) << c.what;
        EXPECT_EQ(f.font().underline(), c.underline) << c.what;
        EXPECT_EQ(f.font().strikeOut(), c.strike) << c.what;
        // hasProperty separates a format with no colour of its own from one set to black. So after
        // \cf0 or \highlight0 the brush must be absent, not merely black.
        EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().rgba() : 0u, c.foreground) << c.what;
        EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().rgba() : 0u, c.background) << c.what;
    }
    // The first block holds the formatted letters; the next three blocks carry the paragraph
    // properties.
    const QTextBlock centred = document.begin().next();
    EXPECT_EQ(centred.text(), "centred");
    const QTextBlockFormat b = centred.blockFormat();
    EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Twips become pixels at 15 twips per pixel: \li1440 gives 96, \ri720 gives 48, \fi-150 gives
    // -10, \sb150 gives 10 and \sa300 gives 20.
    EXPECT_EQ(b.leftMargin(), 96);
    EXPECT_EQ(b.rightMargin(), 48);
    EXPECT_EQ(b.textIndent(), -10);
    EXPECT_EQ(b.topMargin(), 10);
    EXPECT_EQ(b.bottomMargin(), 20);
    EXPECT_EQ(centred.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(centred.next().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
}

TEST_F(RichText, PagedModeCentresEachPageOnItsContent)
{
    // lh must lie between 9 and 16, so that one line fits in a 16-high area and the centring
    // arithmetic below stays on the page.
    const int lh = lineHeight(14);
    ASSERT_GT(lh, 8);
    ASSERT_LE(lh, 16);
    // One line in a 16-high area: drawn from row (16 - lh) / 2.
    {
        RichTextDocument d;
        // The white highlight lights every row of the line's box, so the lit rows measure the
        // whole line height rather than the glyphs. With lh 12, for example, the rows are 2 to 13.
        readRtf("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;}{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs14\\highlight1 Hg}", d);
        const std::vector<QImage> pages = render(d, LayoutMode::Paged, 64, 16);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(litRows(pages[0]), std::make_pair((16 - lh) / 2, (16 - lh) / 2 + lh - 1));
    }
    // Three lines in an area one line high: three pages, each centred.
    RichTextDocument three;
    readRtf("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;}{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs14\\highlight1 A\\par B\\par C}",
            three);
    // A height of lh+4 holds only one line, so A, B and C each get their own page, with two empty
    // rows above the line and two below.
    const std::vector<QImage> pages = render(three, LayoutMode::Paged, 64, lh + 4);
    ASSERT_EQ(pages.size(), 3u);
    for (const QImage& page : pages)
        EXPECT_EQ(litRows(page), std::make_pair(2, 2 + lh - 1));
    savePages(pages, "rich_paged_three.png");
}

TEST_F(RichText, ContinuousModeSlicesWithoutGaps)
{
    // A paragraph with space after it, then a highlighted line ending at row
    // 39: 40 rows in a 16-high area are three pages, the third holding rows 32
    // to 39 and 8 black rows.
    const int lh = lineHeight(14);
    // The space after the first paragraph, in twips at 15 per pixel, makes two lines plus the gap
    // total exactly 40 rows. With lh 12 that is (40-24)*15 = 240 twips, or 16 pixels.
    const int after = (40 - 2 * lh) * 15;
    RichTextDocument d;
    readRtf("{\\rtf1{\\colortbl;\\red255\\green255\\blue255;}{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs14"
            "\\pard\\sa" + std::to_string(after) + " first\\par\\pard\\sa0\\highlight1 x}",
            d);
    // Continuous pages are consecutive 16-row slices of the document (rows 0-15, 16-31 and 32-47),
    // so 40 rows need three pages.
    const std::vector<QImage> pages = render(d, LayoutMode::Continuous, 32, 16);
    ASSERT_EQ(pages.size(), 3u);
    // The highlighted line covers document rows 40-lh to 39. Row 0 of the third page is document
    // row 32, so the line starts there at row 40-lh-32, or at row 0 when it began on the page
    // before; lh 12 gives -4, hence 0. It ends at row 7.
    EXPECT_EQ(litRows(pages[2]), std::make_pair(std::max(0, 40 - lh - 32), 7));
    savePages(pages, "rich_continuous.png");
}

TEST_F(RichText, SingleLineJoinsLinesAndSlicesColumns)
{
    const auto dir = freshFolder("richtext_single");
    // A highlighted line wider than two areas and narrower than three.
    writeFile(dir / "wide.txts",
              "<p><span style=\"font-family:Tahoma; font-size:7pt; background:#ffffff\">"
              "MMMMMMMMMMMMMMMMMMMM</span></p>");
    RichTextDocument d;
    ASSERT_TRUE(loadRichTextFile(d, dir / "wide.txts", SingleLineTextFile, true));
    const std::vector<QImage> pages = render(d, LayoutMode::SingleLine, 64, 16);
    ASSERT_EQ(pages.size(), 3u);
    // The white background lights the first two slices from edge to edge, which shows the slices
    // follow each other with no columns skipped.
    EXPECT_EQ(litColumns(pages[0]), std::make_pair(0, 63));
    EXPECT_EQ(litColumns(pages[1]), std::make_pair(0, 63));
    const auto [first, last] = litColumns(pages[2]);
    EXPECT_EQ(first, 0);
    EXPECT_LT(last, 63); // the rest of the last slice is black
    savePages(pages, "rich_single_line.png");

    // Two paragraphs stand side by side on one line.
    writeFile(dir / "two.txts", "<p style=\"font-family:Tahoma; font-size:9pt\">AB</p><p style=\"font-family:Tahoma; "
                                "font-size:9pt\">CD</p>");
    RichTextDocument two;
    ASSERT_TRUE(loadRichTextFile(two, dir / "two.txts", SingleLineTextFile, true));
    const std::vector<QImage> joined = render(two, LayoutMode::SingleLine, 64, 16);
    ASSERT_EQ(joined.size(), 1u);
    RichTextDocument four;
    writeFile(dir / "four.txts", "<p style=\"font-family:Tahoma; font-size:9pt\">ABCD</p>");
    ASSERT_TRUE(loadRichTextFile(four, dir / "four.txts", SingleLineTextFile, true));
    EXPECT_EQ(litColumns(joined[0]), litColumns(render(four, LayoutMode::SingleLine, 64, 16)[0]));

    // An empty single-line document is one black page.
    RichTextDocument empty;
    // A document with no content still renders one page, and litRows finds no lit row on it.
    const std::vector<QImage> blank = render(empty, LayoutMode::SingleLine, 64, 16);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(litRows(blank[0]).first, -1);
}

TEST_F(RichText, LayoutModeFromTheFileRecord)
{
    struct Case {
        int showStyle, stunt;
        LayoutMode mode;
    } cases[] = {
        {1, 5, LayoutMode::SingleLine}, {0, 5, LayoutMode::Continuous}, {0, 4, LayoutMode::Paged}, {2, 0, LayoutMode::Paged},
    };
    for (const Case& c : cases) {
        lv::doc::Json file = fileRecord("x.rtf", RtfFile);
        file["File_ShowStyle"] = c.showStyle;
        file["File_Stunt"] = c.stunt;
        EXPECT_EQ(layoutModeOf(file), c.mode) << c.showStyle << " " << c.stunt;
    }
}

TEST_F(RichText, MissingOrNonRtfFilesShowNil)
{
    const auto dir = freshFolder("richtext_nil");
    // One file has no RTF header and the other does not exist. Both loads must fail and leave the
    // document showing "NIL".
    writeFile(dir / "plain.rtf", "just text");
    for (const char* name : {"gone.rtf", "plain.rtf"}) {
        RichTextDocument d;
        EXPECT_FALSE(loadRichTextFile(d, dir / name, RtfFile, false)) << name;
        EXPECT_EQ(d.toPlainText(), "NIL") << name;
        const std::vector<QImage> pages = render(d, LayoutMode::Paged, 32, 16);
        ASSERT_EQ(pages.size(), 1u);
        const auto [top, bottom] = litRows(pages[0]);
        // A top row of 0 or more shows that something is drawn. The loop then requires every pixel
        // to be black or pure red, so NIL is drawn in red alone.
        EXPECT_GE(top, 0) << name;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb c = pages[0].pixel(x, y) & 0xFFFFFF;
                EXPECT_TRUE(c == 0 || c == 0xFF0000) << name << " red only";
            }
    }
}

TEST_F(RichText, WordProcessorFilesThroughTheCompiler)
{
    // The same three lines, written by WordPad (by hand, the way it writes) and
    // by LibreOffice 7.4 from HTML: red centred, green bold right-aligned,
    // yellow Chinese on the left (GBK bytes in a \fcharset134 font; \u with
    // a double-byte run's associated font and size).
    for (const char* name : {"wordpad.rtf", "libreoffice.rtf"}) {
        const auto path = std::filesystem::path(LV_TEST_DATA_DIR) / "rich" / name;
        const lv::doc::Json file = fileRecord(path.string(), RtfFile);
        const ScreenParams screen{3, 1, 8};
        const AreaGeometry area{0, 0, 64, 64};
        // The builder runs straight on the file record. Its bytes are then split with readPages
        // and unpacked into a 64x64 image for inspection.
        const PageOutput out = RichTextPageBuilder().build({screen, area, file, "A"});
        ASSERT_EQ(out.pages, 1) << name;
        const std::vector<Page> pages = readPages(out.bytes, 0, "R");
        ASSERT_EQ(pages.size(), 1u);
        const QImage seen = unpackPlanes(pages[0].pixels, 64, 64, 3, 1);
        savePages({seen}, std::string("rich_") + name + ".png");

        // Colours by band of rows, and where each line sits across the page.
        auto band = [&](QRgb colour) {
            // The start values 99 and -1 lie outside the page on both sides. A colour that never
            // appears therefore leaves bottom at -1, which the ASSERT_GE checks below catch. The
            // array holds top, bottom, left and right.
            int top = 99, bottom = -1, left = 99, right = -1;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if ((seen.pixel(x, y) & 0xFFFFFF) == colour) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return std::array<int, 4>{top, bottom, left, right};
        };
        const auto red = band(0xFF0000), green = band(0x00FF00), yellow = band(0xFFFF00);
        ASSERT_GE(red[1], 0) << name;
        ASSERT_GE(green[1], 0) << name;
        ASSERT_GE(yellow[1], 0) << name;
        // Red must end above the row where green starts, and green above the row where yellow
        // starts, so the three lines keep their top-to-bottom order.
        EXPECT_LT(red[1], green[0]) << name;
        EXPECT_LT(green[1], yellow[0]) << name;
        // The line counts as centred when its left gap red[2] and its right gap 63-red[3] differ
        // by at most two pixels.
        EXPECT_LE(std::abs(red[2] - (63 - red[3])), 2) << name << ": centred";
        EXPECT_GE(green[3], 60) << name << ": right-aligned";
        EXPECT_LE(yellow[2], 1) << name << ": left-aligned";
        EXPECT_GE(yellow[3] - yellow[2], 20) << name << ": two CJK glyphs of 12 pixels";
        EXPECT_LE(yellow[1] - yellow[0], 12) << name << ": 9 points";
    }
}

TEST_F(RichText, CompiledTxtfAndTxtsFiles)
{
    const auto data = std::filesystem::path(LV_TEST_DATA_DIR) / "rich";
    const ScreenParams screen{2, 1, 8};
    const AreaGeometry area{4, 0, 48, 16};
    lv::doc::Json txts = fileRecord((data / "subtitle.txts").string(), SingleLineTextFile);
    txts["File_ShowStyle"] = 1;
    // File_ShowStyle 1 renders the .txts file as one line sliced to the area's width, so the
    // subtitle must give at least three pages.
    const PageOutput single = RichTextPageBuilder().build({screen, area, txts, "A"});
    EXPECT_GE(single.pages, 3);
    std::vector<QImage> seen;
    // readPages receives one 'R' for each page the build reported.
    for (const Page& p : readPages(single.bytes, 0, std::string(std::size_t(single.pages), 'R')))
        seen.push_back(unpackPlanes(p.pixels, 56, 16, 2, 1));
    savePages(seen, "rich_subtitle_txts.png");

    // The same file as a paged .TXTF wraps at the area's width instead.
    lv::doc::Json txtf = fileRecord((data / "subtitle.txts").string(), RichTextFile);
    const PageOutput paged = RichTextPageBuilder().build({screen, area, txtf, "A"});
    EXPECT_GE(paged.pages, 2);
}

TEST_F(RichText, ProgramCarriesRenderedPagesOfEveryKind)
{
    // One area with a file of every kind: each rendered kind's pages appear in
    // the program file in list order, exactly as its builder made them; .GIF
    // and .JPEG files give none.
    const auto data = std::filesystem::path(LV_TEST_DATA_DIR) / "rich";
    const auto dir = freshFolder("richtext_program");
    // A small bitmap file built byte by byte, whose two pixels are named in the trailing comment.
    // The same bytes are also written under a .jpg name.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 2;
    bmp[22] = 1;
    bmp[26] = 1;
    bmp[28] = 24;
    bmp += std::string("\0\0\xFF\0\xFF\0\0\0", 8); // red, green
    writeFile(dir / "two.bmp", bmp);
    writeFile(dir / "photo.jpg", bmp); // a bitmap by content

    lv::doc::Json txts = fileRecord((data / "subtitle.txts").string(), SingleLineTextFile);
    txts["File_ShowStyle"] = 1;
    lv::doc::Json moveDown = fileRecord((data / "libreoffice.rtf").string(), RtfFile);
    moveDown["File_Stunt"] = 5;
    // One record for each kind of file. The two picture files also appear with styles 9 and 10.
    const std::vector<lv::doc::Json> files = {
        fileRecord((data / "wordpad.rtf").string(), RtfFile),
        txts,
        fileRecord((data / "subtitle.txts").string(), RichTextFile),
        moveDown,
        fileRecord((dir / "two.bmp").string(), BitmapFile),
        fileRecord((dir / "photo.jpg").string(), JpegFile),
        fileRecord((dir / "two.bmp").string(), 9),
        fileRecord((dir / "photo.jpg").string(), 10),
    };
    lv::doc::Json area = areaRecord(0, 8, 0, 64, 16);
    area["Area_lstfile"] = lv::doc::Json::array();
    for (const lv::doc::Json& f : files)
        area["Area_lstfile"].push_back(f);
    lv::doc::Json program = programRecord();
    program["Pro_lstArea"] = lv::doc::Json::array({area});

    const ScreenParams screen{2, 1, 8};
    const AreaGeometry geometry{8, 0, 64, 16};
    Bytes expected;
    int pages = 0;
    // The expected bytes are each builder's output joined in list order. A style with no builder
    // in the standard set is skipped and adds no pages.
    for (const lv::doc::Json& f : files) {
        const PageBuilder* builder = PageBuilderSet::standard().find(lv::doc::readInt(f, "File_Style"));
        if (!builder)
            continue;
        const PageOutput out = builder->build({screen, geometry, f, "A"});
        EXPECT_GE(out.pages, 1);
        expected.insert(expected.end(), out.bytes.begin(), out.bytes.end());
        pages += out.pages;
    }
    // Together the rendered kinds must give at least eight pages before the program is compiled.
    ASSERT_GE(pages, 8);

    // The whole program is compiled and parsed back with one 'R' per page, and its CRC must match.
    const CompileResult r = compileProgramRecord(screenRecord(2, 1), program, 0, 7);
    ASSERT_TRUE(r.ok()) << r.error;
    const Program read = readProgram(r.bytes, 2, {std::string(std::size_t(pages), 'R')});
    EXPECT_TRUE(read.crcMatches);
    ASSERT_EQ(read.areas.size(), 1u);
    ASSERT_EQ(read.areas[0].pages.size(), std::size_t(pages));
    // After the area's first 19 raw bytes, the area data must equal the joined builder output byte
    // for byte.
    EXPECT_EQ(Bytes(read.areas[0].raw.begin() + 19, read.areas[0].raw.end()), expected);
    // The last two rendered pages are the pictures: red left, green right.
    for (std::size_t i = std::size_t(pages) - 2; i < std::size_t(pages); ++i) {
        const QImage seen = unpackPlanes(read.areas[0].pages[i].pixels, 64, 16, 2, 1);
        EXPECT_EQ(seen.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(seen.pixel(63, 15) & 0xFFFFFF, 0x00FF00u);
    }
}
