// Where the controller draws an area, and areas put on its 8-column grid.
#include "document/areagrid.h"
#include "document/templates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace lv::doc;

namespace lv::doc {
// Lets GoogleTest print an AreaRect in failure messages as (x, y wxh). It has to sit in the type's
// namespace so that argument-dependent lookup finds it.
void PrintTo(const AreaRect& r, std::ostream* out)
{
    *out << "(" << r.x << ", " << r.y << " " << r.width << "x" << r.height << ")";
}
} // namespace lv::doc

TEST(AreaGrid, TheControllerDrawsPictureAndDynamicAreasInStepsOfEight)
{
    struct Case {
        int type;
        AreaRect stored;
        AreaRect drawn;
    };
    // For picture and dynamic areas the drawn x is (x + 1) div 8 times 8, and the width is rounded
    // down to a multiple of 8. So x 15 gives 16, x 6 gives 0, and width 29 gives 24.
    const Case cases[] = {
        // The operator's complaint: columns 2 to 63 are drawn at 0 to 55.
        {PictureTextArea, {2, 2, 62, 28}, {0, 2, 56, 28}},
        {PictureTextArea, {6, 0, 29, 16}, {0, 0, 24, 16}},
        {PictureTextArea, {7, 0, 64, 16}, {8, 0, 64, 16}}, // (7 + 1) div 8 = 1
        {PictureTextArea, {15, 0, 64, 16}, {16, 0, 64, 16}},
        {PictureTextArea, {16, 3, 64, 16}, {16, 3, 64, 16}},
        {PictureTextArea, {0, 0, 7, 16}, {0, 0, 0, 16}}, // narrower than a step: nothing
        {DynamicArea, {3, 0, 20, 16}, {0, 0, 16, 16}},
        // Sensor areas keep their pixels.
        {TemperatureArea, {3, 1, 20, 16}, {3, 1, 20, 16}},
        {HumidityArea, {7, 1, 21, 16}, {7, 1, 21, 16}},
        {NoiseArea, {2, 2, 30, 16}, {2, 2, 30, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controllerPlace(c.type, c.stored), c.drawn) << c.type << " at " << c.stored.x;
        // onColumnGrid is true exactly when the controller would draw the area where it is stored.
        EXPECT_EQ(onColumnGrid(c.type, c.stored), c.stored == c.drawn) << c.type << " at " << c.stored.x;
    }
}

TEST(AreaGrid, GridColumnsLieInsideTheBorder)
{
    // gridColumns rounds the first column up and the end column down to multiples of 8, so 2 and
    // 126 give 8 and 120.
    const GridColumns border2 = gridColumns(2, 126);
    EXPECT_EQ(border2.first, 8);
    EXPECT_EQ(border2.end, 120);
    const GridColumns none = gridColumns(0, 128);
    EXPECT_EQ(none.first, 0);
    EXPECT_EQ(none.end, 128);
    EXPECT_FALSE(none.empty());
    // A 7-wide border on a 20-wide screen leaves columns 7 to 12: no step.
    EXPECT_TRUE(gridColumns(7, 13).empty());
    EXPECT_EQ(gridColumns(8, 16).width(), 8);
}

TEST(AreaGrid, RoundingInwardNarrowsToTheGridInside)
{
    // roundInward moves the left edge up and the right edge down onto the columns. In the second
    // case x 3 goes to 8 and the right edge 67 goes to 64, leaving width 56. A result narrower
    // than a step keeps one step, moved left if it would pass the end: 118 becomes 112 when the
    // grid ends at 120.
    const GridColumns border2 = gridColumns(2, 126);
    const GridColumns none = gridColumns(0, 128);
    struct Case {
        const char* what;
        AreaRect asked;
        GridColumns columns;
        AreaRect expected;
    };
    const Case cases[] = {
        {"aligned stays", {8, 2, 64, 28}, border2, {8, 2, 64, 28}},
        {"both edges in", {3, 0, 64, 16}, none, {8, 0, 56, 16}},
        {"out of the border", {2, 2, 124, 28}, border2, {8, 2, 112, 28}},
        {"right edge into the border", {64, 2, 62, 28}, border2, {64, 2, 56, 28}},
        {"narrower than a step keeps one", {10, 0, 5, 16}, none, {16, 0, 8, 16}},
        {"one step at the end moves left", {118, 2, 6, 16}, border2, {112, 2, 8, 16}},
        {"no grid at all: as asked", {7, 7, 6, 2}, gridColumns(7, 13), {7, 7, 6, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundInward(c.asked, c.columns), c.expected) << c.what;
}

TEST(AreaGrid, PlacingOnTheGridKeepsOffTheBorderAndNeighbours)
{
    const GridColumns border2 = gridColumns(2, 126);
    const GridColumns none = gridColumns(0, 128);
    // A sensor area keeps its pixels: columns 0 to 20 on rows 0 to 15.
    const std::vector<AreaRect> sensor = {{0, 0, 21, 16}};
    // One at columns 100 to 127.
    const std::vector<AreaRect> right = {{100, 0, 28, 16}};
    struct Case {
        const char* what;
        AreaRect asked;
        GridColumns columns;
        std::vector<AreaRect> neighbours;
        GridPreference preference;
        AreaRect expected;
    };
    const auto N = GridPreference::Nearest;
    const auto C = GridPreference::Controller;
    // With Nearest, x goes to the closer multiple of 8 and the width rounds down to a multiple of
    // 8, at least 8. The area is then shifted or narrowed to fit the columns: x 62 rounds to 64,
    // but 64 + 64 passes 120, so it moves to 56. A neighbour sharing rows sends it to the other
    // column: 19 would round to 16, inside a neighbour covering columns 0 to 16, so it goes to 24.
    const Case cases[] = {
        {"nearest, left", {3, 0, 64, 16}, none, {}, N, {0, 0, 64, 16}},
        {"nearest, right", {5, 0, 64, 16}, none, {}, N, {8, 0, 64, 16}},
        {"a tie goes left", {4, 0, 64, 16}, none, {}, N, {0, 0, 64, 16}},
        {"width rounds down", {16, 0, 63, 16}, none, {}, N, {16, 0, 56, 16}},
        {"width at least a step", {16, 0, 3, 16}, none, {}, N, {16, 0, 8, 16}},
        {"the border's corner", {2, 2, 64, 28}, border2, {}, N, {8, 2, 64, 28}},
        {"past the border on the right", {62, 2, 64, 28}, border2, {}, N, {56, 2, 64, 28}},
        {"wider than the grid", {2, 2, 124, 28}, border2, {}, N, {8, 2, 112, 28}},
        // Snapped against a neighbour's edge: the grid column clear of it.
        {"beside a sensor area, nearer it", {21, 0, 32, 16}, none, sensor, N, {24, 0, 32, 16}},
        {"beside a sensor area, nearer inside it", {19, 4, 32, 8}, none, {{0, 0, 17, 16}}, N, {24, 4, 32, 8}},
        {"left of a neighbour", {68, 0, 32, 16}, none, right, N, {64, 0, 32, 16}},
        {"rows apart: no neighbour", {19, 20, 32, 8}, none, {{0, 0, 17, 16}}, N, {16, 20, 32, 8}},
        // Already over a neighbour: the rounding may stay over it.
        {"already over it", {12, 0, 32, 16}, none, sensor, N, {8, 0, 32, 16}},
        // Between two neighbours, each grid column reaching one: narrowed.
        {"no room: inward", {17, 0, 24, 16}, none, {{0, 0, 17, 16}, {41, 0, 19, 16}}, N, {24, 0, 16, 16}},
        // Align: where the controller draws it, else the other column.
        {"controller left", {4, 0, 64, 16}, none, {}, C, {0, 0, 64, 16}},
        {"controller right at 7", {7, 0, 64, 16}, none, {}, C, {8, 0, 64, 16}},
        {"controller under the border", {2, 2, 62, 28}, border2, {}, C, {8, 2, 56, 28}},
        {"controller into a neighbour", {21, 0, 32, 16}, none, {{0, 0, 21, 16}}, C, {24, 0, 32, 16}},
        {"no grid: as asked", {7, 7, 6, 2}, gridColumns(7, 13), {}, N, {7, 7, 6, 2}},
    };
    // With Controller, the first choice is the controller's own (x + 1) div 8 column. The other
    // column is used only when that choice leaves the grid or meets a neighbour: x 2 gives 0,
    // outside a grid that starts at 8, so the area goes to 8.
    for (const Case& c : cases)
        EXPECT_EQ(placeOnGrid(c.asked, c.columns, c.neighbours, c.preference), c.expected) << c.what;
}
