// Where areas may lie and how they move, against the editor's examples.
#include "session/arealayout.h"

#include "document/templates.h"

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

// ---- On the controller's grid of 8 columns ----

namespace {

enum class Op { Drag, Nudge, Type, Snap };

struct GridCase {
    const char* what;
    InnerBounds bounds;
    int type;
    std::vector<AreaRect> areas; // the one placed first, the others where they are drawn
    Op op;
    int a = 0, b = 0; // drag and nudge: dx, dy; type: field and value; snap: direction
    AreaRect expected;
};

AreaRect run(const GridCase& c)
{
    const AreaPlacing placing{c.bounds, c.areas, 0, c.type};
    switch (c.op) {
    case Op::Drag: return dragArea(placing, c.areas[0], c.a, c.b);
    case Op::Nudge: return nudgeArea(placing, c.areas[0], c.a, c.b);
    case Op::Type: return typeAreaValue(placing, c.areas[0], static_cast<AreaField>(c.a), c.b);
    case Op::Snap: return snapArea(placing, c.areas[0], static_cast<SnapDirection>(c.a));
    }
    return {};
}

constexpr int X = static_cast<int>(AreaField::X);
constexpr int Width = static_cast<int>(AreaField::Width);
constexpr int Left = static_cast<int>(SnapDirection::Left);
constexpr int Right = static_cast<int>(SnapDirection::Right);
constexpr int Top = static_cast<int>(SnapDirection::Top);

} // namespace

TEST(AreaLayout, PictureAndDynamicAreasLandOnTheGridInsideTheBorder)
{
    const InnerBounds& none = k128x32;
    const InnerBounds& border = k128x32Border2;
    const int pic = lv::doc::PictureTextArea;
    const int dyn = lv::doc::DynamicArea;
    const GridCase cases[] = {
        // Drags move by whole steps, the nearer one.
        {"drag 13 is two steps", none, pic, {{0, 0, 64, 16}}, Op::Drag, 13, 0, {16, 0, 64, 16}},
        {"drag 3 is none", none, pic, {{0, 0, 64, 16}}, Op::Drag, 3, 1, {0, 1, 64, 16}},
        {"drag -12 is two steps back", none, dyn, {{32, 0, 64, 16}}, Op::Drag, -12, 0, {16, 0, 64, 16}},
        {"drag into the left border", border, pic, {{8, 2, 64, 16}}, Op::Drag, -500, 0, {8, 2, 64, 16}},
        {"drag into the right border", border, pic, {{8, 2, 64, 16}}, Op::Drag, 500, 0, {56, 2, 64, 16}},
        {"drag an area drawn under the border", border, pic, {{0, 2, 56, 28}}, Op::Drag, 8, 0, {16, 2, 56, 28}},
        // Nudges are one step sideways, one row up and down.
        {"nudge right", none, pic, {{16, 0, 32, 16}}, Op::Nudge, 1, 0, {24, 0, 32, 16}},
        {"nudge left at the edge", none, pic, {{0, 0, 32, 16}}, Op::Nudge, -1, 0, {0, 0, 32, 16}},
        {"nudge left at the border", border, dyn, {{8, 2, 32, 16}}, Op::Nudge, -1, 0, {8, 2, 32, 16}},
        {"nudge right at the border", border, pic, {{88, 2, 32, 16}}, Op::Nudge, 1, 0, {88, 2, 32, 16}},
        {"nudge down a row", border, pic, {{16, 2, 32, 16}}, Op::Nudge, 0, 1, {16, 3, 32, 16}},
        // Typed values.
        {"X = 3", none, pic, {{16, 0, 64, 16}}, Op::Type, X, 3, {0, 0, 64, 16}},
        {"X = 5", none, pic, {{16, 0, 64, 16}}, Op::Type, X, 5, {8, 0, 64, 16}},
        {"X = 3 with a border", border, pic, {{16, 2, 64, 16}}, Op::Type, X, 3, {8, 2, 64, 16}},
        {"X = 500 with a border", border, pic, {{16, 2, 64, 16}}, Op::Type, X, 500, {56, 2, 64, 16}},
        {"X = 21 before a neighbour at 54", none, pic, {{16, 0, 32, 16}, {54, 0, 20, 16}}, Op::Type, X, 21,
         {16, 0, 32, 16}},
        {"width 63", border, pic, {{8, 2, 32, 16}}, Op::Type, Width, 63, {8, 2, 56, 16}},
        {"width 500", border, pic, {{8, 2, 32, 16}}, Op::Type, Width, 500, {8, 2, 112, 16}},
        {"width 3", border, dyn, {{8, 2, 32, 16}}, Op::Type, Width, 3, {8, 2, 8, 16}},
        {"Y on an area drawn under the border", border, pic, {{0, 2, 56, 28}}, Op::Type,
         static_cast<int>(AreaField::Y), 3, {8, 2, 56, 28}},
        // Snap commands.
        {"left, nothing in the way", none, pic, {{40, 0, 32, 16}}, Op::Snap, Left, 0, {0, 0, 32, 16}},
        {"left to the border", border, pic, {{40, 2, 32, 16}}, Op::Snap, Left, 0, {8, 2, 32, 16}},
        {"right to the border", border, pic, {{40, 2, 32, 16}}, Op::Snap, Right, 0, {88, 2, 32, 16}},
        {"left against a sensor area", none, pic, {{40, 0, 32, 16}, {0, 0, 21, 16}}, Op::Snap, Left, 0,
         {24, 0, 32, 16}},
        {"right against a sensor area", none, pic, {{16, 0, 32, 16}, {101, 0, 20, 16}}, Op::Snap, Right, 0,
         {64, 0, 32, 16}},
        {"left against an aligned area", border, pic, {{64, 2, 32, 16}, {8, 2, 32, 16}}, Op::Snap, Left, 0,
         {40, 2, 32, 16}},
        {"top keeps the columns", border, pic, {{16, 10, 32, 8}}, Op::Snap, Top, 0, {16, 2, 32, 8}},
    };
    for (const GridCase& c : cases) {
        const AreaRect placed = run(c);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(lv::doc::onColumnGrid(c.type, placed)) << c.what;
        EXPECT_GE(placed.x, c.bounds.left()) << c.what;
        EXPECT_LE(placed.x + placed.width, c.bounds.right()) << c.what;
    }

    // Sensor areas keep their pixels.
    const GridCase sensors[] = {
        {"drag", none, lv::doc::NoiseArea, {{3, 0, 20, 16}}, Op::Drag, 4, 0, {7, 0, 20, 16}},
        {"nudge", none, lv::doc::TemperatureArea, {{3, 0, 20, 16}}, Op::Nudge, 1, 0, {4, 0, 20, 16}},
        {"typed X", border, lv::doc::HumidityArea, {{8, 2, 20, 16}}, Op::Type, X, 3, {3, 2, 20, 16}},
        {"snap", none, lv::doc::NoiseArea, {{40, 0, 20, 16}, {0, 0, 21, 16}}, Op::Snap, Left, 0, {21, 0, 20, 16}},
    };
    for (const GridCase& c : sensors)
        EXPECT_EQ(run(c), c.expected) << c.what;
}

