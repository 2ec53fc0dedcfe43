/*
 * Checks the auxview previewer: how previewKindOf picks a kind from the extension, how previewText
 * decodes text and handles line ends, and what stillPreview gives for pictures, GIFs, rich and
 * plain text, Flash and rejected files, plus the time limit in gifFirstFrame. The Preview fixture
 * starts the offscreen application once per suite and gives each test a fresh folder, into which
 * file writes the bytes under test. Colours are checked through letter, which names a pixel by the
 * channels that are fully on, and quadrantLetters, which samples four points.
 */
#include "auxview/preview.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

#include <set>

using namespace lv::auxview;
using namespace lv::auxview::test;

namespace {

class Preview : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override { m_dir = freshFolder("preview"); }

    // Returns the path, so a case can write its bytes and pass the file on in one expression.
    std::filesystem::path file(const std::string& name, const std::string& bytes)
    {
        const auto path = m_dir / name;
        writeFile(path, bytes);
        return path;
    }

    // By default, three colours and pixel order 1: the full-colour screen.
    static PreviewRequest request(const std::filesystem::path& path, int w, int h, int colors = 3, int order = 1)
    {
        PreviewRequest r;
        r.file = path;
        r.width = w;
        r.height = h;
        r.colors = colors;
        r.pixelOrder = order;
        return r;
    }

    std::filesystem::path m_dir;
};

// Encodes the image in memory with Qt's writer for the given format; a quality of -1 leaves Qt's
// default.
std::string encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

// One letter per colour a preview can hold.
char letter(QRgb c)
{
    // Each channel must be exactly 0 or 255, otherwise the result is '?': (255, 255, 0) gives r =
    // 1, g = 1 and index 3, which is 'Y'; (255, 128, 0) gives '?'.
    const int r = qRed(c) == 255, g = qGreen(c) == 255, b = qBlue(c) == 255;
    if ((qRed(c) % 255) || (qGreen(c) % 255) || (qBlue(c) % 255))
        return '?';
    static const char letters[] = ".RGYBMCW"; // index r + 2g + 4b
    return letters[r + 2 * g + 4 * b];
}

// The colours at the centres of the four quadrants of a preview.
std::string quadrantLetters(const QImage& preview)
{
    const int w = preview.width(), h = preview.height();
    std::string out;
    // For a 32 x 16 preview the points are (8, 4), (24, 4), (8, 12) and (24, 12): top left, top
    // right, bottom left, bottom right.
    for (const QPoint p : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                           QPoint(3 * w / 4, 3 * h / 4)})
        out += letter(preview.pixel(p));
    return out;
}

// Red, green, blue and yellow quadrants on each kind of screen.
const struct ScreenCase {
    int colors, order;
    const char* quadrants;
} kScreens[] = {
    {1, 1, "R..R"},
    {2, 1, "RG.Y"},
    {2, 2, "GR.Y"}, // green first: red and green exchange
    {3, 1, "RGBY"},
};

} // namespace

