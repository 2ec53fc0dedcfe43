// What becomes of a screen's programs when its panel becomes smaller.
#include "session/panelchange.h"
#include "session/programrules.h"

#include "document/templates.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace lv;
using namespace lv::session;

// Each case pairs an area with the rectangle snapAreaColumns should return. For picture and
// dynamic areas the left edge moves right to a multiple of 8 and the right edge moves left to the
// last multiple of 8 inside the limit. For example, 3..93 becomes 8..88, width 80. With a border
// of 3 the limit is 97, so 3..97 becomes 8..96, width 88. When the snapped edges would meet, as
// for 10..22, the rectangle comes back unchanged. The temperature area keeps its pixels.
TEST(PanelChange, PictureAndDynamicAreasSnapInwardToWholeColumnsOfEight)
{
    // Going by the bordered case's label, the third InnerBounds value is the border width; snapped
    // is the expected result.
    struct Case {
        const char* what;
        int type;
        InnerBounds bounds;
        AreaRect area;
        AreaRect snapped;
    };
    const Case cases[] = {
        {"already on the steps", doc::PictureTextArea, {100, 32, 0}, {8, 0, 64, 32}, {8, 0, 64, 32}},
        {"both edges move in", doc::PictureTextArea, {100, 32, 0}, {3, 0, 90, 32}, {8, 0, 80, 32}},
        {"the right edge past the last step", doc::DynamicArea, {100, 32, 0}, {0, 0, 100, 16}, {0, 0, 96, 16}},
        {"no whole step inside: left in pixels", doc::PictureTextArea, {100, 32, 0}, {10, 0, 12, 32}, {10, 0, 12, 32}},
        {"past the last step: cut back", doc::PictureTextArea, {100, 32, 0}, {88, 0, 20, 32}, {88, 0, 8, 32}},
        {"a border: inside it", doc::PictureTextArea, {100, 32, 3}, {3, 3, 94, 26}, {8, 3, 88, 26}},
        {"sensor areas stay in pixels", doc::TemperatureArea, {100, 32, 0}, {3, 0, 90, 32}, {3, 0, 90, 32}},
    };
    for (const Case& c : cases) {
        const AreaRect got = snapAreaColumns(c.type, c.bounds, c.area);
        // std::tie compares all four fields in one assertion, and the case's label shows which
        // case failed.
        EXPECT_EQ(std::tie(got.x, got.y, got.width, got.height),
                  std::tie(c.snapped.x, c.snapped.y, c.snapped.width, c.snapped.height))
            << c.what;
    }
}

TEST(PanelChange, FittingMovesOnlyTheAreasOutsideAndNamesThePrograms)
{
    doc::CreationContext c;
    doc::Json screen = doc::newScreenRecord(c, 1);
    screen["Screen_Width"] = 100;
    screen["Screen_Height"] = 32;
    doc::Json program = doc::newProgramRecord(c, 0, 1, 32);
    program["Pro_name"] = "Wide";
    // Builds an area of the given type in program, then places it at the given x and width, at the
    // top and 16 high.
    const auto area = [&](int type, int x, int w) {
        doc::Json a = doc::newAreaRecord(c, type, 0, program, 128, 32);
        a["Area_X"] = x;
        a["Area_Y"] = 0;
        a["Area_Width"] = w;
        a["Area_Height"] = 16;
        return a;
    };
    doc::Json sensor = area(doc::TemperatureArea, 90, 30);
    sensor["Area_Y"] = 16; // below the picture areas
    program["Pro_lstArea"] = doc::Json::array({area(doc::PictureTextArea, 0, 40), area(doc::PictureTextArea, 40, 88),
                                               sensor});
    doc::Json narrow = program;
    narrow["Pro_name"] = "Narrow";
    narrow["Pro_lstArea"] = doc::Json::array({area(doc::PictureTextArea, 3, 20)});
    const doc::Json programs = doc::Json::array({program, narrow});
    // Only Wide reaches past a 100-wide panel, because its second picture area ends at 40 + 88 =
    // 128; both programs fit a 128-wide one.
    EXPECT_EQ(programsOutsidePanel(programs, 100, 32), std::vector<std::string>{"Wide"});
    EXPECT_TRUE(programsOutsidePanel(programs, 128, 32).empty());

    const doc::Json fitted = fitProgramAreas(screen, program);
    const doc::Json& areas = fitted["Pro_lstArea"];
    // The layout shrinks by 100/128 across: side by side stays side by side,
    // picture areas on whole steps of 8, the sensor in pixels.
    const auto rect = [&](int i) {
        const doc::AreaRect r = doc::areaRect(areas[static_cast<size_t>(i)]);
        return std::make_tuple(r.x, r.width);
    };
    // The expected values agree with scaling by 100/128 = 0.78125 and moving edges inward. The
    // first area ends at 31.25, snapped back to 24. 40..128 becomes 31.25..100, snapped to 32..96.
    // The sensor's 90..120 becomes 70.31..93.75, kept in pixels as 71..93.
    EXPECT_EQ(rect(0), std::make_tuple(0, 24));
    EXPECT_EQ(rect(1), std::make_tuple(32, 64));
    EXPECT_EQ(rect(2), std::make_tuple(71, 22));
    EXPECT_FALSE(lv::session::AreasOverlap(fitted));
    EXPECT_TRUE(programsOutsidePanel(doc::Json::array({fitted}), 100, 32).empty());
    // A program that already fits comes back equal to what was passed in.
    EXPECT_EQ(fitProgramAreas(screen, narrow), narrow);

    // An area wholly past the edge comes in with the rest of the layout.
    doc::Json beyond = program;
    // The second area, 104..128, lies wholly beyond the 100-wide panel.
    beyond["Pro_lstArea"] = doc::Json::array({area(doc::PictureTextArea, 0, 40), area(doc::PictureTextArea, 104, 24)});
    const doc::Json moved = fitProgramAreas(screen, beyond);
    EXPECT_TRUE(programsOutsidePanel(doc::Json::array({moved}), 100, 32).empty());
    EXPECT_FALSE(lv::session::AreasOverlap(moved));
}
