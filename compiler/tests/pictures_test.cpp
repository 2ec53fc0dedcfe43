/*
 * Tests for picture decoding and picture pages. Bitmap bytes are built by hand and passed to
 * readBitmap or readPicture, and the decoded pixels are compared with known colours. JPEGs encoded
 * by Qt check readJpeg's scaling and the refusal of huge, truncated or many-scan files.
 * picturePage turns a file into a page stretched to an area, and reduceToStandardPalette is
 * checked against a brute-force nearest-colour search. PicturePageBuilder output is read back
 * through readPages and unpackPlanes, and each fixture test first calls ensureGuiApp in SetUp.
 */
#include "compiler/pictures.h"

#include "platform/savefile.h"
#include "testsupport.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

using namespace lv::compiler;
using namespace lv::compiler::test;

namespace {

// Writes the low 16 bits of v little-endian at at and at+1, and drops higher bits; b must already
// hold those bytes. For example, 0x1234 becomes 0x34 then 0x12.
void put16(std::string& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Writes all 32 bits as two little-endian halves, so 54 becomes 36 00 00 00 and a negative field
// such as -2 is passed as 0xFFFFFFFE.
void put32(std::string& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A bitmap file: headers, an optional colour table (BGRA quads) and the rows as
// given, bottom row first, each already padded by the caller.
std::string bitmap(int width, int height, int bits, const std::string& table, const std::string& rows,
                   std::uint32_t compression = 0)
{
    // 54 bytes are the 14-byte file header plus the 40-byte info header; every field not written
    // below stays zero.
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The pixel data starts right after the headers and the table, so a two-entry table gives 54 +
    // 8 = 62.
    put32(b, 10, static_cast<std::uint32_t>(54 + table.size()));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    // The plane count is 1.
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bits));
    put32(b, 30, compression);
    b += table;
    b += rows;
    // The total size is written last, after the table and rows are appended, so that it counts
    // them.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Colour table entries are stored blue, green, red and then a zero byte.
std::string quad(int r, int g, int b)
{
    return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), '\0'};
}

// Masks off alpha so that expected colours are written as plain 0xRRGGBB.
QRgb at(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Encodes into memory through a QBuffer; a failed save is recorded by EXPECT_TRUE, but the (then
// empty) data is still returned.
std::string jpegOf(const QImage& image, int quality = 90)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG", quality));
    return data.toStdString();
}

// Enlarges the page eightfold into the output folder; scaled's default fast transformation keeps
// each pixel a sharp block.
void savePage(const QImage& page, const char* name)
{
    page.scaled(page.width() * 8, page.height() * 8).save(QString::fromStdString((outputFolder() / name).string()));
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }
};

} // namespace