// Only the last extension counts, in any case: a.txt.bak is None, and a bare txt with no dot is
// None too.
TEST(PreviewKind, ByExtensionInAnyCase)
{
    const struct {
        const char* name;
        PreviewKind kind;
    } cases[] = {
        {"a.TXT", PreviewKind::PlainText}, {"a.txt", PreviewKind::PlainText}, {"a.Rtf", PreviewKind::RichText},
        {"a.txtf", PreviewKind::RichText}, {"a.TXTS", PreviewKind::RichText}, {"a.bmp", PreviewKind::Picture},
        {"a.jpg", PreviewKind::Picture},   {"a.JPEG", PreviewKind::Picture},  {"a.gif", PreviewKind::Gif},
        {"a.swf", PreviewKind::Flash},     {"a.avi", PreviewKind::Video},     {"a.MPG", PreviewKind::Video},
        {"a.mpeg", PreviewKind::Video},    {"a.mov", PreviewKind::Video},     {"a.rm", PreviewKind::Video},
        {"a.rmvb", PreviewKind::Video},    {"a.flv", PreviewKind::Video},     {"a.wmv", PreviewKind::Video},
        {"a.mp4", PreviewKind::Video},     {"a.doc", PreviewKind::None},      {"txt", PreviewKind::None},
        {"a.txt.bak", PreviewKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(previewKindOf(c.name), c.kind) << c.name;
}

TEST(PreviewText, EncodingsAndLineEnds)
{
    const struct {
        const char* what;
        std::string bytes;
        bool singleLine;
        QString expected;
    } cases[] = {
        {"ASCII", "AB", false, "AB"},
        {"UTF-8 with its mark: the mark is dropped", "\xEF\xBB\xBF" "AB", false, "AB"},
        {"UTF-16 little-endian", std::string("\xFF\xFE" "A\0B\0", 6), false, "AB"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0A\0B", 6), false, "AB"},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFE" "A\0B", 5), false, "A"},
        {"UTF-8 Chinese", "\xE4\xB8\xAD\xE6\x96\x87", false, QString::fromUtf8("中文")},
        {"code page bytes (CP936) that are not UTF-8", "\xD6\xD0\xCE\xC4", false, QString::fromUtf8("中文")},
        {"UTF-8 the code page cannot hold shows '?'", "x\xE1\xBB\x87y", false, "x?y"},
        {"line ends become one kind", "a\r\nb\rc\nd", false, "a\nb\nc\nd"},
        {"one line: line ends removed", "a\r\nb\rc\nd", true, "abcd"},
        {"UTF-16 on one line", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), true, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(previewText(c.bytes, c.singleLine), c.expected) << c.what;
}

// The 64 x 32 picture is previewed at 32 x 16, half size in each direction, so each sample point
// stays well inside its colour.
TEST_F(Preview, PicturesInEachScreensColours)
{
    const QImage picture = quadrants(64, 32);
    const std::vector<QColor> palette{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    // The GIF's second frame is all green: the preview shows the first.
    std::vector<int> first(64), second(64, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            first[std::size_t(y * 8 + x)] = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
    // JPEG at quality 100 keeps compression loss small; q.JPEG repeats the same file under an
    // upper-case extension.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"q.bmp", encoded(picture, "BMP")},
        {"q.jpg", encoded(picture, "JPG", 100)},
        {"q.JPEG", encoded(picture, "JPG", 100)},
        {"q.gif", gif(8, 8, palette, {first, second})},
    };
    for (const auto& f : files) {
        const auto path = file(f.name, f.bytes);
        for (const ScreenCase& s : kScreens) {
            const auto preview = stillPreview(request(path, 32, 16, s.colors, s.order));
            ASSERT_TRUE(preview) << f.name;
            // Every preview comes out as RGB888 at exactly the requested size, whatever the
            // source.
            EXPECT_EQ(preview->format(), QImage::Format_RGB888);
            EXPECT_EQ(preview->size(), QSize(32, 16));
            EXPECT_EQ(quadrantLetters(*preview), s.quadrants) << f.name << ", " << s.colors << " colours, order "
                                                              << s.order;
        }
    }
}

TEST_F(Preview, RichTextColoursOnEachScreen)
{
    // Four lines: red, green, yellow, blue.
    const auto path = file("four.rtf", R"({\rtf1\ansi{\fonttbl{\f0 Tahoma;}})"
                                       R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;\red255\green255\blue0;\red0\green0\blue255;})"
                                       R"(\f0\fs24\cf1 HHHH\par\cf2 HHHH\par\cf3 HHHH\par\cf4 HHHH\par})");
    const auto full = stillPreview(request(path, 64, 80));
    ASSERT_TRUE(full);
    // The rows of each line, from the three-colour preview where all show.
    std::vector<std::pair<int, int>> lines;
    // A row is lit when any of its pixels is not black. A lit row right after another extends the
    // current band; otherwise it starts a new one, so four separate lines of text give four bands.
    for (int y = 0; y < full->height(); ++y) {
        bool lit = false;
        for (int x = 0; x < full->width(); ++x)
            lit = lit || full->pixel(x, y) != qRgb(0, 0, 0);
        if (lit && (lines.empty() || lines.back().second != y - 1))
            lines.push_back({y, y});
        else if (lit)
            lines.back().second = y;
    }
    // The bands come from the full-colour preview, because with fewer colours some lines vanish
    // and would leave fewer bands.
    ASSERT_EQ(lines.size(), 4u);

    const struct {
        int colors, order;
        const char* lineColours; // per line, '.' when it does not show
    } cases[] = {{1, 1, "R.R."}, {2, 1, "RGY."}, {2, 2, "GRY."}, {3, 1, "RGYB"}};
    for (const auto& c : cases) {
        const auto preview = stillPreview(request(path, 64, 80, c.colors, c.order));
        ASSERT_TRUE(preview);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::set<char> seen;
            for (int y = lines[k].first; y <= lines[k].second; ++y)
                for (int x = 0; x < preview->width(); ++x)
                    seen.insert(letter(preview->pixel(x, y)));
            const char expected = c.lineColours[k];
            // A hidden line must be all black, and a shown one must hold only black and its own
            // colour, so any in-between shade, which letter turns into '?', fails the case.
            const std::set<char> want = expected == '.' ? std::set<char>{'.'} : std::set<char>{'.', expected};
            EXPECT_EQ(seen, want) << c.colors << " colours, order " << c.order << ", line " << k;
        }
    }
}

