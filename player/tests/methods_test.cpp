// The six display methods, hold times, page order, repeats, and programs in
// order by count and by length, at exact times.
#include "playertest.h"

namespace lv::player::test {
namespace {

// One area at column 8, 32 wide and 16 high on a 64 x 32 screen.
constexpr int kX8 = 1, kW8 = 4, kH = 16;
// 8 = kX8 * 8 and 32 = kW8 * 8, so a picture packed at kLeft fills the area's box exactly.
constexpr int kLeft = 8, kWidth = 32;

// One program, one area and one one-colour pixel page, shown once per cycle.
Show onePage(int effect, int speed, int hold, const Picture& picture)
{
    return showOf({programFile("P000", 0, 1,
                               {pictureTextArea(kX8, 0, kW8, kH, {pixelPage(effect, speed, hold, 1, kLeft, kWidth, kH, 1, picture)})})});
}

const Picture kFirstColumn = [](int x, int) -> std::uint8_t { return x == 0; };
const Picture kLastColumn = [](int x, int) -> std::uint8_t { return x == kWidth - 1; };
const Picture kTopRow = [](int, int y) -> std::uint8_t { return y == 0; };
const Picture kBottomRow = [](int, int y) -> std::uint8_t { return y == kH - 1; };

TEST(DisplayMethods, MoveLeftBringsThePageInOneColumnPerStep)
{
    constexpr int kSpeed = 4;
    // Effect 3 moves left; a hold of 2 means 1000 ms.
    const Show show = onePage(3, kSpeed, 2, kFirstColumn);
    EXPECT_TRUE(litColumns(at(show, 0).leds, 5).empty()) << "not in yet";
    for (int n : {1, 5, 17, 31, 32}) {
        const Frame f = at(show, n * stepMs(kSpeed));
        // After n steps page column 0 sits at 8 + 32 - n: step 1 puts it at column 39, step 32 at
        // column 8, where the page is fully in and entering turns false.
        EXPECT_EQ(litColumns(f.leds, 5), std::set<int>{kLeft + kWidth - n}) << "after " << n << " steps";
        EXPECT_EQ(f.areas[0].entering, n < 32);
    }
    // Then it holds 2 half-seconds, then comes in again.
    EXPECT_EQ(litColumns(at(show, 32 * stepMs(kSpeed) + 999).leds, 5), std::set<int>{kLeft});
    // 1000 ms after entry the hold ends and the area starts over, so the page is outside again.
    EXPECT_TRUE(litColumns(at(show, 32 * stepMs(kSpeed) + 1000).leds, 5).empty());
}

TEST(DisplayMethods, EachMethodAtKnownSteps)
{
    struct Case {
        const char* name;
        int effect;
        Picture picture;
        int steps;
        // Each case checks only the set that is not empty.
        std::set<int> columns; // lit in row 5 (row tests: lit rows of column kLeft)
        std::set<int> rows;
    };
    // At step 3, Move Right has the picture's last column at 8 + 2; Move Up has row 0 at 16 - 3 =
    // 13; Move Down has row 15 at 2. Static and Direct show need no steps.
    const Case cases[] = {
        {"Move Right: the last column leads in from the left", 4, kLastColumn, 3, {kLeft + 2}, {}},
        {"Move Up: the top row rises from the bottom", 5, kTopRow, 3, {}, {kH - 3}},
        {"Move Down: the bottom row sinks from the top", 6, kBottomRow, 3, {}, {2}},
        {"Static: all at once", 1, kFirstColumn, 0, {kLeft}, {}},
        {"Direct show: all at once", 2, kFirstColumn, 0, {kLeft}, {}},
    };
    for (const Case& c : cases) {
        const Show show = onePage(c.effect, 0, 2, c.picture);
        const Frame f = at(show, c.steps * stepMs(0));
        if (!c.columns.empty()) {
            EXPECT_EQ(litColumns(f.leds, 5), c.columns) << c.name;
        }
        if (!c.rows.empty()) {
            // Row pictures light whole rows, so any column inside the area will do; 12 is one.
            EXPECT_EQ(litRows(f.leds, kLeft + 4), c.rows) << c.name;
        }
    }
}

TEST(DisplayMethods, AMovingTextIsTheFullyShownPageShifted)
{
    // "Hi" in the bitmap font, moving left at speed 2 into the 32-wide area.
    const Show show = showOf({programFile("P000", 0, 1, {pictureTextArea(kX8, 0, kW8, kH, {textPage(3, 2, 4, "Hi\r\n")})})});
    const Area& area = show.programs[0].areas[0];
    const Plane full = fullyShownPage(area, 0);
    ASSERT_GT(litCount(full), 10);
    for (int n : {4, 20, 32}) {
        const Frame f = at(show, n * stepMs(2));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Area column x shows page column x - (32 - n): at step 4, column 28 shows page
                // column 0 and columns left of it are dark.
                const int from = x - (kWidth - n);
                ASSERT_EQ(f.leds.at(kLeft + x, y), from >= 0 ? full.at(from, y) : 0)
                    << "step " << n << " at " << x << "," << y;
            }
    }
}

TEST(DisplayMethods, DirectShowShowsALongTextPartByPart)
{
    // Three lines in an area one line high: three parts, a hold time each.
    const Show three = showOf({programFile("P000", 0, 1, {pictureTextArea(kX8, 0, kW8, kH, {textPage(2, 0, 4, "A\r\nB\r\nC\r\n")})})});
    // The reference for one line is that line alone, shown Static at time 0.
    const auto linePlane = [](const char* line) {
        const Show one = showOf({programFile("P000", 0, 1, {pictureTextArea(kX8, 0, kW8, kH, {textPage(1, 0, 4, line)})})});
        return at(one, 0).leds;
    };
    EXPECT_EQ(at(three, 0).leds.leds, linePlane("A").leds);
    EXPECT_EQ(at(three, 2000).leds.leds, linePlane("B").leds);
    EXPECT_EQ(at(three, 4500).leds.leds, linePlane("C").leds);
    EXPECT_EQ(at(three, 6000).leds.leds, linePlane("A").leds) << "then the area starts again";
    // Part numbers count from 0, so 2000 ms is part 1 of 3.
    EXPECT_EQ(at(three, 2000).areas[0].screen, 1);
    EXPECT_EQ(at(three, 2000).areas[0].screens, 3);
    // Static shows the first part only, for its hold time.
    const Show still = showOf({programFile("P000", 0, 1, {pictureTextArea(kX8, 0, kW8, kH, {textPage(1, 0, 4, "A\r\nB\r\n")})})});
    // At 2500 ms, where Direct show would be on B, Static still shows A.
    EXPECT_EQ(at(still, 2500).leds.leds, linePlane("A").leds);
}

Bytes colouredPage(int colour, int hold, int repeat)
{
    // A Static, two-plane page with every LED set to colour.
    return pixelPage(1, 0, hold, repeat, kLeft, kWidth, kH, 2,
                     [colour](int, int) -> std::uint8_t { return static_cast<std::uint8_t>(colour); });
}

TEST(PlayOrder, PagesInOrderEachForItsHoldTimeAndRepeats)
{
    // Page 1 holds 1000 ms twice and page 2 holds 1500 ms once, giving a 3500 ms cycle.
    const Bytes area = pictureTextArea(kX8, 0, kW8, kH, {colouredPage(1, 2, 2), colouredPage(2, 3, 1)});
    const Show show = showOf({programFile("P000", 0, 1, {area}, {}, 2)}, screen(64, 32, 2));
    // Page 1 twice for 1 s, then page 2 for 1.5 s, then again.
    const struct {
        std::int64_t ms;
        int colour, page;
    } expected[] = {{0, 1, 0}, {999, 1, 0}, {1000, 1, 0}, {1999, 1, 0}, {2000, 2, 1}, {3499, 2, 1}, {3500, 1, 0}};
    for (const auto& e : expected) {
        const Frame f = at(show, e.ms);
        EXPECT_EQ(f.leds.at(kLeft, 0), e.colour) << e.ms << " ms";
        EXPECT_EQ(f.areas[0].page, e.page) << e.ms << " ms";
    }
    EXPECT_EQ(show.programs[0].areas[0].cycleMs, 3500);
}

TEST(PlayOrder, ProgramsInOrderByPlayCountAndByLength)
{
    const Bytes oneSecond = pictureTextArea(kX8, 0, kW8, kH, {colouredPage(1, 2, 1)});
    // P000 plays its one-second area three times; P001 plays 2 s by length.
    const Show show = showOf({programFile("P000", 0, 3, {oneSecond}), programFile("P001", 2, 1, {oneSecond})});
    ASSERT_EQ(show.programs.size(), 2u);
    EXPECT_EQ(show.programs[0].durationMs, 3000);
    EXPECT_EQ(show.programs[1].durationMs, 2000);
    EXPECT_EQ(show.cycleMs, 5000);
    const struct {
        std::int64_t ms;
        int program;
        std::int64_t remaining;
    } expected[] = {{0, 0, 3000}, {2999, 0, 1}, {3000, 1, 2000}, {4999, 1, 1}, {5000, 0, 3000}, {12345, 0, 655}};
    for (const auto& e : expected) {
        const Frame f = at(show, e.ms);
        EXPECT_EQ(f.program, e.program) << e.ms << " ms";
        EXPECT_EQ(f.programRemainingMs, e.remaining) << e.ms << " ms";
    }
    EXPECT_EQ(at(show, 3500).describe().substr(0, 4), "P001");
}

TEST(PlayOrder, APageHeldNoTimeStillShowsForOneStep)
{
    const Bytes area = pictureTextArea(kX8, 0, kW8, kH, {colouredPage(1, 0, 1), colouredPage(2, 0, 1)});
    const Show show = showOf({programFile("P000", 0, 1, {area}, {}, 2)}, screen(64, 32, 2));
    // A page held for 0 still lasts one step, so two such pages make a two-step cycle, and after
    // one step the second page (colour 2) shows.
    EXPECT_EQ(show.programs[0].areas[0].cycleMs, 2 * stepMs(0));
    EXPECT_EQ(at(show, stepMs(0)).leds.at(kLeft, 0), 2);
}

} // namespace
} // namespace lv::player::test
