/*
 * Tests the border code: the built-in single- and multi-colour pattern libraries, the
 * 32-pixel-wide pattern picture made for the compiler from BorderSettings, the screen preview that
 * runs that picture round the edges, the packed area-border byte and the colour codes. Pictures
 * are read back through row, which turns each pixel into a letter so that expected rows can be
 * written as strings. Two tests also save images to the output folder for a person to inspect.
 */
#include "compiler/borders.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace lv::compiler;
using namespace lv::compiler::test;

namespace {

class Borders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// One letter per pixel: R G Y W B C M, '.' black, '?' anything else.
std::string row(const QImage& image, int y)
{
    std::string s;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        // Red, green and blue add bits 1, 2 and 4 to index the letter string: qRgb(255, 255, 0)
        // gives key 3, 'Y', and blue alone gives key 4, 'B'.
        const int key = (qRed(c) >= 128 ? 1 : 0) | (qGreen(c) >= 128 ? 2 : 0) | (qBlue(c) >= 128 ? 4 : 0);
        // A channel at neither 0 nor 255 marks the pixel '?', so blended pixels fail any
        // comparison.
        const bool pure = (qRed(c) == 0 || qRed(c) == 255) && (qGreen(c) == 0 || qGreen(c) == 255)
                       && (qBlue(c) == 0 || qBlue(c) == 255);
        s += pure ? ".RGYBMCW"[key] : '?';
    }
    return s;
}

BorderSettings settings(int mode, int line, int color, int width)
{
    BorderSettings s;
    s.flag = 1;
    s.mode = mode;
    s.line = line;
    s.color = color;
    s.width = width;
    return s;
}

} // namespace

TEST_F(Borders, LibraryHeightsAndColours)
{
    // Expected heights in library order; the messages number the patterns from 1.
    const int single[23] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7};
    const int multi[47] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7,
                           1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_EQ(singleColorPatterns().size(), 23u);
    ASSERT_EQ(multiColorPatterns().size(), 47u);
    for (int i = 0; i < 23; ++i) {
        const QImage& p = singleColorPatterns()[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.width(), 32) << "single " << i + 1;
        EXPECT_EQ(p.height(), single[i]) << "single " << i + 1;
        std::string all;
        for (int y = 0; y < p.height(); ++y)
            all += row(p, y);
        EXPECT_EQ(all.find_first_not_of(".R"), std::string::npos) << "single " << i + 1 << " is red on black";
        EXPECT_NE(all.find('R'), std::string::npos) << "single " << i + 1 << " draws something";
    }
    for (int i = 0; i < 47; ++i) {
        const QImage& p = multiColorPatterns()[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.width(), 32) << "multi " << i + 1;
        EXPECT_EQ(p.height(), multi[i]) << "multi " << i + 1;
        std::string all;
        for (int y = 0; y < p.height(); ++y)
            all += row(p, y);
        // Only the first 24 multi patterns are limited to black, red, green and yellow; later ones
        // may use the other colours, as pattern 25 does.
        if (i < 24) {
            EXPECT_EQ(all.find_first_not_of(".RGY"), std::string::npos) << "multi " << i + 1;
        }
        EXPECT_EQ(all.find('?'), std::string::npos) << "multi " << i + 1;
    }
}

TEST_F(Borders, TheFourGivenPatterns)
{
    // Indices are 0-based: single pattern 1, single pattern 4 (two rows), multi pattern 2 and
    // multi pattern 25.
    EXPECT_EQ(row(singleColorPatterns()[0], 0), "....RRRR....RRRR....RRRR....RRRR");
    EXPECT_EQ(row(singleColorPatterns()[3], 0), "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR");
    EXPECT_EQ(row(singleColorPatterns()[3], 1), "....RRRRRRRR........RRRRRRRR....");
    EXPECT_EQ(row(multiColorPatterns()[1], 0), "........RRRRRRRRGGGGGGGGYYYYYYYY");
    EXPECT_EQ(row(multiColorPatterns()[24], 0), "WWWWWWWWBBBBBBBBCCCCCCCCMMMMMMMM");
}