TEST_F(Pictures, BitmapDepthsRowsAndColourTables)
{
    // Two rows of two pixels. Row 0 of the picture is the last row in the file.
    const std::string pad2(2, '\0');
    // Worked case, 1 bit: file row 0x80 is the bottom row (left index 1 yellow, right 0 black) and
    // 0x40 is the top row (left black, right yellow), each padded to 4 bytes. That gives topLeft
    // black and topRight and bottomLeft yellow.
    struct Case {
        const char* what;
        std::string file;
        QRgb topLeft, topRight, bottomLeft;
    } cases[] = {
        {"1 bit, table black and yellow", bitmap(2, 2, 1, quad(0, 0, 0) + quad(255, 255, 0), std::string("\x80\0\0\0\x40\0\0\0", 8)),
         0x000000, 0xFFFF00, 0xFFFF00},
        {"4 bits take their colours from the table, not the standard palette",
         bitmap(2, 2, 4, quad(0, 0, 0) + quad(0, 0, 255) + quad(255, 0, 0) + std::string(13 * 4, '\0'),
                std::string("\x20\0\0\0\x12\0\0\0", 8)),
         0x0000FF, 0xFF0000, 0xFF0000},
        {"8 bits with a short table (biClrUsed 3)",
         [] {
             std::string f = bitmap(2, 2, 8, quad(0, 0, 0) + quad(0, 255, 0) + quad(255, 0, 255),
                                    std::string("\x02\x00\0\0\x01\x02\0\0", 8));
             // Offset 46 is the used-colours field; setting it to 3 matches the three quads in the
             // table, whose data offset is 54 + 12 = 66.
             put32(f, 46, 3);
             return f;
         }(),
         0x00FF00, 0xFF00FF, 0xFF00FF},
        {"16 bits are 5-5-5", bitmap(2, 2, 16, "", std::string("\x00\x7C\x1F\x00\xE0\x03\x00\x00", 8)), 0x00FF00,
         0x000000, 0xFF0000},
        {"16 bits with masks are 5-6-5",
         bitmap(2, 2, 16, std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12),
                std::string("\x00\xF8\x1F\x00\xE0\x07\x00\x00", 8), 3),
         0x00FF00, 0x000000, 0xFF0000},
        {"24 bits are BGR", bitmap(2, 2, 24, "", std::string("\0\0\xFF\0\xFF\0", 6) + pad2 + std::string("\xFF\0\0\xFF\xFF\xFF", 6) + pad2),
         0x0000FF, 0xFFFFFF, 0xFF0000},
        {"32 bits are BGRX", bitmap(2, 2, 32, "", std::string("\0\0\xFF\x55\0\xFF\0\x55\xFF\0\0\x55\x80\x80\x80\x55", 16)),
         0x0000FF, 0x808080, 0xFF0000},
    };
    // ASSERT ends the test at a bad status or size, before pixel reads could go outside the image.
    for (const Case& c : cases) {
        const DecodedPicture p = readBitmap(c.file);
        ASSERT_EQ(p.status, PictureStatus::Decoded) << c.what;
        ASSERT_EQ(p.image.size(), QSize(2, 2)) << c.what;
        EXPECT_EQ(at(p.image, 0, 0), c.topLeft) << c.what;
        EXPECT_EQ(at(p.image, 1, 0), c.topRight) << c.what;
        EXPECT_EQ(at(p.image, 0, 1), c.bottomLeft) << c.what;
    }
}

TEST_F(Pictures, TenPixelsOf24BitsAreReadAtAStrideOf32Bytes)
{
    // Row 1 (the top row) starts 32 bytes after row 0, not 30.
    std::string rows(64, '\0');
    // 10 pixels take 30 bytes, padded to 32. Byte 32 + 9*3 + 2 is the red byte (BGR order) of
    // pixel 9 in file row 1, which is the top row.
    rows[32 + 9 * 3 + 2] = '\xFF'; // top row, last pixel red
    // Byte 0 is the blue byte of the first pixel of file row 0, which is the bottom row, y = 1.
    rows[0] = '\xFF';              // bottom row, first pixel blue
    const DecodedPicture p = readBitmap(bitmap(10, 2, 24, "", rows));
    ASSERT_EQ(p.status, PictureStatus::Decoded);
    EXPECT_EQ(at(p.image, 9, 0), 0xFF0000u);
    EXPECT_EQ(at(p.image, 0, 1), 0x0000FFu);
    EXPECT_EQ(at(p.image, 0, 0), 0x000000u);
}

