/*
 * Checks how sensor areas compile: font lookup through aliases, colour indexes mapped to
 * controller codes, a temperature correction turned into sign and tenths bytes, typed corrections
 * kept in range, and the byte layout of temperature and humidity records with their glyph tables.
 * readGlyphTable decodes glyph tables here using only the bounds-checked Reader, and glyph sizes
 * are compared with QFontMetrics of the same font. Tests using the Sensors fixture need the
 * offscreen QGuiApplication, which SetUpTestSuite creates before any of them runs. The colour and
 * correction tests draw no text and skip it.
 */
#include "compiler/sensors.h"

#include "compiler/fonts.h"
#include "compiler/program.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include <fstream>

using namespace lv::compiler;
using namespace lv::compiler::test;
using lv::doc::Json;

namespace {

class Sensors : public ::testing::Test {
protected:
    // Fonts and QFontMetrics need a QGuiApplication; ensureGuiApp returns at once if one already
    // exists, so repeated set-up creates no second one.
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// One decoded glyph: its row length in bytes, its pixel width and height, and its rows as text.
struct Glyph {
    int paddedBytes = 0, width = 0, height = 0;
    std::vector<std::string> rows; // '#' lit, '.' dark, padding included
};

// The glyph table as the layout describes it.
std::vector<Glyph> readGlyphTable(const Bytes& table)
{
    Reader r(table);
    // Layout: a count byte, a zero byte, count 32-bit offsets, then the glyphs; offsets count from
    // the first byte after the offset table, so the first glyph's offset is 0.
    const std::uint32_t count = r.u8();
    EXPECT_EQ(r.u8(), 0u);
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i)
        offsets.push_back(r.u32());
    const std::size_t base = r.pos();
    std::vector<Glyph> glyphs;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Glyphs must follow each other with no gaps. A first glyph with 2 bytes a row and 16 rows
        // puts the second at 3 + 32 = 35.
        EXPECT_EQ(base + offsets[i], r.pos()) << "glyph " << i << " lies where its offset says";
        Glyph g;
        g.paddedBytes = static_cast<int>(r.u8());
        g.width = static_cast<int>(r.u8());
        g.height = static_cast<int>(r.u8());
        for (int y = 0; y < g.height; ++y) {
            std::string line;
            for (const std::uint8_t b : r.take(static_cast<std::size_t>(g.paddedBytes)))
                for (int bit = 0; bit < 8; ++bit)
                    line += (b & (0x80 >> bit)) ? '.' : '#';
            g.rows.push_back(line);
        }
        glyphs.push_back(g);
    }
    // Bytes after the last glyph would mean the table is longer than its glyphs.
    EXPECT_TRUE(r.atEnd());
    return glyphs;
}

// Caption area at x 10, y 20, 64 by 16, in Tahoma 12, so glyph widths can be checked against
// ledFont("Tahoma", 12).
Json sensorArea(int type)
{
    Json a = areaRecord(type, 10, 20, 64, 16);
    a["Area_StaticFont"] = "Tahoma";
    a["Area_StaticSize"] = 12;
    return a;
}

} // namespace

TEST_F(Sensors, FontNamesResolveThroughTheShippedAliases)
{
    EXPECT_EQ(QFontInfo(ledFont(QStringLiteral("Tahoma"), 12)).family(), QStringLiteral("Tahoma"));
    // Both names resolve to the same family through the aliases that ensureGuiApp installs.
    EXPECT_EQ(QFontInfo(ledFont(QString::fromUtf8("宋体"), 12)).family(), QStringLiteral("WenQuanYi Zen Hei"));
    EXPECT_EQ(QFontInfo(ledFont(QStringLiteral("SimSun"), 12)).family(), QStringLiteral("WenQuanYi Zen Hei"));
    // The expected pixel sizes are the point size times 4/3 with the fraction dropped: 10 gives
    // 13.33 and so 13.
    EXPECT_EQ(ledFont(QStringLiteral("Tahoma"), 9).pixelSize(), 12);
    EXPECT_EQ(ledFont(QStringLiteral("Tahoma"), 10).pixelSize(), 13);
    EXPECT_EQ(ledFont(QStringLiteral("Tahoma"), 12).pixelSize(), 16);
}

