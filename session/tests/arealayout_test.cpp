// Where areas may lie and how they move, against the editor's examples.
#include "session/arealayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace lv::session;

namespace lv::doc {
void PrintTo(const AreaRect& r, std::ostream* out)
{
    *out << "(" << r.x << ", " << r.y << " " << r.width << "x" << r.height << ")";
}
} // namespace lv::doc

namespace {

const InnerBounds k128x32{128, 32, 0};
const InnerBounds k128x32Border2{128, 32, 2};

} // namespace

TEST(AreaLayout, TypedValuesAreCorrectedInPlace)
{
    struct Case {
        const char* what;
        InnerBounds bounds;
        AreaRect area;
        AreaField field;
        std::optional<int> typed;
        AreaRect expected;
    };
    const Case cases[] = {
        {"X = 500 for a 64-wide area", k128x32, {0, 0, 64, 16}, AreaField::X, 500, {64, 0, 64, 16}},
        {"X below the border", k128x32Border2, {10, 2, 64, 16}, AreaField::X, 0, {2, 2, 64, 16}},
        {"X emptied", k128x32Border2, {10, 2, 64, 16}, AreaField::X, std::nullopt, {2, 2, 64, 16}},
        {"X that fits", k128x32, {0, 0, 64, 16}, AreaField::X, 30, {30, 0, 64, 16}},
        {"Y = 40", k128x32, {0, 0, 64, 16}, AreaField::Y, 40, {0, 16, 64, 16}},
        {"Y inside a border", k128x32Border2, {2, 2, 64, 16}, AreaField::Y, 20, {2, 14, 64, 16}},
        {"width past the right edge", k128x32, {100, 0, 20, 16}, AreaField::Width, 64, {100, 0, 28, 16}},
        {"width past the border", k128x32Border2, {100, 2, 20, 16}, AreaField::Width, 64, {100, 2, 26, 16}},
        {"width emptied", k128x32, {0, 0, 64, 16}, AreaField::Width, std::nullopt, {0, 0, 1, 16}},
        {"width 0", k128x32, {0, 0, 64, 16}, AreaField::Width, 0, {0, 0, 1, 16}},
        {"height past the bottom", k128x32, {0, 20, 64, 8}, AreaField::Height, 32, {0, 20, 64, 12}},
        {"height negative", k128x32, {0, 20, 64, 8}, AreaField::Height, -4, {0, 20, 64, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeAreaValue(c.bounds, c.area, c.field, c.typed), c.expected) << c.what;

    const AreaLimits limits = areaLimits(k128x32Border2, {10, 4, 64, 16});
    EXPECT_EQ(std::vector<int>({limits.minX, limits.maxX, limits.minY, limits.maxY, limits.minWidth, limits.maxWidth,
                                limits.minHeight, limits.maxHeight}),
              std::vector<int>({2, 62, 2, 14, 1, 116, 1, 26}));
}

// A border that appears or grows moves and shrinks the areas it would cover;
// the documents take the new places, as the surface shows them.
TEST(AreaLayout, ABorderChangeKeepsEveryAreaInside)
{
    const std::vector<AreaRect> areas = {{0, 0, 128, 32}, {0, 0, 64, 16}, {100, 10, 28, 22}, {40, 8, 20, 8}};
    EXPECT_EQ(keepAllInside(k128x32Border2, areas),
              (std::vector<AreaRect>{{2, 2, 124, 28}, {2, 2, 64, 16}, {98, 8, 28, 22}, {40, 8, 20, 8}}));
    // A 7-pixel border on a 16-high screen leaves two rows.
    EXPECT_EQ(keepInside({64, 16, 7}, {0, 0, 64, 16}), (AreaRect{7, 7, 50, 2}));
    // No room at all: still a 1 x 1 area at the border, never a negative size.
    EXPECT_EQ(keepInside({8, 8, 5}, {0, 0, 8, 8}), (AreaRect{5, 5, 1, 1}));
    // Fitting areas stay where they are.
    EXPECT_EQ(keepAllInside(k128x32, areas), areas);
}

TEST(AreaLayout, DraggingAndResizingStopAtTheInnerEdges)
{
    const AreaRect a{10, 4, 20, 10};
    EXPECT_EQ(moveArea(k128x32Border2, a, 5, 3), (AreaRect{15, 7, 20, 10}));
    EXPECT_EQ(moveArea(k128x32Border2, a, 500, 500), (AreaRect{106, 20, 20, 10}));
    EXPECT_EQ(moveArea(k128x32Border2, a, -500, -500), (AreaRect{2, 2, 20, 10}));

    struct Case {
        int edges, dx, dy;
        AreaRect expected;
    };
    const Case cases[] = {
        {EdgeRight, 6, 0, {10, 4, 26, 10}},
        {EdgeRight, 500, 0, {10, 4, 116, 10}},
        {EdgeRight, -500, 0, {10, 4, 1, 10}},
        {EdgeLeft, -4, 0, {6, 4, 24, 10}},
        {EdgeLeft, -500, 0, {2, 4, 28, 10}},
        {EdgeLeft, 500, 0, {29, 4, 1, 10}},
        {EdgeTop | EdgeLeft, -3, -1, {7, 3, 23, 11}},
        {EdgeBottom | EdgeRight, 2, 500, {10, 4, 22, 26}},
        {EdgeBottom, 0, -500, {10, 4, 20, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeArea(k128x32Border2, a, c.edges, c.dx, c.dy), c.expected) << c.edges << " " << c.dx << " " << c.dy;
}

TEST(AreaLayout, SnapsStopAtTheNearestNeighbourOrTheEdge)
{
    // A 20-wide area at x 0 and a second at x 40 on the same rows: "Left"
    // moves the second to 20; again, it stays there, touching the first
    // instead of jumping over it into an overlap.
    std::vector<AreaRect> areas = {{0, 0, 20, 16}, {40, 0, 20, 16}};
    areas[1] = snapArea(k128x32, areas, 1, SnapDirection::Left);
    EXPECT_EQ(areas[1], (AreaRect{20, 0, 20, 16}));
    EXPECT_EQ(snapArea(k128x32, areas, 1, SnapDirection::Left), (AreaRect{20, 0, 20, 16}));

    struct Case {
        const char* what;
        InnerBounds bounds;
        std::vector<AreaRect> areas; // the selected one first
        SnapDirection direction;
        AreaRect expected;
    };
    const Case cases[] = {
        {"left, nothing in the way", k128x32Border2, {{40, 8, 20, 8}}, SnapDirection::Left, {2, 8, 20, 8}},
        {"right, nothing in the way", k128x32Border2, {{40, 8, 20, 8}}, SnapDirection::Right, {106, 8, 20, 8}},
        {"top, nothing in the way", k128x32Border2, {{40, 8, 20, 8}}, SnapDirection::Top, {40, 2, 20, 8}},
        {"bottom, nothing in the way", k128x32Border2, {{40, 8, 20, 8}}, SnapDirection::Bottom, {40, 22, 20, 8}},
        {"right, the nearest of two", k128x32, {{0, 0, 10, 16}, {90, 0, 10, 16}, {50, 8, 10, 16}},
         SnapDirection::Right, {40, 0, 10, 16}},
        {"left, a neighbour on other rows is not in the way", k128x32, {{60, 0, 10, 8}, {20, 8, 10, 8}},
         SnapDirection::Left, {0, 0, 10, 8}},
        {"left, the largest right edge", k128x32, {{60, 0, 10, 16}, {0, 0, 30, 4}, {10, 8, 40, 4}},
         SnapDirection::Left, {50, 0, 10, 16}},
        {"top, stops under the area above", k128x32, {{10, 20, 10, 8}, {0, 0, 15, 6}}, SnapDirection::Top,
         {10, 6, 10, 8}},
        {"bottom, stops on the area below", k128x32, {{10, 0, 10, 8}, {15, 20, 40, 6}}, SnapDirection::Bottom,
         {10, 12, 10, 8}},
        {"bottom, already touching", k128x32, {{10, 0, 10, 8}, {15, 8, 40, 6}}, SnapDirection::Bottom,
         {10, 0, 10, 8}},
        {"right, an overlapping neighbour is passed", k128x32, {{10, 0, 20, 8}, {20, 0, 20, 8}},
         SnapDirection::Right, {108, 0, 20, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapArea(c.bounds, c.areas, 0, c.direction), c.expected) << c.what;
}

TEST(AreaLayout, SensorAreasTakeTheirSampleSizeInsideTheBorder)
{
    EXPECT_EQ(sensorAreaSize(k128x32Border2, {10, 2, 64, 16}, 40, 15), (AreaRect{10, 2, 40, 15}));
    // Near the right edge: narrowed so that X + width + border is the screen's width.
    EXPECT_EQ(sensorAreaSize(k128x32Border2, {100, 20, 10, 8}, 40, 15), (AreaRect{100, 20, 26, 10}));
    EXPECT_EQ(sensorAreaSize(k128x32, {0, 0, 10, 8}, 0, 0), (AreaRect{0, 0, 1, 1}));
}