TEST_F(Pictures, BitmapHeadersThatLie)
{
    // A 2 x 2, 24-bit picture whose 6-byte rows are padded to 8, giving 16 bytes, all 0x7F grey.
    const std::string good = bitmap(2, 2, 24, "", std::string(16, '\x7F'));
    // Copies the good file and overwrites one 32-bit header field at offset.
    auto with = [&](std::size_t offset, std::uint32_t v) {
        std::string f = good;
        put32(f, offset, v);
        return f;
    };
    struct Case {
        const char* what;
        std::string file;
        PictureStatus status;
        QSize size;
    } cases[] = {
        {"header cut short", good.substr(0, 40), PictureStatus::Broken, {}},
        {"data offset past the end", with(10, 5000), PictureStatus::Broken, {}},
        {"zero height", with(22, 0), PictureStatus::Broken, {}},
        {"negative width", with(18, 0xFFFFFFFE), PictureStatus::Broken, {}},
        {"60000 x 60000 refused before allocating", [&] {
             // Sets both height and width, so the claimed size alone must cause refusal.
             std::string f = with(22, 60000);
             put32(f, 18, 60000);
             return f;
         }(),
         PictureStatus::Broken, {}},
        {"rows missing from the file stay black", with(22, 1000), PictureStatus::Decoded, {2, 1000}},
        {"negative height: rows top-down", with(22, 0xFFFFFFFE), PictureStatus::Decoded, {2, 2}},
        {"bit count 7: black", with(28, 7), PictureStatus::Decoded, {2, 2}},
        {"run-length compression of 24-bit pixels does not exist: black", with(30, 1), PictureStatus::Decoded, {2, 2}},
        {"not a bitmap", "GIF89a", PictureStatus::OtherFormat, {}},
    };
    // For any status other than Decoded, the image must be empty.
    for (const Case& c : cases) {
        const DecodedPicture p = readPicture(c.file);
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.image.size(), c.status == PictureStatus::Decoded ? c.size : QSize(0, 0)) << c.what;
    }
    // Height 1000 with two rows of data: rows fill bottom-up, so y = 999 and 998 are grey and y =
    // 0 stays black.
    const DecodedPicture tall = readBitmap(with(22, 1000));
    EXPECT_EQ(at(tall.image, 0, 0), 0u) << "top row is past the end of the file";
    EXPECT_EQ(at(tall.image, 0, 999), 0x7F7F7Fu);
    EXPECT_EQ(at(readBitmap(with(28, 7)).image, 0, 0), 0u);
}

TEST_F(Pictures, RunLengthBitmapsDecodeByTheirRuns)
{
    // A 4 x 3 picture; the rows in the file go bottom up. Table: 0 black,
    // 1 red, 2 green, 3 blue.
    const std::string table = quad(0, 0, 0) + quad(255, 0, 0) + quad(0, 255, 0) + quad(0, 0, 255);
    // Pads the tables to 16 entries for 4 bits and 256 for 8 bits.
    const std::string table4 = table + std::string(12 * 4, '\0');
    const std::string table8 = table + std::string(252 * 4, '\0');
    constexpr QRgb K = 0x000000, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    // Worked case one: "04 01" is four reds (bottom row, y = 2), "00 00" ends the row, "02 02 02
    // 03" gives G G B B, "00 00" ends the row, "04 03" gives four blues on top, and "00 01" ends
    // the picture.
    struct Case {
        const char* what;
        std::string file;
        std::array<QRgb, 12> pixels; // top row first
    } cases[] = {
        {"8 bits: runs, a row end and the picture's end",
         bitmap(4, 3, 8, table8, std::string("\x04\x01\0\0\x02\x02\x02\x03\0\0\x04\x03\0\x01", 14), 1),
         {B, B, B, B, G, G, B, B, R, R, R, R}},
        {"8 bits: indexes as they are, padded to a word",
         bitmap(4, 3, 8, table8, std::string("\0\x03\x01\x02\x03\0\x01\x00\0\0\0\x04\x03\x02\x01\x00\0\x01", 18), 1),
         {K, K, K, K, B, G, R, K, R, G, B, K}},
        {"8 bits: a jump leaves its pixels black", bitmap(4, 3, 8, table8, std::string("\0\x02\x01\x01\x02\x01\0\x01", 8), 1),
         {K, K, K, K, K, R, R, K, K, K, K, K}},
        {"4 bits: a run takes its two indexes in turn",
         bitmap(4, 3, 4, table4, std::string("\x04\x12\0\0\x03\x33\0\0\0\x04\x12\x30\0\x01", 14), 2),
         {R, G, B, K, B, B, B, K, R, G, R, G}},
        {"a run longer than its row ends at the row's end; indexes the file does not hold are not read",
         bitmap(4, 3, 8, table8, std::string("\xFF\x01\0\0\0\xFF\x02", 7), 1), {K, K, K, K, G, K, K, K, R, R, R, R}},
    };
    // Pixel i sits at x = i % 4, y = i / 4, matching the top-row-first order of pixels.
    for (const Case& c : cases) {
        const DecodedPicture p = readBitmap(c.file);
        ASSERT_EQ(p.status, PictureStatus::Decoded) << c.what;
        ASSERT_EQ(p.image.size(), QSize(4, 3)) << c.what;
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(at(p.image, i % 4, i / 4), c.pixels[static_cast<std::size_t>(i)]) << c.what << ", pixel " << i;
    }
}

