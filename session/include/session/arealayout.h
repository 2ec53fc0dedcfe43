#pragma once

#include "document/json.h"
#include "document/operations.h"

#include <optional>
#include <span>
#include <vector>

namespace lv::session {

// Where areas may lie and how they move: the rules of the layout surface and
// of the area pages' X, Y, Width and Height editors. Every place here is in
// screen pixels from the screen's top-left corner, as the documents keep it.
using doc::AreaRect;

// The part of the screen inside the program's border: from (B, B) to
// (W - B, H - B). Areas lie inside it, so that the border never covers them
// and the previews show what the screen shows.
struct InnerBounds {
    int screenWidth = 0;
    int screenHeight = 0;
    int border = 0;

    int left() const { return border; }
    int top() const { return border; }
    // One past the last column and row areas may use.
    int right() const;
    int bottom() const;
    int width() const { return right() - left(); }
    int height() const { return bottom() - top(); }

    // The screen's size and the program's border (0 while the border is off).
    static InnerBounds of(const doc::Json& screenRecord, const doc::Json& program);
};

// The ranges the four editors allow for an area as it stands: X from B to
// W - B - width, Y likewise; Width from 1 to W - B - X, Height likewise.
struct AreaLimits {
    int minX, maxX, minY, maxY, minWidth, maxWidth, minHeight, maxHeight;
};
AreaLimits areaLimits(const InnerBounds& bounds, const AreaRect& area);

// An area put inside the inner rectangle: a size larger than the rectangle
// shrinks to it, then the place moves in until the area fits. An area that
// fits stays where it is. A border change re-places every area this way.
AreaRect keepInside(const InnerBounds& bounds, AreaRect area);
std::vector<AreaRect> keepAllInside(const InnerBounds& bounds, std::span<const AreaRect> areas);

// A value typed into an editor, corrected in place: an empty editor takes
// its minimum; X and Y are kept between their limits with the size as it is;
// Width and Height are kept between 1 and what is left to the right or below.
enum class AreaField { X, Y, Width, Height };
AreaRect typeAreaValue(const InnerBounds& bounds, AreaRect area, AreaField field, std::optional<int> typed);

// Dragging on the surface: the area moved by (dx, dy) LEDs from where the
// drag began, its size kept, stopped at the inner rectangle's edges.
AreaRect moveArea(const InnerBounds& bounds, const AreaRect& start, int dx, int dy);

// Resizing by a grab handle: the named edges follow (dx, dy); an edge stops
// at the inner rectangle and never crosses the opposite edge (at least 1 LED
// remains).
enum AreaEdge { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };
AreaRect resizeArea(const InnerBounds& bounds, const AreaRect& start, int edges, int dx, int dy);

// The snap commands ("Left", "Right", "Top", "Bottom", and the arrow keys on
// the surface): the selected area moves in that direction until it touches
// the nearest area in its way, or the inner rectangle's edge when there is
// none. An area already touching it stops it where it is; the snap never
// jumps over a neighbour into an overlap.
enum class SnapDirection { Left, Right, Top, Bottom };
AreaRect snapArea(const InnerBounds& bounds, std::span<const AreaRect> areas, int selected, SnapDirection direction);

// A temperature or humidity area takes the size of its sample reading,
// narrowed so that it ends inside the border: at most W - B - X wide and
// H - B - Y high, and at least 1 by 1.
AreaRect sensorAreaSize(const InnerBounds& bounds, const AreaRect& area, int sampleWidth, int sampleHeight);

} // namespace lv::session
