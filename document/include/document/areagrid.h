#pragma once

// Where the controller draws an area, and how areas are put where it draws
// them. The program file keeps the X and width of picture/text and dynamic
// areas in units of 8 columns: X as (X + 1) div 8 and the width as
// width div 8, so that an area stored at X 2 and 62 wide is drawn from
// column 0, 56 wide. Sensor areas keep their pixels. Every place that puts
// an area on the screen (the layout surface, the area pages, the snap
// commands, a border or panel change) rounds through these functions, so
// that what the editor shows is what the screen draws.

#include "document/operations.h"

#include <span>

namespace lv::doc {

inline constexpr int kColumnStep = 8;

// Whether the program file keeps the area's X and width in steps of
// kColumnStep columns: picture/text and dynamic areas.
bool storedInColumnSteps(int areaType);

// Where the controller draws an area stored at `stored`: for picture/text
// and dynamic areas from column ((X + 1) div 8) * 8, (width div 8) * 8 wide;
// rows as stored. Other areas as stored.
AreaRect controllerPlace(int areaType, const AreaRect& stored);

// Stored where it is drawn: controllerPlace leaves it unchanged.
bool onColumnGrid(int areaType, const AreaRect& stored);

// The grid columns between two columns (right is one past the last): from
// the first multiple of 8 at or right of `left` to the last at or left of
// `right`. With a 2-column border on a 128-wide screen: 8 to 120.
struct GridColumns {
    int first = 0;
    int end = 0; // one past the last column
    int width() const { return end - first; }
    // Not even one step wide: no aligned area fits.
    bool empty() const { return width() < kColumnStep; }
};
GridColumns gridColumns(int left, int right);

// A rectangle's columns narrowed to the grid columns inside it: its left
// edge rounds right, its right edge left, and both stay within `columns`.
// It keeps at least one step: when nothing is left, one step from the
// rounded left edge (moved left if that passes the end). Rows are kept.
// When `columns` is empty the rectangle comes back unchanged.
AreaRect roundInward(const AreaRect& asked, const GridColumns& columns);

// Which grid column a move to an unaligned X tries first.
enum class GridPreference {
    Nearest,    // the nearer one (the left one at a tie)
    Controller, // the one the controller draws the area at
};

// An area moved or put at `asked` (any X and width), on the grid: its
// width is whole steps (rounded down, at least one step, at most the
// columns' width), and its X the grid column at or left of asked.x, or the
// one right of it, the preferred one first, each kept within `columns`.
// The first of them that covers no neighbour the asked place does not
// already cover is taken; when neither does, the asked place is rounded
// inward (roundInward), which reaches nothing new unless the asked place is
// narrower than a step. Rows are kept.
// When `columns` is empty the rectangle comes back unchanged.
AreaRect placeOnGrid(const AreaRect& asked, const GridColumns& columns, std::span<const AreaRect> neighbours,
                     GridPreference preference);

} // namespace lv::doc