TEST_F(Pictures, AnImageMagickRunLengthBitmapIsThePictureQtSees)
{
    // convert ... -colors 8 -type Palette -compress RLE BMP3:rle8_imagemagick.bmp: a 16 x 8 picture, red top
    // left, green bottom right, a blue dot top right and four dots of colour.
    const std::filesystem::path file = std::filesystem::path(LV_TEST_DATA_DIR) / "rle8_imagemagick.bmp";
    std::string bytes, error;
    // Reads the sample file, printing the reader's error text if it fails.
    ASSERT_TRUE(lv::platform::readWholeFile(file, bytes, error)) << error;
    const DecodedPicture p = readBitmap(bytes);
    ASSERT_EQ(p.status, PictureStatus::Decoded);
    // Qt's own decode, converted to RGB32, is the reference for every pixel.
    const QImage qt = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(qt.size(), QSize(16, 8));
    ASSERT_EQ(p.image.size(), qt.size());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(at(p.image, x, y), at(qt, x, y)) << x << "," << y;
    EXPECT_EQ(at(p.image, 0, 0), 0xFF0000u);
    EXPECT_EQ(at(p.image, 15, 7), 0x00FF00u);

    // The page the compiler sends and the preview shows: the picture, not black.
    const QImage page = picturePage(file, 16, 8);
    EXPECT_EQ(at(page, 0, 0), 0xFF0000u);
    EXPECT_EQ(at(page, 15, 0), 0x0000FFu);
    EXPECT_EQ(at(page, 15, 7), 0x00FF00u);
}

TEST_F(Pictures, JpegDecodesAndBadJpegsAreBounded)
{
    // Red left, blue right, with noise so that most of the file is picture data.
    QImage source(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The noise differs from pixel to pixel, so the encoder cannot reduce each half to
            // flat blocks.
            const int noise = (x * 37 + y * 91) % 29;
            source.setPixel(x, y, x < 32 ? qRgb(230 + noise, noise, noise) : qRgb(noise, noise, 230 + noise));
        }
    const std::string jpeg = jpegOf(source);

    const DecodedPicture p = readPicture(jpeg);
    ASSERT_EQ(p.status, PictureStatus::Decoded);
    ASSERT_EQ(p.image.size(), QSize(64, 32));
    // The thresholds leave room for JPEG loss.
    EXPECT_GT(qRed(p.image.pixel(8, 8)), 200);
    EXPECT_GT(qBlue(p.image.pixel(56, 8)), 200);

    // Decoded no larger than the page it fills.
    EXPECT_EQ(readJpeg(jpeg, 16, 8).image.size(), QSize(16, 8));
    EXPECT_EQ(readJpeg(jpeg, 20, 8).image.size(), QSize(32, 16));

    // A truncated file gives the rows it holds; a header alone gives nothing.
    const DecodedPicture cut = readPicture(jpeg.substr(0, jpeg.size() / 2));
    EXPECT_EQ(cut.status, PictureStatus::Decoded);
    EXPECT_EQ(readPicture(jpeg.substr(0, 20)).status, PictureStatus::Broken);

    // A frame header claiming 60000 x 60000 is refused before decoding.
    std::string huge = jpeg;
    // Finds the baseline frame marker. After FF C0 come a 2-byte length and a precision byte, then
    // a big-endian height at +5 and width at +7, both set to 60000.
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    huge[sof + 5] = static_cast<char>(0xEA);
    huge[sof + 6] = static_cast<char>(0x60);
    huge[sof + 7] = static_cast<char>(0xEA);
    huge[sof + 8] = static_cast<char>(0x60);
    EXPECT_EQ(readPicture(huge).status, PictureStatus::Broken);

    // A small progressive file of 381 scans, each a pass over the whole
    // picture: refused rather than decoded scan by scan.
    std::string manyScans, error;
    ASSERT_TRUE(lv::platform::readWholeFile(std::filesystem::path(LV_TEST_DATA_DIR) / "many_scans.jpg", manyScans, error));
    // Uses readWholeFile's result directly; the expectation is Broken rather than an image.
    EXPECT_EQ(readPicture(manyScans).status, PictureStatus::Broken);
}

