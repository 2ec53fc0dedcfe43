// Where areas land and what they show: the 8-column places of picture/text
// areas, pixel pages within their packed rows, sensor readings drawn from
// their glyph tables, and the border's motion.
#include "playertest.h"

namespace lv::player::test {
namespace {

TEST(AreaPlaces, ATextPageStandsInTheBoxOfItsEightColumnSteps)
{
    // Area_X 22 is stored as (22 + 1) div 8 = 2: the box starts at column 16.
    const Show show = showOf({programFile("P000", 0, 1, {pictureTextArea(2, 8, 3, 16, {textPage(1, 0, 2, "I")})})});
    const Frame f = at(show, 0);
    const Plane full = fullyShownPage(show.programs[0].areas[0], 0);
    ASSERT_GT(litCount(full), 0);
    EXPECT_EQ(full.width, 24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inBox = x >= 16 && x < 40 && y >= 8 && y < 24;
            ASSERT_EQ(f.leds.at(x, y), inBox ? full.at(x - 16, y - 8) : 0) << x << "," << y;
        }
}

TEST(AreaPlaces, APixelPageKeepsItsOffsetWithinItsPackedRows)
{
    // A picture 20 wide packed at Area_X 13: rows from column 8, the picture
    // from offset 5, 32 columns a row. The box says (13 + 1) div 8 = 1 and
    // 20 div 8 = 2 (16 columns); the rows carry all 20 columns.
    const Picture edges = [](int x, int) -> std::uint8_t { return x == 0 || x == 19; };
    const Show show = showOf({programFile("P000", 0, 1, {pictureTextArea(1, 0, 2, 8, {pixelPage(1, 0, 2, 1, 13, 20, 8, 1, edges)})})});
    EXPECT_EQ(litColumns(at(show, 0).leds, 3), (std::set<int>{13, 32}));
    EXPECT_EQ(show.programs[0].areas[0].pages[0].window.width, 32);
}

TEST(AreaPlaces, TwoColourPixelsAndTheScreenPixelOrder)
{
    const Picture red = [](int x, int) -> std::uint8_t { return x < 4 ? 1 : x < 8 ? 2 : 3; };
    const Bytes file = programFile("P000", 0, 1, {pictureTextArea(0, 0, 2, 4, {pixelPage(1, 0, 2, 1, 0, 16, 4, 2, red)})}, {}, 2);
    ScreenSetup rg = screen(64, 32, 2);
    const Show show = showOf({file}, rg);
    const Frame f = at(show, 0);
    EXPECT_EQ(f.leds.at(0, 0), 1);
    EXPECT_EQ(f.leds.at(5, 0), 2);
    EXPECT_EQ(f.leds.at(9, 0), 3);
    EXPECT_EQ(ledRgb(1, rg), 0xFF0000u);
    rg.pixelOrder = 2;
    EXPECT_EQ(ledRgb(1, rg), 0x00FF00u) << "green in the first plane";
    EXPECT_EQ(ledRgb(3, rg), 0xFFFF00u);
    EXPECT_EQ(ledRgb(4, screen(64, 32, 2)), 0u) << "no blue plane on two colours";
}

// The glyphs drawn for a reading, left to right from column x, top at y.
Plane expectedReading(const std::vector<int>& glyphs, const std::vector<std::uint8_t>& colours, int x, int y)
{
    const std::vector<GlyphRows> table = temperatureGlyphs();
    Plane p(64, 32);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const GlyphRows& g = table[static_cast<std::size_t>(glyphs[k])];
        for (std::size_t r = 0; r < g.size(); ++r)
            for (std::size_t c = 0; c < g[r].size(); ++c)
                if (g[r][c] == '#')
                    p.set(x + static_cast<int>(c), y + static_cast<int>(r), colours[k]);
        x += static_cast<int>(g[0].size());
    }
    return p;
}

TEST(SensorAreas, ATemperatureAtAPixelColumnShowsTheReadingInItsGlyphs)
{
    // X 13 is kept in pixels: sensor records are not in 8-column steps.
    SensorBytes s;
    s.x = 13;
    s.y = 2;
    s.width = 40;
    s.height = 9; // glyphs 5 high: centred from row 2 + 2
    struct Case {
        const char* what;
        double reading;
        int mode, polarity, tenths, flags, threshold;
        bool caption;
        std::vector<int> glyphs;
        std::vector<std::uint8_t> colours;
    };
    const Case cases[] = {
        {"25 as a whole number", 25.0, 0, 1, 0, 0, 0, false, {2, 5, 13}, {1, 1, 1}},
        {"corrected by -1.5: 23.5 rounds to 24", 25.0, 0, 1, 15, 0, 0, false, {2, 4, 13}, {1, 1, 1}},
        {"one decimal, corrected by +0.3", 25.0, 1, 0, 3, 0, 0, false, {2, 5, 10, 3, 13}, {1, 1, 1, 1, 1}},
        {"below zero, so under a threshold of 0", -3.0, 0, 1, 0, 0, 0, false, {12, 3, 13}, {2, 2, 2}},
        {"above a threshold of 20: the threshold colour", 25.0, 0, 1, 0, 2, 20, false, {2, 5, 13}, {2, 2, 2}},
        {"below a threshold of -10 (0xF6): normal", 25.0, 0, 1, 0, 1, 0xF6, false, {2, 5, 13}, {1, 1, 1}},
        {"below a threshold of 30 with the caption", 25.0, 0, 1, 0, 0, 30, true, {14, 2, 5, 13}, {1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        s.mode = c.mode;
        s.correctionPolarity = c.polarity;
        s.correctionTenths = c.tenths;
        s.flags = c.flags;
        s.threshold = c.threshold;
        s.caption = c.caption;
        const Show show = showOf({programFile("P000", 0, 1, {temperatureArea(s, temperatureGlyphs())}, {}, 2)},
                                 screen(64, 32, 2));
        ASSERT_TRUE(show.problems.empty()) << show.problems.front().describe();
        Readings readings;
        readings.temperature = c.reading;
        EXPECT_EQ(at(show, 777, readings).leds.leds, expectedReading(c.glyphs, c.colours, 13, 4).leds) << c.what;
    }
}

TEST(SensorAreas, RimsFrameTheReadingInside)
{
    SensorBytes s;
    s.x = 3;
    s.y = 0;
    s.width = 30;
    s.height = 9;
    s.rims[0] = 0x80 | (2 << 3) | 2; // left: 2 wide, green
    s.rims[2] = 0x80 | (1 << 3) | 1; // top: 1 high, red
    const Show show = showOf({programFile("P000", 0, 1, {temperatureArea(s, temperatureGlyphs())}, {}, 2)}, screen(64, 32, 2));
    const Frame f = at(show, 0);
    EXPECT_EQ(f.leds.at(3, 5), 2);
    EXPECT_EQ(f.leds.at(4, 8), 2);
    EXPECT_EQ(f.leds.at(20, 0), 1);
    EXPECT_EQ(f.leds.at(33, 0), 0) << "outside the area";
    // The reading starts after the left rim, centred in rows 1 to 8.
    const Plane reading = expectedReading({2, 5, 13}, {1, 1, 1}, 5, 2);
    for (int y = 1; y < 9; ++y)
        for (int x = 5; x < 33; ++x)
            ASSERT_EQ(f.leds.at(x, y), reading.at(x, y)) << x << "," << y;
}

// A border one LED wide whose pattern lights only its first column.
Show borderShow(int style, int speed)
{
    const Picture mark = [](int x, int) -> std::uint8_t { return x == 0; };
    return showOf({programFile("P000", 0, 1, {}, BorderBytes{style, speed, 1, mark})});
}

// Lit columns of a border row, without the corners the side edges draw over.
std::set<int> alongEdge(const Plane& p, int y)
{
    std::set<int> s = litColumns(p, y);
    s.erase(0);
    s.erase(p.width - 1);
    return s;
}

TEST(Borders, RotationMovesThePatternOneLedPerStepAroundTheScreen)
{
    const Show clockwise = borderShow(1, 3);
    const Show counter = borderShow(2, 3);
    for (int s : {1, 5, 30, 33}) {
        const std::int64_t t = s * stepMs(3);
        const std::set<int> top{s % 32, s % 32 + 32};
        EXPECT_EQ(alongEdge(at(clockwise, t).leds, 0), top) << "clockwise runs right along the top, step " << s;
        EXPECT_EQ(litRows(at(clockwise, t).leds, 63), std::set<int>{s % 32}) << "and down the right edge, step " << s;
        std::set<int> back{32 - s % 32, 64 - s % 32};
        back.erase(63);
        EXPECT_EQ(alongEdge(at(counter, t).leds, 0), back) << "counter-clockwise runs left, step " << s;
    }
    // Unrotated, the bottom edge runs the pattern backwards: column 31 - i.
    EXPECT_EQ(alongEdge(at(borderShow(7, 0), 5000).leds, 31), (std::set<int>{31}));
}

TEST(Borders, FlickerAndColoursAlternate)
{
    const Show flicker = borderShow(0, 0);
    EXPECT_GT(litCount(at(flicker, 0).leds), 0);
    EXPECT_EQ(litCount(at(flicker, model::kFlickerSteps * stepMs(0)).leds), 0);
    EXPECT_GT(litCount(at(flicker, 2 * model::kFlickerSteps * stepMs(0)).leds), 0);

    const Picture mark = [](int x, int) -> std::uint8_t { return x == 0; };
    const Show colours = showOf({programFile("P000", 0, 1, {}, BorderBytes{5, 0, 1, mark}, 2)}, screen(64, 32, 2));
    EXPECT_EQ(at(colours, 0).leds.at(32, 0), 1);
    EXPECT_EQ(at(colours, model::kColourSteps * stepMs(0)).leds.at(32, 0), 2);
    EXPECT_EQ(at(colours, 2 * model::kColourSteps * stepMs(0)).leds.at(32, 0), 3);
}

TEST(Frames, TheDescriptionSaysWhatPlays)
{
    const Show show = showOf({programFile(
        "P000", 0, 1,
        {pictureTextArea(0, 0, 4, 16, {textPage(3, 0, 2, "Hi"), textPage(1, 0, 2, "Ho")}), temperatureArea({}, temperatureGlyphs())})});
    const std::string line = at(show, 100).describe();
    EXPECT_NE(line.find("P000"), std::string::npos) << line;
    EXPECT_NE(line.find("area 1: page 1/2, Move Left, entering"), std::string::npos) << line;
    EXPECT_NE(line.find("area 2: temperature"), std::string::npos) << line;
    EXPECT_EQ(frameAt(loadShow(screen(), {}), std::chrono::milliseconds(5)).describe(), "no program");
}

} // namespace
} // namespace lv::player::test
