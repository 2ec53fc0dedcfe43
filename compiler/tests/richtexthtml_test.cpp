// .TXTF/.TXTS files: what is taken for Qt rich text, the limits checked before
// Qt reads or lays a file out, and what a file may fetch besides itself.
#include "compiler/htmlcheck.h"
#include "compiler/limits.h"
#include "compiler/richtext.h"

#include "testsupport.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace lv::compiler;
using namespace lv::compiler::test;

namespace {

class RichTextHtml : public ::testing::Test {
protected:
    // SetUpTestSuite runs once, before the suite's first test, so the GUI application exists for
    // every test here.
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// Joins n copies of s after reserving the final size. An n of 0 gives an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Puts depth openings before inner and depth closings after it. For example, nested("<b>", "</b>",
// 2) gives "<b><b>x</b></b>".
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inner = "x")
{
    return repeat(open, depth) + inner + repeat(close, depth);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Joins the warnings one per line, for failure messages and substring checks.
std::string joined(const std::vector<std::string>& warnings)
{
    std::string all;
    for (const std::string& w : warnings)
        all += w + "\n";
    return all;
}

// Pixels of a colour on a page.
int count(const QImage& page, QRgb colour)
{
    // Counts pixels whose RGB value, with alpha masked off, equals colour exactly, so blended edge
    // pixels are not counted.
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += (page.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
}

std::vector<QImage> render(RichTextDocument& document, LayoutMode mode, int w, int h)
{
    std::vector<QImage> pages;
    EXPECT_TRUE(renderRichTextPages(document, mode, w, h, [&](const QImage& page) { pages.push_back(page); }));
    return pages;
}

// A 24-bit bitmap of one colour.
std::string bitmap(int w, int h, QRgb colour)
{
    // Fills an image and encodes it with Qt's BMP writer in memory, giving real file bytes to
    // place beside a test document.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return data.toStdString();
}

} // namespace

TEST_F(RichTextHtml, WhatIsTakenForQtRichText)
{
    // Qt's own HTML export, which begins with a document type declaration, is the first case that
    // must be accepted.
    QTextDocument qt;
    qt.setPlainText(QStringLiteral("Qt wrote this"));
    const std::string qtHtml = qt.toHtml().toStdString();
    struct Case {
        const char* what;
        std::string bytes;
        bool html;
    } cases[] = {
        {"what Qt writes (a document type first)", qtHtml, true},
        {"<html>", "<html><body><p>Hi</p></body></html>", true},
        {"a fragment", "<p style=\"color:#00ff00\">Hi</p>", true},
        {"upper case, white space and a comment first", "\r\n  <!-- from the shop -->\n<P>Hi", true},
        {"an XML prolog", "<?xml version=\"1.0\"?><html><body>Hi</body></html>", true},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<p>\xE4\xB8\xAD</p>", true},
        {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0p\0>\0H\0i\0", 12), true},
        {"GBK named by <meta charset>", "<html><head><meta charset=\"gbk\"></head><body>\xD6\xD0</body></html>", true},
        {"UTF-16 without a byte-order mark", std::string("<\0p\0>\0H\0i\0", 10), false},
        {"RTF from an older editor", "{\\rtf1\\ansi Hello}", false},
        {"plain ASCII text", "Special offer today", false},
        {"plain text in a legacy code page", "\xD6\xD0\xCE\xC4 Sale", false},
        {"HTML in a legacy code page that names none", "<p>\xD6\xD0\xCE\xC4</p>", false},
        {"binary", std::string("\x00\x01\x02<p>", 6), false},
        {"a tag that is no HTML", "<Sale> today", false},
        {"a less-than sign", "< 5 items", false},
        {"an empty file", "", false},
        {"a character set nobody has", "<html><head><meta charset=\"x-no-such\"></head>Hi</html>", false},
    };
    // An empty problem means decodeQtHtml took the bytes for Qt rich text. Otherwise the problem
    // text is printed with the case.
    for (const Case& c : cases) {
        const HtmlText text = decodeQtHtml(c.bytes);
        EXPECT_EQ(text.problem.empty(), c.html) << c.what << ": " << text.problem;
    }
    // A charset named in <meta> is used for decoding: the GBK bytes must come out as the character
    // whose UTF-8 bytes are given here.
    EXPECT_EQ(decodeQtHtml("<html><head><meta charset=\"gbk\"></head><body>\xD6\xD0</body></html>").text.contains(
                  QString::fromUtf8("\xE4\xB8\xAD")),
              true);
}

TEST_F(RichTextHtml, OtherContentShowsNilAndAWarningNamingTheFile)
{
    const auto dir = freshFolder("richtext_other");
    // RTF content in a .txtf file is not HTML. The builder still gives one page, but it adds
    // exactly one warning, and that warning names the file.
    writeFile(dir / "old.txtf", "{\\rtf1\\ansi Hello}");
    writeFile(dir / "good.txtf", "<p>Hello</p>");
    const ScreenParams screen{1, 1, 8};
    const AreaGeometry area{0, 0, 32, 16};
    const PageOutput old = RichTextPageBuilder().build({screen, area, fileRecord((dir / "old.txtf").string(), RichTextFile), "A"});
    EXPECT_EQ(old.pages, 1);
    ASSERT_EQ(old.warnings.size(), 1u);
    EXPECT_TRUE(contains(old.warnings[0], "old.txtf")) << old.warnings[0];

    // Warnings name the file name given to RichTextDocument. A refused load leaves "NIL", and an
    // accepted one leaves the text with no warnings.
    RichTextDocument nil("old.txtf");
    EXPECT_FALSE(loadRichTextFile(nil, dir / "old.txtf", RichTextFile, false));
    EXPECT_EQ(nil.toPlainText(), "NIL");
    RichTextDocument good("good.txtf");
    EXPECT_TRUE(loadRichTextFile(good, dir / "good.txtf", RichTextFile, false));
    EXPECT_EQ(good.toPlainText(), "Hello");
    EXPECT_TRUE(good.warnings().empty());
}

TEST_F(RichTextHtml, ScanCountsAtLeastWhatQtBuilds)
{
    // elements counts opened elements, implied ones included; depth is the deepest nesting;
    // tableCells sums each table's grid area rather than its cell tags.
    struct Case {
        const char* what;
        std::string html;
        std::int64_t elements;
        int depth;
        std::int64_t cells;
    } cases[] = {
        {"closed elements", "<html><body><p><b>x</b></p></body></html>", 4, 4, 0},
        {"a paragraph or item in another is its sibling", "<p>a<p>b<ul><li>c<li>d", 5, 3, 0},
        {"void elements and <x/> hold nothing", "<p>a<br>b<img src=x><hr/><span/>", 5, 1, 0},
        {"comments and declarations are no elements", "<!DOCTYPE html><!-- <div><div> -->x", 0, 0, 0},
        {"a '>' in a quoted attribute does not end the tag", "<span title=\"a>b<div>\">x</span>", 1, 1, 0},
        {"a cell without a table gets a table and a row", "<td>x</td>", 3, 3, 1},
        {"a row without a table gets a table", "<tr><td>x</td></tr>", 3, 3, 1},
        {"a new row closes the open cell", "<table><tr><td>a<tr><td>b</table>", 5, 3, 2},
        {"column spans widen the table", "<table><tr><td colspan=3>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         6, 3, 8},
        {"row spans push later cells right",
         "<table><tr><td rowspan=2>a<td>b<tr><td>c<td>d</table>", 7, 3, 6},
        {"a span written as an entity", "<table><tr><td colspan=&#52;>a</table>", 3, 3, 4},
        {"a tag name written with entities", "<table><tr><t&#100;>a<t&#100;>b</table>", 4, 3, 2},
        {"a close tag closes everything inside it", "<div><span><b>x</div><i>y", 4, 3, 0},
        {"a stray close tag is ignored", "</div></p><b>x", 1, 1, 0},
        {"nested tables", nested("<table><tr><td>", "</td></tr></table>", 3), 9, 9, 3},
    };
    // In the colspan case the first row spans 3+1 = 4 columns, so two rows give 4x2 = 8 cells. In
    // the rowspan case the spanned cell pushes c and d into columns 2 and 3, giving 3 columns x 2
    // rows = 6.
    for (const Case& c : cases) {
        // The scan works on the decoded text, before Qt parses any of it.
        const HtmlShape shape = scanHtmlShape(QString::fromStdString(c.html));
        EXPECT_EQ(shape.elements, c.elements) << c.what;
        EXPECT_EQ(shape.depth, c.depth) << c.what;
        EXPECT_EQ(shape.tableCells, c.cells) << c.what;
    }
}

TEST_F(RichTextHtml, FilesBeyondTheLimitsShowNilBeforeQtReadsThem)
{
    // Each of these took minutes or gigabytes (or overflowed the stack) in
    // Qt's reader or layout; each is refused at once now.
    const std::string tables = "<table><tr><td>";
    const std::string untables = "</td></tr></table>";
    // Some cases are worked out: 200 cells of colspan 50 make 10000 columns in each of 100 rows, a
    // million cells or more. Text two tables deep weighs 3x3 = 9, so kMaxRichTextCharacters/9 + 1
    // characters pass the limit. The font case uses kMaxRichTextFonts + 1 distinct sizes from 1 pt
    // up.
    struct Case {
        const char* what;
        std::string html;
        bool shown;
    } cases[] = {
        {"20 tables within tables (687 bytes)", nested(tables, untables, 20), false},
        {"3000 tables within tables", nested(tables, untables, 3000), false},
        {"100000 nested <div>", nested("<div>", "</div>", 100000), false},
        {"65 nested <div>", nested("<div>", "</div>", 65), false},
        {"64 nested <div>", nested("<div>", "</div>", 64), true},
        {"9 tables within tables", nested(tables, untables, 9), false},
        {"8 tables within tables", nested(tables, untables, 8), true},
        {"cells spanning millions of cells",
         "<table>" + repeat("<tr>" + repeat("<td colspan=50 rowspan=50>x</td>", 200) + "</tr>", 100) + "</table>", false},
        {"more HTML elements than the limit", "<p>" + repeat("<b></b>", int(kMaxHtmlElements)), false},
        {"more paragraphs than the limit", repeat("<p>x</p>", kMaxRichTextParagraphs + 1), false},
        {"more text than the limit", "<p>" + std::string(std::size_t(kMaxRichTextCharacters) + 1, 'x') + "</p>", false},
        {"text in tables counts three times a level",
         nested(tables, untables, 2, std::string(std::size_t(kMaxRichTextCharacters / 9) + 1, 'x')), false},
        {"a megabyte of text", "<p>" + std::string(std::size_t(kMaxRichTextCharacters) - 10, 'x') + "</p>", true},
        {"more fonts than the limit",
         [] {
             std::string html = "<p>";
             for (int i = 0; i <= kMaxRichTextFonts; ++i)
                 html += "<span style=\"font-size:" + std::to_string(i + 1) + "pt\">x</span>";
             return html;
         }(),
         false},
    };
    // Each case goes straight through loadRichTextHtml after prepareLedDocument. A refused case
    // must leave "NIL" and exactly one warning naming f.txtf; an accepted one must leave no
    // warnings.
    for (const Case& c : cases) {
        RichTextDocument document("f.txtf");
        prepareLedDocument(document);
        const bool loaded = loadRichTextHtml(document, c.html, false);
        EXPECT_EQ(loaded, c.shown) << c.what << ": " << joined(document.warnings());
        if (!c.shown) {
            EXPECT_EQ(document.toPlainText(), "NIL") << c.what;
            ASSERT_EQ(document.warnings().size(), 1u) << c.what;
            EXPECT_TRUE(contains(document.warnings()[0], "f.txtf")) << document.warnings()[0];
        } else {
            EXPECT_TRUE(document.warnings().empty()) << c.what << ": " << joined(document.warnings());
            // Accepted cases under 100000 bytes must also render at least one page.
            if (c.html.size() < 100000) { // the megabyte would be a hundred thousand pages
                EXPECT_FALSE(render(document, LayoutMode::Paged, 64, 16).empty()) << c.what;
            }
        }
    }
}

TEST_F(RichTextHtml, SizesAndLengthsAreCutToTheLimits)
{
    RichTextDocument document;
    // Every length here is far beyond its limit and must be cut to it, sign kept. The margin
    // becomes kMaxRichTextLength and the indent -kMaxRichTextLength, the font
    // kMaxRichTextFontPoints, and the image width kMaxRichTextLength. The image's given height of
    // 50 stays as it is.
    ASSERT_TRUE(loadRichTextHtml(document,
                                 "<p style=\"margin-left:100000000px; text-indent:-1e9px\">"
                                 "<span style=\"font-size:100000pt; letter-spacing:1e9px\">A</span>"
                                 "<img src=\"data:,\" width=\"1e9\" height=\"50\"></p>"
                                 "<table cellpadding=100000000><tr><td>x</td></tr></table>",
                                 false));
    const QTextBlock first = document.begin();
    EXPECT_EQ(first.blockFormat().leftMargin(), kMaxRichTextLength);
    EXPECT_EQ(first.blockFormat().textIndent(), -kMaxRichTextLength);
    // Position +1 reads the format of 'A', and position +2 reads the image that follows it.
    QTextCursor cursor(first);
    cursor.setPosition(first.position() + 1);
    EXPECT_EQ(cursor.charFormat().fontPointSize(), kMaxRichTextFontPoints);
    cursor.setPosition(first.position() + 2);
    EXPECT_EQ(cursor.charFormat().toImageFormat().width(), kMaxRichTextLength);
    EXPECT_EQ(cursor.charFormat().toImageFormat().height(), 50);
    EXPECT_FALSE(render(document, LayoutMode::Continuous, 64, 16).empty());

    // A picture's own size counts too, and so does a size kept in proportion:
    // a line a million pixels tall held Qt's layout for minutes.
    const auto dir = freshFolder("richtext_tall");
    // One bitmap is one pixel wide and 1048576 tall. The other is 200x2, and asking for a height
    // of 1000 makes its width 100000 in proportion.
    writeFile(dir / "tall.bmp", bitmap(1, 1048576, 0xFF00FF00));
    writeFile(dir / "wide.bmp", bitmap(200, 2, 0xFF00FF00));
    writeFile(dir / "tall.txtf", "<p>roAAAAAAADAAAAo\"h\"> <img src=\"tall.bmp\"> <img src=\"wide.bmp\" height=\"1000\">"
                                 "<img src=\"wide.bmp\"></p><p style=\"line-height:100000%\">x</p>");
    RichTextDocument tall;
    ASSERT_TRUE(loadRichTextFile(tall, dir / "tall.txtf", RichTextFile, false));
    std::vector<QSizeF> sizes;
    // Collects the image sizes found among the first block's fragments, in document order.
    for (QTextBlock::iterator it = tall.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) {
            const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
            sizes.emplace_back(image.width(), image.height());
        }
    ASSERT_EQ(sizes.size(), 3u);
    // Fitting scales both sides by a single factor. The one-pixel width drops to 0 once the height
    // is cut to kMaxRichTextLength, and the 100:1 picture keeps its ratio at kMaxRichTextLength
    // wide and 96 high.
    EXPECT_EQ(sizes[0], QSizeF(0, kMaxRichTextLength)) << "1 x 1048576 fitted";
    EXPECT_EQ(sizes[1], QSizeF(kMaxRichTextLength, 96)) << "100000 x 1000 in proportion, fitted";
    EXPECT_EQ(sizes[2], QSizeF(200, 2)) << "within the limits: its own size";
    EXPECT_EQ(tall.begin().next().blockFormat().lineHeight(), 1000);
    EXPECT_FALSE(render(tall, LayoutMode::Paged, 32, 16).empty());
}

TEST_F(RichTextHtml, OnlyPicturesAreFetchedAndOnlyWithinTheLimits)
{
    const auto dir = freshFolder("richtext_resources");
    writeFile(dir / "green.bmp", bitmap(8, 8, 0xFF00FF00));
    // A style sheet that would make the text blue if it were read.
    writeFile(dir / "blue.css", "p { color: #0000ff; }");
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::white);
    png.save(QString::fromStdString((dir / "white.png").string()));
    // A header that says 4000 x 2200 pixels (8.8 M) of white.
    std::string huge = bitmap(1, 1, 0xFFFFFFFF);
    // The bitmap's width and height are patched in place, low byte first: 4000 is 0x0FA0, stored
    // as 0xA0 and then 0x0F. That makes 4000 x 2200, or 8.8 million pixels, with only one pixel of
    // data behind it.
    huge[18] = char(4000 & 0xFF);
    huge[19] = char(4000 >> 8);
    huge[22] = char(2200 & 0xFF);
    huge[23] = char(2200 >> 8);
    writeFile(dir / "huge.bmp", huge);
#ifndef _WIN32
    // A named pipe, which a reader would wait on for a writer. It is only created where mkfifo
    // exists.
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
#endif
    const std::string redBmp = bitmap(2, 2, 0xFFFF0000);
    // A base64 data URL of a 2x2 red bitmap, which the HTML draws at 4x4.
    const std::string dataUrl = "data:image/bmp;base64," + QByteArray::fromStdString(redBmp).toBase64().toStdString();

    // The page refers to every kind of source: a style sheet link and an @import, a bitmap beside
    // the file, a data URL, a PNG, the huge header, a device, the pipe, an http URL and a missing
    // file.
    const std::string html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"blue.css\">"
                             "<style>@import url(blue.css);</style></head><body>"
                             "<p>Hi <img src=\"green.bmp\"> <img src=\"" + dataUrl + "\" width=4 height=4> "
                             "<img src=\"white.png\"> <img src=\"huge.bmp\"> <img src=\"/dev/zero\"> "
                             "<img src=\"pipe.bmp\"> <img src=\"http://example.com/a.bmp\"> "
                             "<img src=\"gone.bmp\"></p></body></html>";
    writeFile(dir / "page.txtf", html);
    RichTextDocument document("page.txtf");
    ASSERT_TRUE(loadRichTextFile(document, dir / "page.txtf", RichTextFile, false));
    const std::vector<QImage> pages = render(document, LayoutMode::Paged, 256, 32);
    ASSERT_EQ(pages.size(), 1u);
    // The 8x8 green bitmap drawn at its own size gives exactly 64 green pixels.
    EXPECT_EQ(count(pages[0], 0x00FF00), 64) << "the picture beside the file is shown";
    EXPECT_EQ(count(pages[0], 0xFF0000) > 16, true) << "red text and the data: picture";
    EXPECT_EQ(count(pages[0], 0x0000FF), 0) << "no style sheet was read";
    EXPECT_EQ(count(pages[0], 0xFFFFFF), 0) << "no PNG, not even by Qt's own fallback";

    // Every refused source must be named in some warning, while green.bmp, which is shown, must
    // not be.
    const std::string warnings = joined(document.warnings());
    for (const char* refused : {"blue.css", "white.png", "huge.bmp", "/dev/zero", "http://example.com/a.bmp", "gone.bmp"})
        EXPECT_TRUE(contains(warnings, refused)) << refused << " in\n" << warnings;
#ifndef _WIN32
    EXPECT_TRUE(contains(warnings, "pipe.bmp")) << warnings;
#endif
    EXPECT_FALSE(contains(warnings, "green.bmp")) << warnings;
}

TEST_F(RichTextHtml, AFileThatTakesTooLongShowsNil)
{
    const auto dir = freshFolder("richtext_time");
    // Two hundred repeats of "Offer today " make 2400 characters, enough for more than ten 32x16
    // pages.
    writeFile(dir / "slow.txtf", "<p>" + repeat("Offer today ", 200) + "</p>");
    const lv::doc::Json file = fileRecord((dir / "slow.txtf").string(), RichTextFile);
    const ScreenParams screen{1, 1, 8};
    const AreaGeometry area{0, 0, 32, 16};
    const PageOutput in = RichTextPageBuilder().build({screen, area, file, "A"});
    EXPECT_GT(in.pages, 10);
    EXPECT_TRUE(in.warnings.empty());

    // A budget already spent: whatever the machine, the file is out of time.
    const PageOutput out = RichTextPageBuilder(std::chrono::milliseconds(0)).build({screen, area, file, "A"});
    EXPECT_EQ(out.pages, 1);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_TRUE(contains(out.warnings[0], "slow.txtf")) << out.warnings[0];
    RichTextDocument nil;
    setNilDocument(nil);
    Bytes expected;
    // The expected bytes are each page of a NIL document rendered paged at 32x16, packed with the
    // file's header by renderedPageEntry.
    for (const QImage& page : render(nil, LayoutMode::Paged, 32, 16)) {
        const Bytes entry = renderedPageEntry(pageHeaderFromFile(file), page, screen, area);
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(out.bytes, expected);
}

TEST_F(RichTextHtml, LongRunsAndLinesAreCutBeforeLayout)
{
    // Qt's line breaking reads a whole unbreakable run again for every line it
    // cuts from it, and drawing a stretch of a line walks all of it; line
    // separators every kMaxUnbreakableRun characters keep both linear.
    const std::string word(std::size_t(kMaxUnbreakableRun) * 2 + 500, 'x');
    const std::string words = repeat("Offer today ", 240); // 2880 characters
    for (const LayoutMode mode : {LayoutMode::Paged, LayoutMode::Continuous, LayoutMode::SingleLine}) {
        const bool singleLine = mode == LayoutMode::SingleLine;
        RichTextDocument document;
        ASSERT_TRUE(loadRichTextHtml(document, "<p>" + word + "</p><p>" + words + "</p>", singleLine));
        // The block text is read after rendering, so separators added on the way to layout are
        // counted.
        render(document, mode, 64, 16);
        const QString first = document.begin().text();
        const QString second = document.begin().next().text();
        // The word: cut every kMaxUnbreakableRun characters in every layout.
        EXPECT_EQ(first.count(QChar::LineSeparator), 2);
        EXPECT_EQ(first.indexOf(QChar::LineSeparator), kMaxUnbreakableRun);
        if (singleLine) {
            // Words: cut before a space near every kMaxUnbreakableRun characters.
            EXPECT_EQ(second.count(QChar::LineSeparator), 2);
            // In single-line mode the cut falls at or before kMaxUnbreakableRun, and the character
            // after the separator is a space, so the cut lands just before a space.
            const qsizetype at = second.indexOf(QChar::LineSeparator);
            EXPECT_LE(at, kMaxUnbreakableRun);
            EXPECT_EQ(second[at + 1], u' ');
        } else {
            EXPECT_EQ(second.count(QChar::LineSeparator), 0) << "words wrap where they always did";
        }
    }

    // A subtitle cut so shows the same line: the same columns lit, save a
    // column where a cut's width was rounded up.
    const auto columns = [](const std::string& html) {
        RichTextDocument document;
        EXPECT_TRUE(loadRichTextHtml(document, html, true));
        int lit = 0;
        for (const QImage& page : render(document, LayoutMode::SingleLine, 64, 16))
            for (int x = 0; x < page.width(); ++x) {
                bool any = false;
                for (int y = 0; y < page.height(); ++y)
                    any |= (page.pixel(x, y) & 0xFFFFFF) != 0;
                lit += any;
            }
        return lit;
    };
    const int whole = columns("<p>" + repeat("Offer ", 100) + "</p>");
    const int cut = columns("<p>" + repeat("Offer ", 400) + "</p>");
    // Four hundred words are four times 100, so about four times as many columns should be lit,
    // within 4 to allow for cuts whose width was rounded up.
    EXPECT_NEAR(cut, 4 * whole, 4);
}
