#pragma once

#include "document/areagrid.h"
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
// The step is how far one press of an editor's arrow moves X and Width.
struct AreaLimits {
    int minX, maxX, minY, maxY, minWidth, maxWidth, minHeight, maxHeight;
    int columnStep = 1;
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

// ---- Where the controller draws ----
//
// The program file keeps the X and width of picture/text and dynamic areas in
// steps of 8 columns (document/areagrid.h). The rules below put those areas
// on grid columns inside the border whenever they are placed, so that the
// document holds where the screen draws them; other areas follow the pixel
// rules above unchanged. When the border leaves no room for even one step,
// the pixel rules hold for every area.

// The grid columns inside the border.
doc::GridColumns gridColumns(const InnerBounds& bounds);

// Every area of a program where the controller draws it, in list order.
std::vector<AreaRect> drawnAreas(const doc::Json& program);

// One area being placed among the others: `areas` are where every area of
// the program is drawn (drawnAreas, or the surface's places), `selected`
// the one being placed and `type` its "Area_type". The others are its
// neighbours: rounding to the grid never moves it onto one of them that the
// pixel rule did not already reach.
struct AreaPlacing {
    InnerBounds bounds;
    std::span<const AreaRect> areas;
    int selected = -1;
    int type = 0;
};

// "Align": an area stored off the grid moves where the controller draws it,
// or to the grid column on the other side of its X when that place is in
// the border or on a neighbour; its width is rounded down to whole steps.
// Each rule below first aligns its starting place so.
AreaRect alignArea(const AreaPlacing& placing, const AreaRect& stored);

// Dragging: moved by whole steps (dx rounded to the nearest multiple of 8).
AreaRect dragArea(const AreaPlacing& placing, const AreaRect& start, int dx, int dy);
// A nudge of the arrow keys: one step of 8 columns sideways, one row up or down.
AreaRect nudgeArea(const AreaPlacing& placing, const AreaRect& start, int dx, int dy);
// A grab handle: a dragged left or right edge stops at the grid column
// inside the pointer; at least one step remains.
AreaRect dragAreaEdges(const AreaPlacing& placing, const AreaRect& start, int edges, int dx, int dy);
// A typed X, Y or Height lands on the nearest grid column clear of the
// border and the neighbours; a typed Width is rounded down to whole steps.
AreaRect typeAreaValue(const AreaPlacing& placing, const AreaRect& start, AreaField field, std::optional<int> typed);
// The snap commands: the pixel snap, then the grid column clear of the
// neighbour it snapped against (or of the border).
AreaRect snapArea(const AreaPlacing& placing, const AreaRect& start, SnapDirection direction);

// A new area of the size it was created with (kept inside; for picture/text
// and dynamic areas its width whole steps, its X a grid column) among the
// areas already there (`others`, where they are drawn): the first free place
// of that size, reading rows from the top and each row from the left; when
// there is none, the largest free rectangle, narrowed to that size; when
// the areas leave nothing free, the inner top-left corner.
AreaRect newAreaPlace(const InnerBounds& bounds, int type, const AreaRect& created,
                      std::span<const AreaRect> others = {});
// A border change: kept inside (keepInside), then narrowed to the grid
// columns inside that place, so that it reaches nothing it did not reach.
AreaRect keepInside(const InnerBounds& bounds, int type, const AreaRect& area);

// A border change for every area of a program (`types` their "Area_type",
// `areas` where they are stored): each kept inside as above; an area that
// had to move or shrink and now covers another area it did not cover
// before is cut back on the side that keeps the most of it (for
// picture/text and dynamic areas to whole steps), so that the change
// creates no overlap. Overlaps the program already had stay as they were.
std::vector<AreaRect> keepAllInside(const InnerBounds& bounds, std::span<const int> types,
                                    std::span<const AreaRect> areas);
// The editors' ranges for an area of the type: X and Width on grid columns
// for picture/text and dynamic areas, with a step of 8.
AreaLimits areaLimits(const InnerBounds& bounds, int type, const AreaRect& area);

} // namespace lv::session