TEST(SensorColours, ControllerColourCode)
{
    const ScreenParams one{1, 1, 8}, redFirst{2, 1, 8}, greenFirst{2, 2, 8}, three{3, 1, 8};
    struct Case {
        std::int64_t value;
        const ScreenParams& screen;
        int expected;
    } cases[] = {
        {1, greenFirst, 2}, {2, greenFirst, 1}, {3, greenFirst, 3}, {0, greenFirst, 0}, {7, greenFirst, 7},
        {1, redFirst, 1},   {2, redFirst, 2},   {1, one, 1},        {2, three, 2},      {8, redFirst, 1},
        {-1, greenFirst, 1},
    };
    // Per the table, only greenFirst changes in-range codes, exchanging 1 and 2 and leaving 0, 3
    // and 7; the out-of-range values 8 and -1 both come out as 1.
    for (const Case& c : cases)
        EXPECT_EQ(controllerColorCode(c.value, c.screen), c.expected) << c.value;
}

TEST(SensorCorrection, BytesAndEditing)
{
    struct Case {
        double value;
        int polarity, tenths;
    } cases[] = {{-1.5, 1, 15}, {1.5, 0, 15}, {0, 1, 0}, {0.05, 0, 1}, {5, 0, 50}, {-5, 1, 50}, {9.9, 0, 50}, {-30, 1, 50}};
    // A negative value sets polarity 1, and so does 0; tenths are the magnitude times ten, so 0.05
    // gives 1, clamped at 50, so 9.9 and -30 both give 50.
    for (const Case& c : cases) {
        const Correction b = correctionBytes(c.value);
        EXPECT_EQ(b.polarity, c.polarity) << c.value;
        EXPECT_EQ(b.tenths, c.tenths) << c.value;
    }

    struct Text {
        const char* typed;
        const char* shown;
    } texts[] = {{"7", "5.0"}, {"", "0.0"}, {"-6", "-5.0"}, {"4.9", "4.9"}, {"-", "-"}, {"5", "5"}};
    // Out-of-range text is clamped to ±5 with one decimal, and empty text becomes "0.0". Text
    // already in range, including a lone "-", is left as typed, so "5" stays "5".
    for (const Text& t : texts)
        EXPECT_EQ(normaliseCorrectionText(QString::fromUtf8(t.typed)), QString::fromUtf8(t.shown)) << t.typed;

    for (QChar key : QStringLiteral("0123456789+-.\b"))
        EXPECT_TRUE(acceptCorrectionKey(key)) << int(key.unicode());
    for (QChar key : QStringLiteral("a ,e"))
        EXPECT_FALSE(acceptCorrectionKey(key)) << int(key.unicode());

    // Steps move by 0.1 and stop at the ±5 limits.
    EXPECT_DOUBLE_EQ(stepCorrection(4.9, 1), 5.0);
    EXPECT_DOUBLE_EQ(stepCorrection(5.0, 1), 5.0);
    EXPECT_DOUBLE_EQ(stepCorrection(-5.0, -1), -5.0);
    EXPECT_DOUBLE_EQ(stepCorrection(0.2, -1), 0.1);
}

TEST_F(Sensors, GlyphTableLayout)
{
    const QFont font = ledFont(QStringLiteral("Tahoma"), 12);
    // The empty caption checks the zero-width case.
    const Bytes table = glyphTable(font, {QStringLiteral("1"), QStringLiteral("MMM"), QString()});
    const std::vector<Glyph> glyphs = readGlyphTable(table);
    ASSERT_EQ(glyphs.size(), 3u);
    for (const Glyph& g : glyphs) {
        // A width of 9 needs 2 bytes a row.
        EXPECT_EQ(g.paddedBytes, (g.width + 7) / 8) << "padded to whole bytes";
        EXPECT_EQ(g.height, QFontMetrics(font).height());
    }
    EXPECT_EQ(glyphs[2].width, 8) << "an empty caption measures 0 and becomes 8 wide";
    EXPECT_EQ(glyphs[2].rows, std::vector<std::string>(glyphs[2].height, std::string(8, '.')));
    // "MMM" is wider than a byte and not a multiple of 8: its padding stays dark.
    const Glyph& m = glyphs[1];
    EXPECT_GT(m.width, 8);
    int lit = 0;
    for (const std::string& line : m.rows) {
        // Searching from column width finds any lit pixel in the padding bits.
        EXPECT_EQ(line.find('#', static_cast<std::size_t>(m.width)), std::string::npos);
        lit += static_cast<int>(std::count(line.begin(), line.end(), '#'));
    }
    // More than 20 lit pixels shows the glyph was drawn, not left blank.
    EXPECT_GT(lit, 20);
}