TEST_F(Preview, PlainTextIsRedTahomaAndItsMarkIsNotShown)
{
    // The same two lines three ways: UTF-8 with its mark, with no mark, and UTF-16 little-endian
    // with its mark in 26 bytes.
    const auto withMark = file("mark.txt", "\xEF\xBB\xBF" "Hello\r\nworld");
    const auto without = file("plain.TXT", "Hello\r\nworld");
    const auto utf16 = file("wide.txt", std::string("\xFF\xFE" "H\0e\0l\0l\0o\0\r\0\n\0w\0o\0r\0l\0d\0", 26));
    for (const ScreenCase& s : kScreens) {
        const auto a = stillPreview(request(withMark, 48, 32, s.colors, s.order));
        const auto b = stillPreview(request(without, 48, 32, s.colors, s.order));
        const auto c = stillPreview(request(utf16, 48, 32, s.colors, s.order));
        ASSERT_TRUE(a && b && c);
        // The mark and the encoding must leave no trace: all three previews are equal pixel for
        // pixel.
        EXPECT_EQ(*a, *b);
        EXPECT_EQ(*c, *b);
        std::set<char> seen;
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x)
                seen.insert(letter(b->pixel(x, y)));
        // Red text: green where the screen's first plane is green.
        const char text = s.colors == 2 && s.order == 2 ? 'G' : 'R';
        EXPECT_EQ(seen, (std::set<char>{'.', text})) << s.colors << " colours, order " << s.order;
    }
    // One line puts both words side by side: the second row of text is empty.
    PreviewRequest one = request(without, 200, 32);
    const auto paged = stillPreview(one);
    one.singleLine = true;
    const auto line = stillPreview(one);
    ASSERT_TRUE(paged && line);
    EXPECT_NE(*paged, *line);
}

TEST_F(Preview, FlashMovieShowsAPlaceholderWithItsName)
{
    // Four bytes are enough, since the test looks only for the placeholder and not for the movie's
    // content.
    const auto path = file("intro.swf", "FWS\x09");
    const auto preview = stillPreview(request(path, 64, 32, 1));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(64, 32));
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            lit += preview->pixel(x, y) == qRgb(255, 0, 0);
    // A one-pixel outline of 64 x 32 has 64 + 64 + 30 + 30 = 188 pixels, so more red than that
    // means something is drawn inside it.
    EXPECT_GT(lit, 2 * 64 + 2 * 30); // more than its frame: the text
}

