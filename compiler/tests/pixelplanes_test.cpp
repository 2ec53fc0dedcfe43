#include "compiler/pixelplanes.h"

#include "testsupport.h"

#include <gtest/gtest.h>

using namespace lv::compiler;

TEST(AlignedRowWidth, CoversFromTheBoundaryBeforeXToTheOneAfterXPlusW)
{
    struct Case {
        int x, w, a, expected;
    } cases[] = {
        {0, 32, 8, 32},  // aligned on both sides
        {5, 32, 8, 40},  // 5 black columns left, 3 right
        {8, 16, 8, 16},
        {7, 1, 8, 8},    // one column at the end of a byte
        {7, 2, 8, 16},   // straddles two bytes
        {0, 0, 8, 0},
        {3, 0, 8, 8},    // an empty picture inside a byte still covers it
        {13, 10, 16, 32},
        {100, 668, 8, 672},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlignedRowWidth(c.x, c.w, c.a), c.expected) << c.x << "," << c.w << "," << c.a;
}

namespace {

// A picture from one string per row: R G B Y W C M and '.' for black.
QImage picture(const std::vector<std::string>& rows)
{
    QImage image(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const int r = std::string("RYWM").find(c) != std::string::npos ? 255 : 0;
            const int g = std::string("GYWC").find(c) != std::string::npos ? 255 : 0;
            const int b = std::string("BWCM").find(c) != std::string::npos ? 255 : 0;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

} // namespace

TEST(PackPixelPlanes, BitsPlanesAndInterleaving)
{
    struct Case {
        const char* what;
        QImage picture;
        int x, w, h, colors, order;
        lv::compiler::Bytes expected;
    } cases[] = {
        {"one colour, three lit columns at the end of the byte", picture({"RRR"}), 5, 3, 1, 1, 1, {0xF8}},
        {"x=5 w=32: 5 black columns, 32 lit, 3 black", picture({std::string(32, 'R')}), 5, 32, 1, 1, 1,
         {0xF8, 0x00, 0x00, 0x00, 0x07}},
        {"two rows: each row starts on a new byte", picture({"R.", ".R"}), 0, 2, 2, 1, 1, {0x7F, 0xBF}},
        {"green does not light a one-colour screen", picture({"GY"}), 0, 2, 1, 1, 1, {0xBF}},
        {"two colours, red first: red in plane 1", picture({"RG"}), 0, 2, 1, 2, 1, {0x7F, 0xBF}},
        {"two colours, green first: red in plane 2", picture({"RG"}), 0, 2, 1, 2, 2, {0xBF, 0x7F}},
        {"two colours: planes interleave byte by byte", picture({std::string(8, 'R') + std::string(8, 'G')}), 0, 16,
         1, 2, 1, {0x00, 0xFF, 0xFF, 0x00}},
        {"three colours: white, blue, yellow", picture({"WBY"}), 0, 3, 1, 3, 1, {0x5F, 0x5F, 0x3F}},
        {"blue is ignored on a two-colour screen", picture({"B"}), 0, 1, 1, 2, 1, {0xFF, 0xFF}},
        {"all black: only 0xFF", picture({"........", "........"}), 3, 8, 2, 3, 1,
         lv::compiler::Bytes(2 * 2 * 3, 0xFF)},
        {"a picture smaller than w x h is black beyond it", picture({"R"}), 0, 8, 2, 1, 1, {0x7F, 0xFF}},
        {"no picture at all: black", QImage(), 0, 8, 1, 1, 1, {0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackPixelPlanes(c.picture, c.x, c.w, c.h, 8, c.colors, c.order), c.expected) << c.what;
}

TEST(PackPixelPlanes, ChannelLightsFrom128)
{
    QImage image(4, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(127, 0, 0));
    image.setPixel(1, 0, qRgb(128, 0, 0));
    image.setPixel(2, 0, qRgb(0, 127, 255));
    image.setPixel(3, 0, qRgb(0, 128, 0));
    // red plane: only column 1; green plane: only column 3.
    EXPECT_EQ(PackPixelPlanes(image, 0, 4, 1, 8, 2, 1), (lv::compiler::Bytes{0xBF, 0xEF}));
    // Other pixel formats are read by their colours too.
    EXPECT_EQ(PackPixelPlanes(image.convertToFormat(QImage::Format_RGB888), 0, 4, 1, 8, 2, 1),
              (lv::compiler::Bytes{0xBF, 0xEF}));
}

TEST(PackPixelPlanes, LengthIsRowWidthTimesHeightOver8TimesPlanes)
{
    const QImage image(20, 3, QImage::Format_RGB32);
    for (int colors = 1; colors <= 3; ++colors)
        EXPECT_EQ(PackPixelPlanes(image, 13, 20, 3, 16, colors, 1).size(),
                  static_cast<std::size_t>(AlignedRowWidth(13, 20, 16) * 3 / 8 * colors));
}

TEST(PackPixelPlanes, RefusesWhatItCannotPack)
{
    const QImage image(8, 1, QImage::Format_RGB32);
    EXPECT_TRUE(PackPixelPlanes(image, -1, 8, 1, 8, 1, 1).empty());
    EXPECT_TRUE(PackPixelPlanes(image, 0, 8, 1, 12, 1, 1).empty()); // not a multiple of 8
    EXPECT_TRUE(PackPixelPlanes(image, 0, 8, 1, 8, 4, 1).empty());
    EXPECT_TRUE(PackPixelPlanes(image, 0, -8, 1, 8, 1, 1).empty());
}

TEST(ShowInScreenColors, KeepsWhatTheScreenLightsInTheColourItShows)
{
    // The same letters as picture(): what each pixel of "RGBYWCM." becomes.
    struct Case {
        int colors, order;
        const char* expected;
    } cases[] = {
        {1, 1, "R..RR.R."}, // one colour: red only (yellow, white, magenta keep their red)
        {1, 2, "R..RR.R."}, // the pixel order means nothing on one colour
        {2, 1, "RG.YYGR."},
        {2, 2, "GR.YYRG."}, // green first: red shows as green and green as red
        {3, 1, "RGBYWCM."},
        {3, 2, "RGBYWCM."},
        {0, 1, "........"}, // no such screen: nothing lit
        {4, 1, "........"},
    };
    for (const Case& c : cases) {
        QImage image = picture({"RGBYWCM."});
        showInScreenColors(image, c.colors, c.order);
        EXPECT_EQ(image, picture({c.expected})) << c.colors << " colours, order " << c.order;
    }
}

TEST(ShowInScreenColors, ChannelLightsFrom128AsThePackerDoes)
{
    QImage image(2, 1, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(127, 200, 127));
    image.setPixel(1, 0, qRgb(128, 100, 128));
    showInScreenColors(image, 3, 1);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 255));
}