TEST_F(Pictures, PagesStretchToTheAreaAndTheContentDecides)
{
    const auto dir = freshFolder("pictures");
    // 10 x 10, 24 bits: left half red, right half green.
    std::string rows;
    // Each row is 10 pixels of 3 bytes plus 2 padding bytes, 32 in all, written bottom-up like any
    // bitmap.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            rows += x < 5 ? std::string("\0\0\xFF", 3) : std::string("\0\xFF\0", 3);
        rows += std::string(2, '\0');
    }
    writeFile(dir / "ten.bmp", bitmap(10, 10, 24, "", rows));
    writeFile(dir / "really_a_bitmap.jpg", bitmap(10, 10, 24, "", rows));
    writeFile(dir / "text.bmp", "hello");

    // The 10 x 10 picture is stretched to 32 x 16, so the red half covers x 0..15 and the green
    // half 16..31 on every row.
    const QImage page = picturePage(dir / "ten.bmp", 32, 16);
    ASSERT_EQ(page.size(), QSize(32, 16));
    for (int y : {0, 15}) {
        EXPECT_EQ(at(page, 0, y), 0xFF0000u);
        EXPECT_EQ(at(page, 15, y), 0xFF0000u);
        EXPECT_EQ(at(page, 16, y), 0x00FF00u);
        EXPECT_EQ(at(page, 31, y), 0x00FF00u);
    }
    EXPECT_EQ(picturePage(dir / "really_a_bitmap.jpg", 32, 16), page);
    savePage(page, "picture_bmp_32x16.png");

    QImage black(32, 16, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Content that is not a picture gives a black page; the conversion makes the formats
    // comparable.
    EXPECT_EQ(picturePage(dir / "text.bmp", 32, 16).convertToFormat(QImage::Format_RGB32), black);

    // A missing file and a lying header show NIL: red pixels at the top left only.
    std::string lying = bitmap(10, 10, 24, "", rows);
    // A data offset of 1 << 30 points far past the end of the file, so the header lies.
    put32(lying, 10, 1u << 30);
    writeFile(dir / "lying.bmp", lying);
    // Every lit pixel must be red and left of x = 24, and more than 10 must be lit.
    for (const char* name : {"gone.bmp", "lying.bmp"}) {
        const QImage nil = picturePage(dir / name, 32, 16);
        int red = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                if (at(nil, x, y) != 0) {
                    EXPECT_EQ(at(nil, x, y), 0xFF0000u) << name;
                    EXPECT_LT(x, 24) << name;
                    ++red;
                }
        EXPECT_GT(red, 10) << name;
        if (std::string(name) == "gone.bmp")
            savePage(nil, "picture_nil_32x16.png");
    }
}