TEST_F(Preview, WhatGivesNoPreviewAndWhatGivesABlackOne)
{
    // A folder whose name has a previewable extension, to show that the extension alone is not
    // enough.
    std::filesystem::create_directories(m_dir / "folder.txt");
    const struct {
        const char* what;
        std::filesystem::path path;
        bool preview; // false: none; true: a black one
    } cases[] = {
        {"missing file", m_dir / "missing.bmp", false},
        {"a folder", m_dir / "folder.txt", false},
        {"GIF without its signature", file("fake.gif", encoded(quadrants(8, 8), "BMP")), false},
        {"RTF without its signature", file("fake.rtf", "plain words"), false},
        {"unknown kind", file("notes.doc", "{\\rtf1 x}"), false},
        {"BMP of other content", file("other.bmp", "GIF89a not a bitmap"), true},
        {"JPG of other content", file("other.jpg", "hello"), true},
        {"GIF that is damaged after its signature", file("broken.gif", "GIF89a\x10\x00"), true},
    };
    // A known extension with the wrong signature for GIF or RTF gives nothing, while a BMP or JPG
    // with unreadable content, or a GIF damaged after its signature, gives a black preview of the
    // requested size.
    for (const auto& c : cases) {
        const auto preview = stillPreview(request(c.path, 16, 8));
        ASSERT_EQ(preview.has_value(), c.preview) << c.what;
        if (preview) {
            QImage black(16, 8, QImage::Format_RGB888);
            black.fill(Qt::black);
            EXPECT_EQ(*preview, black) << c.what;
        }
    }
    // Nothing to draw into, or more than a page may hold.
    const auto bmp = file("q.bmp", encoded(quadrants(8, 8), "BMP"));
    // Each size is refused even though the file is a good BMP.
    EXPECT_FALSE(stillPreview(request(bmp, 0, 8)));
    EXPECT_FALSE(stillPreview(request(bmp, 8, -1)));
    EXPECT_FALSE(stillPreview(request(bmp, 65535, 65535)));
}

TEST_F(Preview, AGifThatTakesTooLongShowsNilAndSaysWhy)
{
    // A 16 x 16 frame whose codes each stand for about 4000 pixels: Qt's
    // reader works through every one of them, so a few hundred kilobytes
    // keep it busy far longer than a preview may take.
    const std::string bomb = gifBomb(16, 200000);
    const auto start = std::chrono::steady_clock::now();
    // The 50 ms budget must cut the read short: gifFirstFrame reports overtime and returns no
    // image.
    const GifFrame frame = gifFirstFrame(bomb, std::chrono::milliseconds(50));
    EXPECT_TRUE(frame.overtime);
    EXPECT_TRUE(frame.image.isNull());
    // Two seconds is far above the budget and still shows that the read was stopped rather than
    // run to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // An ordinary GIF is well within the time.
    const GifFrame plain = gifFirstFrame(gif(4, 4, {Qt::red}, {std::vector<int>(16, 0)}), std::chrono::seconds(10));
    EXPECT_FALSE(plain.overtime);
    EXPECT_EQ(plain.image.size(), QSize(4, 4));

    // The preview: NIL on black, and a warning that names the file.
    PreviewRequest r = request(file("bomb.gif", bomb), 32, 16, 1);
    // A zero budget leaves the bomb no time, so the NIL placeholder is expected.
    r.timeBudget = std::chrono::milliseconds(0);
    std::string warning;
    const auto preview = stillPreview(r, &warning);
    ASSERT_TRUE(preview);
    int red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            red += preview->pixel(x, y) == qRgb(255, 0, 0);
    // On a one-colour screen the NIL text is red; more than five red pixels shows that it was
    // drawn.
    EXPECT_GT(red, 5) << "NIL in red";
    EXPECT_NE(warning.find("bomb.gif"), std::string::npos) << warning;
    EXPECT_NE(warning.find("NIL"), std::string::npos) << warning;
}