TEST(AreaLayout, ResizingOnTheGridRoundsTheDraggedEdgeInward)
{
    const AreaPlacing placing{k128x32Border2, {}, 0, lv::doc::PictureTextArea};
    const AreaRect a{16, 2, 32, 16};
    struct Case {
        int edges, dx;
        AreaRect expected;
    };
    const Case cases[] = {
        {EdgeRight, 7, {16, 2, 32, 16}},    // not yet past the next column
        {EdgeRight, 8, {16, 2, 40, 16}},
        {EdgeRight, 500, {16, 2, 104, 16}}, // the grid ends at 120
        {EdgeRight, -500, {16, 2, 8, 16}},  // one step remains
        {EdgeLeft, -7, {16, 2, 32, 16}},
        {EdgeLeft, -9, {8, 2, 40, 16}},     // 7 rounds in to 8
        {EdgeLeft, -500, {8, 2, 40, 16}},   // never into the border
        {EdgeLeft, 500, {40, 2, 8, 16}},    // the right edge stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragAreaEdges(placing, a, c.edges, c.dx, 0), c.expected) << c.edges << " " << c.dx;
    // A noise area resizes by the pixel.
    const AreaPlacing noise{k128x32Border2, {}, 0, lv::doc::NoiseArea};
    EXPECT_EQ(dragAreaEdges(noise, a, EdgeRight, 3, 0), (AreaRect{16, 2, 35, 16}));
}

TEST(AreaLayout, NewAlignedAndReplacedAreasSitOnTheGrid)
{
    const int pic = lv::doc::PictureTextArea;
    // New areas: at the first grid column inside the border.
    EXPECT_EQ(newAreaPlace(k128x32Border2, pic, {2, 2, 64, 28}), (AreaRect{8, 2, 64, 28}));
    EXPECT_EQ(newAreaPlace(k128x32, lv::doc::DynamicArea, {0, 0, 64, 32}), (AreaRect{0, 0, 64, 32}));
    EXPECT_EQ(newAreaPlace({20, 16, 0}, pic, {0, 0, 20, 16}), (AreaRect{0, 0, 16, 16}));
    EXPECT_EQ(newAreaPlace(k128x32Border2, lv::doc::NoiseArea, {2, 2, 64, 16}), (AreaRect{2, 2, 64, 16}));

    // "Align": where the controller draws it, unless that is in the border or on a neighbour.
    const auto align = [](const InnerBounds& b, int type, AreaRect stored, std::vector<AreaRect> others = {}) {
        others.insert(others.begin(), lv::doc::controllerPlace(type, stored));
        return alignArea({b, others, 0, type}, stored);
    };
    EXPECT_EQ(align(k128x32, pic, {3, 0, 64, 16}), (AreaRect{0, 0, 64, 16}));
    EXPECT_EQ(align(k128x32, pic, {7, 0, 64, 16}), (AreaRect{8, 0, 64, 16}));
    EXPECT_EQ(align(k128x32Border2, pic, {2, 2, 62, 28}), (AreaRect{8, 2, 56, 28}));
    EXPECT_EQ(align(k128x32, pic, {20, 0, 32, 16}, {{0, 0, 17, 16}}), (AreaRect{24, 0, 32, 16}));
    EXPECT_EQ(align(k128x32, lv::doc::TemperatureArea, {3, 1, 20, 16}), (AreaRect{3, 1, 20, 16}));

    // A border that appears narrows areas to the grid inside where they are kept.
    EXPECT_EQ(keepInside(k128x32Border2, pic, {0, 0, 64, 32}), (AreaRect{8, 2, 56, 28}));
    EXPECT_EQ(keepInside(k128x32Border2, pic, {64, 0, 64, 32}), (AreaRect{64, 2, 56, 28}));
    EXPECT_EQ(keepInside(k128x32Border2, lv::doc::NoiseArea, {0, 0, 64, 16}), (AreaRect{2, 2, 64, 16}));

    // The editors step by 8 columns between the grid columns.
    const AreaLimits limits = areaLimits(k128x32Border2, pic, {8, 2, 64, 16});
    EXPECT_EQ(std::vector<int>({limits.minX, limits.maxX, limits.minWidth, limits.maxWidth, limits.columnStep}),
              std::vector<int>({8, 56, 8, 112, 8}));
    EXPECT_EQ(areaLimits(k128x32Border2, lv::doc::NoiseArea, {8, 2, 64, 16}).columnStep, 1);

    // Where a program's areas are drawn.
    lv::doc::Json program = {{"Pro_lstArea",
                              {{{"Area_type", pic}, {"Area_X", 2}, {"Area_Y", 2}, {"Area_Width", 62}, {"Area_Height", 28}},
                               {{"Area_type", 5}, {"Area_X", 70}, {"Area_Y", 2}, {"Area_Width", 21}, {"Area_Height", 9}}}}};
    EXPECT_EQ(drawnAreas(program), (std::vector<AreaRect>{{0, 2, 56, 28}, {70, 2, 21, 9}}));
}

// A new area goes to the first free place of its size, reading rows from
// the top and each row from the left; failing that the largest free
// rectangle, and the corner only when nothing is free.
TEST(AreaLayout, NewAreasLandInTheFirstFreePlace)
{
    const int pic = lv::doc::PictureTextArea, noise = lv::doc::NoiseArea;
    struct Case {
        const char* what;
        InnerBounds bounds;
        int type;
        AreaRect created;
        std::vector<AreaRect> others;
        AreaRect expected;
    };
    const Case cases[] = {
        {"empty screen", k128x32, pic, {0, 0, 64, 16}, {}, {0, 0, 64, 16}},
        {"beside the first", k128x32, pic, {0, 0, 64, 16}, {{0, 0, 64, 16}}, {64, 0, 64, 16}},
        {"below the first row", k128x32, pic, {0, 0, 64, 16}, {{0, 0, 64, 16}, {64, 0, 64, 16}}, {0, 16, 64, 16}},
        {"after an area off the grid: the next grid column", k128x32, pic, {0, 0, 64, 16}, {{0, 0, 20, 16}},
         {24, 0, 64, 16}},
        {"a sensor area by the pixel", k128x32, noise, {0, 0, 30, 16}, {{0, 0, 20, 16}}, {20, 0, 30, 16}},
        {"inside the border", k128x32Border2, pic, {2, 2, 64, 14}, {{8, 2, 64, 14}}, {8, 16, 64, 14}},
        {"no room for the size: the largest free rectangle", k128x32, pic, {0, 0, 64, 32},
         {{0, 0, 64, 32}, {64, 0, 64, 20}}, {64, 20, 64, 12}},
        {"nothing free: the corner", k128x32, pic, {0, 0, 64, 16}, {{0, 0, 128, 32}}, {0, 0, 64, 16}},
        {"a gap narrower than a step is not free for a picture area", k128x32, pic, {0, 0, 64, 32},
         {{0, 0, 124, 32}}, {0, 0, 64, 32}},
        {"the same gap takes a sensor area", k128x32, noise, {0, 0, 64, 32}, {{0, 0, 124, 32}}, {124, 0, 4, 32}},
    };
    for (const Case& c : cases) {
        const AreaRect placed = newAreaPlace(c.bounds, c.type, c.created, c.others);
        EXPECT_EQ(placed, c.expected) << c.what;
    }
}

// A border that appears moves and narrows areas inside it, and cuts back
// an area that would come to cover another; overlaps already there stay.
TEST(AreaLayout, ABorderChangeCreatesNoOverlap)
{
    const int pic = lv::doc::PictureTextArea, noise = lv::doc::NoiseArea;
    const auto overlapping = [](const std::vector<AreaRect>& a) {
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = i + 1; j < a.size(); ++j)
                if (a[i].x < a[j].x + a[j].width && a[j].x < a[i].x + a[i].width && a[i].y < a[j].y + a[j].height
                    && a[j].y < a[i].y + a[i].height)
                    return true;
        return false;
    };
    // A noise area at the right edge moves in by the border onto its
    // neighbour: it is cut back to start where the neighbour ends.
    {
        const std::vector<int> types{pic, noise};
        const std::vector<AreaRect> areas{{0, 0, 104, 32}, {104, 0, 24, 32}};
        const std::vector<AreaRect> out = keepAllInside(k128x32Border2, types, areas);
        EXPECT_EQ(out[0], (AreaRect{8, 2, 96, 28}));
        EXPECT_EQ(out[1], (AreaRect{104, 2, 22, 28}));
        EXPECT_FALSE(overlapping(out));
    }
    // Stacked areas: the lower one moves up by the border and is cut below
    // the upper one, which stays.
    {
        const std::vector<int> types{noise, noise};
        const std::vector<AreaRect> areas{{10, 10, 20, 10}, {10, 20, 20, 12}};
        const std::vector<AreaRect> out = keepAllInside(InnerBounds{128, 32, 4}, types, areas);
        EXPECT_EQ(out[0], (AreaRect{10, 10, 20, 10}));
        EXPECT_EQ(out[1], (AreaRect{10, 20, 20, 8}));
        EXPECT_FALSE(overlapping(out));
    }
    // Two picture areas side by side across a wide border: both narrowed,
    // on the grid, apart.
    {
        const std::vector<int> types{pic, pic, noise};
        const std::vector<AreaRect> areas{{0, 0, 64, 32}, {64, 0, 64, 16}, {64, 16, 64, 16}};
        const std::vector<AreaRect> out = keepAllInside(InnerBounds{128, 32, 6}, types, areas);
        EXPECT_FALSE(overlapping(out));
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(lv::doc::onColumnGrid(pic, out[i])) << i;
        for (const AreaRect& a : out)
            EXPECT_TRUE(a.x >= 6 && a.y >= 6 && a.x + a.width <= 122 && a.y + a.height <= 26);
    }
    // An overlap the program already had is left for the operator.
    {
        const std::vector<int> types{noise, noise};
        const std::vector<AreaRect> areas{{0, 0, 40, 16}, {20, 0, 40, 16}};
        const std::vector<AreaRect> out = keepAllInside(k128x32Border2, types, areas);
        EXPECT_EQ(out[1], (AreaRect{20, 2, 40, 16}));
    }
}