TEST_F(Pictures, ColoursAreReducedToTheStandardPalette)
{
    struct Case {
        QRgb in, out;
    } cases[] = {
        {0x000000, 0x000000}, {0x7F0000, 0x800000}, {0xF01010, 0xFF0000}, {0x30C030, 0x00FF00},
        {0xFFA000, 0xFFFF00}, {0xB0B0B0, 0xC0C0C0}, {0x202020, 0x000000}, {0x2020F0, 0x0000FF},
    };
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_RGB32);
        // Alpha is forced opaque; at() ignores it when comparing.
        image.setPixel(0, 0, c.in | 0xFF000000);
        reduceToStandardPalette(image);
        EXPECT_EQ(at(image, 0, 0), c.out) << std::hex << c.in;
    }

    // Every colour (in steps of 3, both ends of each step) comes out as the
    // first palette entry nearest to it, measured the long way.
    const QRgb palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                              0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // 256 columns of red by 86 x 86 rows of green and blue in steps of 3, with 85 * 3 = 255
    // reaching the top of each channel.
    QImage all(256, 86 * 86, QImage::Format_RGB32);
    for (int g = 0; g < 86; ++g)
        for (int b = 0; b < 86; ++b)
            for (int r = 0; r < 256; ++r)
                all.setPixel(r, g * 86 + b, qRgb(r, std::min(255, g * 3), std::min(255, b * 3)));
    const QImage source = all;
    reduceToStandardPalette(all);
    int wrong = 0;
    for (int y = 0; y < all.height(); ++y)
        for (int x = 0; x < all.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            // The strict < keeps the earlier palette entry on a tie, which is the first-nearest
            // rule being checked.
            int best = 0, bestDistance = INT32_MAX;
            for (int i = 0; i < 16; ++i) {
                const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                          db = qBlue(c) - qBlue(palette[i]);
                if (dr * dr + dg * dg + db * db < bestDistance) {
                    bestDistance = dr * dr + dg * dg + db * db;
                    best = i;
                }
            }
            // Counts every pixel whose reduced colour differs from the brute-force choice; none
            // may differ.
            wrong += at(all, x, y) != palette[best];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Pictures, JpegPageThroughTheBuilder)
{
    const auto dir = freshFolder("pictures_jpeg");
    QImage source(192, 108, QImage::Format_RGB32);
    source.fill(Qt::black);
    {
        QPainter painter(&source);
        painter.fillRect(0, 0, 96, 54, QColor(255, 0, 0));
        painter.fillRect(96, 54, 96, 54, QColor(0, 255, 0));
        // The yellow rectangle covers the centre and overlaps both the red and green quarters.
        painter.fillRect(60, 30, 72, 48, QColor(255, 255, 0));
    }
    writeFile(dir / "photo.jpg", jpegOf(source));
    const ScreenParams screen{3, 1, 8};
    const AreaGeometry area{0, 0, 32, 16};
    const lv::doc::Json file = fileRecord((dir / "photo.jpg").string(), JpegFile);
    const PageOutput out = PicturePageBuilder().build({screen, area, file, "A"});
    EXPECT_EQ(out.pages, 1);
    const std::vector<Page> pages = readPages(out.bytes, 0, "R");
    ASSERT_EQ(pages.size(), 1u);
    const QImage seen = unpackPlanes(pages[0].pixels, 32, 16, 3, 1);
    // 192 x 108 shrinks to 32 x 16, so page (16, 8) maps to about (96, 54), inside the yellow
    // rectangle (60..132, 30..78). Points (1, 1) and (30, 14) fall in the red and green quarters.
    EXPECT_EQ(at(seen, 1, 1), 0xFF0000u);
    EXPECT_EQ(at(seen, 30, 14), 0x00FF00u);
    EXPECT_EQ(at(seen, 16, 8), 0xFFFF00u);
    savePage(seen, "picture_jpeg_32x16.png");
}