TEST_F(Borders, PatternPictureForTheCompiler)
{
    const auto dir = freshFolder("borders");
    QImage manual(32, 12, QImage::Format_RGB32);
    manual.fill(Qt::black);
    // A blue line on every third row of a 32 x 12 picture; squeezed to 8 rows it must come out as
    // blue and black alternating.
    for (int y = 0; y < 12; y += 3)
        for (int x = 0; x < 32; ++x)
            manual.setPixel(x, y, qRgb(0, 0, 255));
    manual.save(QString::fromStdString((dir / "mine.bmp").string()));

    struct Case {
        const char* what;
        BorderSettings s;
        std::vector<std::string> rows;
    } cases[] = {
        {"single colour 1 in green", settings(0, 0, 2, 1), {"....GGGG....GGGG....GGGG....GGGG"}},
        {"single colour 1 in a code outside 0..7 draws red", settings(0, 0, 9, 1), {"....RRRR....RRRR....RRRR....RRRR"}},
        {"multi colour copied as drawn", settings(1, 24, 1, 1), {"WWWWWWWWBBBBBBBBCCCCCCCCMMMMMMMM"}},
        {"stretched to the width asked for", settings(1, 1, 1, 2),
         {"........RRRRRRRRGGGGGGGGYYYYYYYY", "........RRRRRRRRGGGGGGGGYYYYYYYY"}},
        {"a number outside the list: half red, in the chosen colour", settings(0, 23, 3, 2),
         {"YYYYYYYYYYYYYYYY................", "YYYYYYYYYYYYYYYY................"}},
        {"negative number in the multi list: half red as it is", settings(1, -1, 2, 1),
         {"RRRRRRRRRRRRRRRR................"}},
        {"manual file missing: black", [] { auto s = settings(2, 0, 1, 2); s.otherFile = "/no/such.bmp"; return s; }(),
         {std::string(32, '.'), std::string(32, '.')}},
        {"manual 32 x 12 squeezed into 8 rows", [&] { auto s = settings(2, 0, 1, 8); s.otherFile = (dir / "mine.bmp").string(); return s; }(),
         {std::string(32, 'B'), std::string(32, '.'), std::string(32, 'B'), std::string(32, '.'),
          std::string(32, 'B'), std::string(32, '.'), std::string(32, 'B'), std::string(32, '.')}},
    };
    for (const Case& c : cases) {
        const QImage p = borderPatternPicture(c.s);
        ASSERT_EQ(p.width(), 32) << c.what;
        ASSERT_EQ(p.height(), static_cast<int>(c.rows.size())) << c.what;
        for (int y = 0; y < p.height(); ++y)
            EXPECT_EQ(row(p, y), c.rows[static_cast<std::size_t>(y)]) << c.what << ", row " << y;
    }
    // The picture's height follows the width setting, capped at 255 and null at 0.
    EXPECT_EQ(borderPatternPicture(settings(0, 0, 1, 100000)).height(), 255) << "the width is one byte";
    EXPECT_TRUE(borderPatternPicture(settings(0, 0, 1, 0)).isNull());
}

TEST_F(Borders, PreviewRunsThePatternClockwiseAroundTheScreen)
{
    // Multi colour 2 (........RRRRRRRRGGGGGGGGYYYYYYYY) on a 100 x 40 screen.
    const QImage screen = borderPreview(settings(1, 1, 1, 1), 100, 40);
    // Saved at four times the size for a person to look at; the assertions below don't read it.
    screen.scaled(400, 160).save(QString::fromStdString((outputFolder() / "border_preview.png").string()));
    ASSERT_EQ(screen.size(), QSize(100, 40));
    const std::string pattern = "........RRRRRRRRGGGGGGGGYYYYYYYY";
    // Top edge: three whole copies and one cut after 4 columns; the left and right
    // edges overwrite the corners.
    const std::string top = row(screen, 0);
    EXPECT_EQ(top.substr(1, 31), pattern.substr(1));
    EXPECT_EQ(top.substr(32, 32), pattern);
    // Columns 96 to 98 are the first three of the cut copy, all black in this pattern.
    EXPECT_EQ(top.substr(96, 3), "...");
    // Right edge: the pattern turned clockwise reads top to bottom.
    std::string right;
    for (int y = 0; y < 32; ++y)
        right += row(screen, y)[99];
    EXPECT_EQ(right.substr(1, 30), pattern.substr(1, 30));
    // Bottom edge: turned half round, it reads right to left.
    const std::string bottom = row(screen, 39);
    EXPECT_EQ(bottom.substr(32, 32), std::string(pattern.rbegin(), pattern.rend()));
    // Left edge: turned counter-clockwise, it reads bottom to top.
    std::string left;
    // Walking rows 31 up to 0 on column 0 rebuilds the whole pattern, including row 0, where the
    // left edge wins over the top.
    for (int y = 31; y >= 0; --y)
        left += row(screen, y)[0];
    EXPECT_EQ(left, pattern);
    // Nothing inside.
    EXPECT_EQ(row(screen, 20).substr(1, 98), std::string(98, '.'));
}