TEST_F(Sensors, TemperatureRecord)
{
    Json a = sensorArea(3);
    a["Area_RimLeft"] = 0x93;
    a["Area_RimRight"] = 1;
    a["Area_RimTop"] = 2;
    a["Area_RimBottom"] = 3;
    a["Area_SensorType"] = 1;
    a["Area_TemperatureUnit"] = 1;
    a["Area_TemperatureMode"] = 1;
    a["Area_TemperatureCorrectionPol"] = 0; // disagrees with the value: the value wins
    a["Area_TemperatureCondition"] = -1.5;
    a["Area_TemperatureThresh"] = -10;
    a["Area_TemperatureThreshPol"] = 1;
    a["Area_TemperatureColor"] = 1;
    a["Area_TemperatureErrColor"] = 2;
    a["Area_StaticText"] = "T:";
    // Screen {2, 2, 8} is the greenFirst case above, so colour 1 and error colour 2 are written as
    // 2 and 1.
    const Bytes record = temperatureRecord(a, ScreenParams{2, 2, 8}, false);
    Reader r(record);
    // The 27-byte fixed part ends with the 32-bit table length, hence 23 here. -1.5 gives polarity
    // 1 and 15 tenths despite CorrectionPol 0. Threshold -10 with polarity 1 gives flags 0x03 and
    // the byte 0xF6.
    EXPECT_EQ(r.take(27 - 4), (Bytes{0x03, 10, 0, 20, 0, 64, 0, 16, 0, 0x93, 1, 2, 3, 1, 1, 1, 1, 15, 0x03, 0xF6, 2, 1, 1}));
    const Bytes table = r.take(r.u32());
    EXPECT_TRUE(r.atEnd());
    const std::vector<Glyph> glyphs = readGlyphTable(table);
    // Temperature has 15 glyphs against 13 for humidity, and texts[13] is the unit glyph.
    ASSERT_EQ(glyphs.size(), 15u);
    const QFont font = ledFont(QStringLiteral("Tahoma"), 12);
    const QStringList texts = temperatureGlyphs(1, false, QStringLiteral("T:"));
    // Unit 1 without the second flag draws " F" as text; with it, the single characters ℃ and ℉.
    EXPECT_EQ(texts[13], QStringLiteral(" F"));
    EXPECT_EQ(temperatureGlyphs(0, true, {})[13], QString::fromUtf8("℃"));
    EXPECT_EQ(temperatureGlyphs(1, true, {})[13], QString::fromUtf8("℉"));
    // Each glyph is as wide as Qt measures its text, with zero-width text widened to 8.
    for (int i = 0; i < 15; ++i) {
        const int measured = QFontMetrics(font).horizontalAdvance(texts[i]);
        EXPECT_EQ(glyphs[static_cast<std::size_t>(i)].width, measured == 0 ? 8 : measured) << texts[i].toStdString();
    }

    // A picture of the glyphs for a person to look at.
    int width = 0;
    // On the sheet, each glyph takes its padded width plus a 2-pixel gap.
    for (const Glyph& g : glyphs)
        width += g.paddedBytes * 8 + 2;
    QImage sheet(width, glyphs[0].height, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    int x = 0;
    for (const Glyph& g : glyphs) {
        // Lit pixels are red on black; the gaps keep the dark grey fill.
        for (int y = 0; y < g.height; ++y)
            for (int i = 0; i < g.paddedBytes * 8; ++i)
                sheet.setPixel(x + i, y, g.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(i)] == '#'
                                             ? qRgb(255, 0, 0) : qRgb(0, 0, 0));
        x += g.paddedBytes * 8 + 2;
    }
    // Scaled six times so single pixels are easy to see; each run overwrites the file.
    sheet.scaled(sheet.width() * 6, sheet.height() * 6).save(
        QString::fromStdString((outputFolder() / "temperature_glyphs.png").string()));
}