TEST_F(Borders, PreviewWithoutABorder)
{
    BorderSettings off = settings(0, 0, 1, 1);
    off.flag = 0;
    // The multi list's last index is 46, so 47 draws nothing.
    BorderSettings missing = settings(1, 47, 1, 1); // outside the list: nothing to draw
    for (const BorderSettings& s : {off, missing}) {
        const QImage screen = borderPreview(s, 64, 16);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(row(screen, y), std::string(64, '.'));
    }
    // A requested width of 1 << 20 is capped at 65535.
    EXPECT_EQ(borderPreview(settings(0, 0, 1, 1), 1 << 20, 8).width(), 65535);
}

TEST(AreaBorder, PackAndUnpack)
{
    // Bit 7 holds on, bits 3 to 6 the width and bits 0 to 2 the colour: on, width 2, colour 3 is
    // 0x80 | 2 << 3 | 3 = 0x93.
    struct Case {
        AreaBorder border;
        std::uint8_t value;
    } cases[] = {
        {{true, 2, 3}, 0x93},  // a 2-pixel yellow border
        {{false, 0, 0}, 0x00}, // none
        {{true, 15, 7}, 0xFF},
        {{true, 1, 1}, 0x89},
        {{false, 4, 2}, 0x22}, // off but sized: kept as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packAreaBorder(c.border), c.value);
        const AreaBorder back = unpackAreaBorder(c.value);
        EXPECT_EQ(back.on, c.border.on);
        EXPECT_EQ(back.width, c.border.width);
        EXPECT_EQ(back.color, c.border.color);
    }
    // 17 keeps 1 in four bits and 9 keeps 1 in three, giving the same byte as on, width 1, colour
    // 1.
    EXPECT_EQ(packAreaBorder({true, 17, 9}), 0x89) << "values beyond their bits keep their low bits";
}

TEST(BorderColours, CodeToColour)
{
    const QRgb expected[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0),
                             qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    // Bit 0 of a code is red, bit 1 green and bit 2 blue, so 5 is magenta; codes outside 0..7 draw
    // red.
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(colorFromCode(code).rgb(), expected[code]) << code;
    EXPECT_EQ(colorFromCode(8).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(colorFromCode(-1).rgb(), qRgb(255, 0, 0));
}

TEST_F(Borders, PatternSheetForALook)
{
    // Every pattern at four times its size, one under the other, for a person to look at.
    QImage sheet(2 * 32 * 4 + 16, 47 * 9 * 4, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    int y = 0;
    for (const QImage& p : singleColorPatterns()) {
        painter.drawImage(QRect(0, y, 128, p.height() * 4), p);
        y += (p.height() + 2) * 4;
    }
    y = 0;
    for (const QImage& p : multiColorPatterns()) {
        painter.drawImage(QRect(144, y, 128, p.height() * 4), p);
        y += (p.height() + 2) * 4;
    }
    painter.end();
    // The sheet is cut at the last y reached by the multi column, the longer list.
    EXPECT_TRUE(sheet.copy(0, 0, sheet.width(), y).save(QString::fromStdString((outputFolder() / "patterns.png").string())));
}