TEST_F(Sensors, ThresholdBytes)
{
    struct Case {
        int thresh, pol;
        std::uint8_t flags, value;
    } temperature[] = {{-10, 0, 0x01, 0xF6}, {-10, 1, 0x03, 0xF6}, {30, 0, 0x00, 30}, {30, 2, 0x02, 30}, {300, 0, 0, 44}};
    // Flag bit 0 marks a negative threshold and bit 1 a nonzero polarity, so polarity 2 also gives
    // 0x02. The value byte is the low byte: -10 gives 0xF6 and 300 gives 300 - 256 = 44.
    for (const Case& c : temperature) {
        Json a = sensorArea(3);
        a["Area_TemperatureThresh"] = c.thresh;
        a["Area_TemperatureThreshPol"] = c.pol;
        const Bytes record = temperatureRecord(a, ScreenParams{}, false);
        EXPECT_EQ(record[18], c.flags) << c.thresh << "," << c.pol;
        EXPECT_EQ(record[19], c.value) << c.thresh << "," << c.pol;
    }
    struct HCase {
        int thresh, pol;
        std::uint8_t value;
    } humidity[] = {{60, 1, 0xBC}, {60, 0, 0x3C}, {0, 1, 0x80}};
    // Humidity keeps polarity in the top bit of one byte: 60 with polarity 1 is 0x80 | 0x3C =
    // 0xBC.
    for (const HCase& c : humidity) {
        Json a = sensorArea(4);
        a["Area_HumidityThresh"] = c.thresh;
        a["Area_HumidityThreshPol"] = c.pol;
        EXPECT_EQ(humidityRecord(a, ScreenParams{})[17], c.value) << c.thresh << "," << c.pol;
    }
}

TEST_F(Sensors, HumidityRecordAndDumpFilesInAProgram)
{
    Json h = sensorArea(4);
    h["Area_HumidityMode"] = 1;
    h["Area_HumidityCondition"] = 2.5;
    h["Area_HumidityColor"] = 3;
    h["Area_HumidityErrColor"] = 1;
    Json t = sensorArea(3);
    Json p = programRecord();
    // The third area, type 5, yields no record in the compiled program.
    p["Pro_lstArea"] = Json::array({t, h, sensorArea(5)});
    const auto dir = freshFolder("sensors");
    CompileOptions options;
    options.dumpFolder = dir;
    // screenRecord(2, 2) is a two-colour screen with pixel order 2, so colours 3 and 1 appear
    // below as 3 and 2.
    const CompileResult r = compileProgramRecord(screenRecord(2, 2), p, 0, 7, options);
    ASSERT_TRUE(r.ok()) << r.error;
    // No page kinds are given, since sensor records are only kept raw.
    const Program read = readProgram(r.bytes, 2, {});
    EXPECT_TRUE(read.crcMatches);
    ASSERT_EQ(read.areas.size(), 2u) << "the noise area has no record";
    const Bytes& record = read.areas[1].raw;
    // Mode 1 is at byte 14, then polarity 0, 25 tenths for 2.5, threshold byte 0 at 17, and
    // colours 3 and 2. The table length starts at byte 21.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 21),
              (Bytes{0x04, 10, 0, 20, 0, 64, 0, 16, 0, 0, 0, 0, 0, 0, 1, 0, 25, 0x00, 3, 2, 0}));
    Reader rr(record, 21);
    const std::vector<Glyph> glyphs = readGlyphTable(rr.take(rr.u32()));
    EXPECT_EQ(glyphs.size(), 13u);

    // Each dump file must hold exactly the bytes of the matching record in the compiled program.
    for (auto [name, area] : {std::pair{kTemperatureDumpName, 0}, {kHumidityDumpName, 1}}) {
        std::ifstream dump(dir / name, std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(dump), {}), read.areas[static_cast<std::size_t>(area)].raw) << name;
    }
}

TEST_F(Sensors, HugeCaptionSizeStaysWithinAByte)
{
    Json a = sensorArea(4);
    // A size of 100000 would give glyphs far beyond the one-byte width and height fields.
    a["Area_StaticSize"] = 100000;
    a["Area_StaticText"] = "A long caption that is far wider than 255 pixels";
    const Bytes record = humidityRecord(a, ScreenParams{});
    Reader r(record, 21);
    const std::vector<Glyph> glyphs = readGlyphTable(r.take(r.u32()));
    ASSERT_EQ(glyphs.size(), 13u);
    EXPECT_EQ(glyphs[12].width, 255) << "cut at the widest a glyph can say";
    EXPECT_LE(glyphs[12].height, 255);
}
