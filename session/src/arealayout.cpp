/*
 * Computes where rectangular areas may sit inside a screen's border and how each edit moves or
 * resizes them: typing a value, dragging, nudging, dragging edges, snapping, and placing a new
 * area. The pixel functions first clamp an area with keepInside and then apply the edit. The
 * AreaPlacing overloads send area types stored in column steps through the doc grid helpers: the
 * start rect is aligned to the grid, edited in pixels, then put back on the grid against the other
 * areas. newAreaPlace and the typed keepAllInside also keep areas from overlapping. Each function
 * returns a new AreaRect and leaves its inputs unchanged.
 */
#include "session/arealayout.h"

#include "session/screentree.h"

#include <algorithm>

namespace lv::session {

namespace {

// std::clamp with the lower bound winning when the range is empty (a border
// wider than half the screen leaves no room at all).
int bounded(int value, int low, int high)
{
    // bounded(5, 3, 1) takes min(5, 1) = 1 and then max(3, 1) = 3, so the low bound wins.
    return std::max(low, std::min(value, high));
}

} // namespace

int InnerBounds::right() const
{
    // The result is never less than left() + 1, so the inner width stays at least one pixel even
    // when the border covers the whole screen.
    return std::max(left() + 1, screenWidth - border);
}

int InnerBounds::bottom() const
{
    return std::max(top() + 1, screenHeight - border);
}

InnerBounds InnerBounds::of(const doc::Json& screenRecord, const doc::Json& program)
{
    // Takes the screen size from the screen record and the border from the program, without
    // checking either.
    return {doc::readInt(screenRecord, "Screen_Width"), doc::readInt(screenRecord, "Screen_Height"),
            programBorderWidth(program)};
}

// The position ranges keep the clamped area inside at its current size, and the size ranges run
// from 1 to the room right of and below its position. With left 0, right 100, x 30 and width 20, x
// may be 0 to 80 and width 1 to 70.
AreaLimits areaLimits(const InnerBounds& b, const AreaRect& a)
{
    const AreaRect in = keepInside(b, a);
    return {b.left(), b.right() - in.width, b.top(), b.bottom() - in.height,
            1,        b.right() - in.x,     1,       b.bottom() - in.y};
}

// The size is clamped before the position because the position range depends on it. With left 0
// and right 100, x 90 and width 30 keep width 30 and move x to 70.
AreaRect keepInside(const InnerBounds& b, AreaRect a)
{
    a.width = bounded(a.width, 1, b.width());
    a.height = bounded(a.height, 1, b.height());
    a.x = bounded(a.x, b.left(), b.right() - a.width);
    a.y = bounded(a.y, b.top(), b.bottom() - a.height);
    return a;
}

// Each area is clamped on its own, and overlaps between the results are left as they are.
std::vector<AreaRect> keepAllInside(const InnerBounds& b, std::span<const AreaRect> areas)
{
    std::vector<AreaRect> out;
    out.reserve(areas.size());
    for (const AreaRect& a : areas)
        out.push_back(keepInside(b, a));
    return out;
}

// An empty value sets the field to its minimum: the left or top edge, or a size of 1. Typing a
// position keeps the size, and typing a size keeps the position. With right 100 and x 70, typing
// width 50 gives 30.
AreaRect typeAreaValue(const InnerBounds& b, AreaRect a, AreaField field, std::optional<int> typed)
{
    a = keepInside(b, a);
    switch (field) {
    case AreaField::X:
        a.x = bounded(typed.value_or(b.left()), b.left(), b.right() - a.width);
        break;
    case AreaField::Y:
        a.y = bounded(typed.value_or(b.top()), b.top(), b.bottom() - a.height);
        break;
    case AreaField::Width:
        a.width = bounded(typed.value_or(1), 1, b.right() - a.x);
        break;
    case AreaField::Height:
        a.height = bounded(typed.value_or(1), 1, b.bottom() - a.y);
        break;
    }
    return a;
}

// The size stays the same and the move stops at the inner edges. With left 0, right 100 and width
// 20, x 70 moved by +50 ends at 80.
AreaRect moveArea(const InnerBounds& b, const AreaRect& start, int dx, int dy)
{
    AreaRect a = keepInside(b, start);
    a.x = bounded(a.x + dx, b.left(), b.right() - a.width);
    a.y = bounded(a.y + dy, b.top(), b.bottom() - a.height);
    return a;
}

// edges is a bit mask, and each selected edge moves alone. Its opposite edge stays at least one
// pixel away, and the right and bottom checks use the left and top values already moved. With left
// 10 and right 20, EdgeLeft with dx +30 stops left at 19.
AreaRect resizeArea(const InnerBounds& b, const AreaRect& start, int edges, int dx, int dy)
{
    const AreaRect s = keepInside(b, start);
    int left = s.x, top = s.y, right = s.x + s.width, bottom = s.y + s.height;
    if (edges & EdgeLeft)
        left = bounded(left + dx, b.left(), right - 1);
    if (edges & EdgeRight)
        right = bounded(right + dx, left + 1, b.right());
    if (edges & EdgeTop)
        top = bounded(top + dy, b.top(), bottom - 1);
    if (edges & EdgeBottom)
        bottom = bounded(bottom + dy, top + 1, b.bottom());
    return {left, top, right - left, bottom - top};
}

// An index outside the list returns a default AreaRect. Only the selected area is clamped, and its
// neighbours are compared as stored.
AreaRect snapArea(const InnerBounds& b, std::span<const AreaRect> areas, int selected, SnapDirection direction)
{
    if (selected < 0 || selected >= static_cast<int>(areas.size()))
        return {};
    const AreaRect s = keepInside(b, areas[static_cast<size_t>(selected)]);
    AreaRect moved = s;
    // A neighbour lies beside S when their rows overlap, above or below it
    // when their columns overlap. One that touches S counts: S stops there.
    const auto beside = [&](const AreaRect& a) { return a.y < s.y + s.height && s.y < a.y + a.height; };
    const auto aboveOrBelow = [&](const AreaRect& a) { return a.x < s.x + s.width && s.x < a.x + a.width; };
    // The target starts at the inner edge in the direction of the snap, and the loop then pulls it
    // back to the nearest neighbour in the way.
    switch (direction) {
    case SnapDirection::Left:
        moved.x = b.left();
        break;
    case SnapDirection::Right:
        moved.x = b.right() - s.width;
        break;
    case SnapDirection::Top:
        moved.y = b.top();
        break;
    case SnapDirection::Bottom:
        moved.y = b.bottom() - s.height;
        break;
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        if (static_cast<int>(i) == selected)
            continue;
        const AreaRect& a = areas[i];
        switch (direction) {
        case SnapDirection::Left:
            if (beside(a) && a.x + a.width <= s.x)
                moved.x = std::max(moved.x, a.x + a.width);
            break;
        case SnapDirection::Right:
            // A neighbour starting at or past the inner right edge is ignored, because the area
            // could not reach it anyway.
            if (beside(a) && a.x >= s.x + s.width && a.x < b.right())
                moved.x = std::min(moved.x, a.x - s.width);
            break;
        case SnapDirection::Top:
            if (aboveOrBelow(a) && a.y + a.height <= s.y)
                moved.y = std::max(moved.y, a.y + a.height);
            break;
        case SnapDirection::Bottom:
            if (aboveOrBelow(a) && a.y >= s.y + s.height && a.y < b.bottom())
                moved.y = std::min(moved.y, a.y - s.height);
            break;
        }
    }
    // A neighbour-based target can still lie partly outside, so it is clamped again here.
    return keepInside(b, moved);
}

AreaRect sensorAreaSize(const InnerBounds& b, const AreaRect& area, int sampleWidth, int sampleHeight)
{
    AreaRect a = keepInside(b, area);
    a.width = bounded(sampleWidth, 1, b.right() - a.x);
    a.height = bounded(sampleHeight, 1, b.bottom() - a.y);
    return a;
}

// ---- Where the controller draws ----

namespace {

// The grid is used only when the type is stored in column steps and the bounds hold at least one
// column.
bool onGrid(const AreaPlacing& p)
{
    return doc::storedInColumnSteps(p.type) && !gridColumns(p.bounds).empty();
}

// Keeps list order and drops only the selected index. If that index is out of range, every area is
// kept.
std::vector<AreaRect> neighboursOf(const AreaPlacing& p)
{
    std::vector<AreaRect> out;
    for (size_t i = 0; i < p.areas.size(); ++i)
        if (static_cast<int>(i) != p.selected)
            out.push_back(p.areas[i]);
    return out;
}

AreaRect nearestOnGrid(const AreaPlacing& p, const AreaRect& asked)
{
    return doc::placeOnGrid(asked, gridColumns(p.bounds), neighboursOf(p), doc::GridPreference::Nearest);
}

// dx in whole steps, the nearer one (half a step rounds away from 0).
int wholeSteps(int dx)
{
    // Positive and negative deltas round separately, so rounding is symmetric about zero and does
    // not rely on division truncating negatives. Half a step or more becomes one step, and
    // anything less becomes zero.
    const int half = doc::kColumnStep / 2;
    return dx >= 0 ? (dx + half) / doc::kColumnStep * doc::kColumnStep
                   : -((-dx + half) / doc::kColumnStep * doc::kColumnStep);
}

} // namespace

doc::GridColumns gridColumns(const InnerBounds& b)
{
    return doc::gridColumns(b.left(), b.right());
}

// A program without an area list gives an empty vector. Each rect is converted by controllerPlace
// with its own type, in list order.
std::vector<AreaRect> drawnAreas(const doc::Json& program)
{
    std::vector<AreaRect> out;
    if (const doc::Json* list = doc::readArray(program, "Pro_lstArea"))
        for (const doc::Json& a : *list)
            out.push_back(doc::controllerPlace(doc::readInt(a, "Area_type"), doc::areaRect(a)));
    return out;
}

// Off the grid, the area is only clamped. On the grid, the clamped rect is placed against the
// other areas with the Controller preference.
AreaRect alignArea(const AreaPlacing& p, const AreaRect& stored)
{
    if (!onGrid(p))
        return keepInside(p.bounds, stored);
    return doc::placeOnGrid(keepInside(p.bounds, stored), gridColumns(p.bounds), neighboursOf(p),
                            doc::GridPreference::Controller);
}

// On the grid, the start is aligned before moving, x moves in whole steps, y moves in pixels, and
// the result is placed on the nearest grid position.
AreaRect dragArea(const AreaPlacing& p, const AreaRect& start, int dx, int dy)
{
    if (!onGrid(p))
        return moveArea(p.bounds, start, dx, dy);
    return nearestOnGrid(p, moveArea(p.bounds, alignArea(p, start), wholeSteps(dx), dy));
}

AreaRect nudgeArea(const AreaPlacing& p, const AreaRect& start, int dx, int dy)
{
    if (!onGrid(p))
        return moveArea(p.bounds, start, dx, dy);
    // Any non-zero dx moves exactly one step in its direction, whatever its size.
    const int step = dx > 0 ? doc::kColumnStep : dx < 0 ? -doc::kColumnStep : 0;
    return nearestOnGrid(p, moveArea(p.bounds, alignArea(p, start), step, dy));
}

AreaRect dragAreaEdges(const AreaPlacing& p, const AreaRect& start, int edges, int dx, int dy)
{
    if (!onGrid(p))
        return resizeArea(p.bounds, start, edges, dx, dy);
    const AreaRect s = alignArea(p, start);
    // The pixel resize is rounded inward onto the columns, so a dragged edge never ends beyond
    // where the pixel result put it.
    AreaRect r = doc::roundInward(resizeArea(p.bounds, s, edges, dx, dy), gridColumns(p.bounds));
    // A left edge pushed against the right one leaves the last step before
    // the right edge, which stays where it was.
    const int right = s.x + s.width;
    // This applies only when the left edge is dragged alone.
    if ((edges & EdgeLeft) && !(edges & EdgeRight) && r.x + r.width > right)
        r.x = std::max(gridColumns(p.bounds).first, right - doc::kColumnStep);
    return r;
}

AreaRect typeAreaValue(const AreaPlacing& p, const AreaRect& start, AreaField field, std::optional<int> typed)
{
    if (!onGrid(p))
        return typeAreaValue(p.bounds, start, field, typed);
    const AreaRect pixels = typeAreaValue(p.bounds, alignArea(p, start), field, typed);
    // A typed width is rounded inward so it never grows past what was typed. Other fields go to
    // the nearest grid place.
    if (field == AreaField::Width)
        return doc::roundInward(pixels, gridColumns(p.bounds));
    return nearestOnGrid(p, pixels);
}

AreaRect snapArea(const AreaPlacing& p, const AreaRect& start, SnapDirection direction)
{
    // Unlike the pixel overload, an invalid index returns start unchanged.
    if (p.selected < 0 || p.selected >= static_cast<int>(p.areas.size()))
        return start;
    std::vector<AreaRect> areas(p.areas.begin(), p.areas.end());
    // Only the selected entry is replaced in a copy, so the neighbours keep their stored places
    // while it snaps.
    areas[static_cast<size_t>(p.selected)] = onGrid(p) ? alignArea(p, start) : start;
    const AreaRect pixels = snapArea(p.bounds, areas, p.selected, direction);
    return onGrid(p) ? nearestOnGrid(p, pixels) : pixels;
}

namespace {

bool intersects(const AreaRect& a, const AreaRect& b)
{
    // Uses half-open ranges, so rects that only share an edge do not intersect. A rect at x 0 with
    // width 10 and one at x 10 are clear of each other.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool clearOf(const AreaRect& r, std::span<const AreaRect> others)
{
    return std::none_of(others.begin(), others.end(), [&](const AreaRect& o) { return intersects(r, o); });
}

std::vector<int> sortedUnique(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

int stepUp(int x)
{
    // Rounds a non-negative x up to a multiple of the step, and a value already on a step stays
    // the same.
    return (x + doc::kColumnStep - 1) / doc::kColumnStep * doc::kColumnStep;
}

int stepDown(int x)
{
    // Rounds a non-negative x down to a multiple of the step.
    return x / doc::kColumnStep * doc::kColumnStep;
}

} // namespace

// Candidate corners are the inner top-left and the right and bottom edges of the other areas. The
// first corner, scanning rows top to bottom and columns left to right, where the wanted size fits
// clear of the others wins. Otherwise the largest clear rectangle no bigger than that size is
// used.
AreaRect newAreaPlace(const InnerBounds& b, int type, const AreaRect& created, std::span<const AreaRect> others)
{
    const doc::GridColumns columns = gridColumns(b);
    const bool grid = doc::storedInColumnSteps(type) && !columns.empty();
    const AreaRect inside = keepInside(b, created);
    // The corner: the size wanted, and the last resort.
    const AreaRect corner =
        grid ? doc::placeOnGrid(inside, columns, {}, doc::GridPreference::Nearest) : inside;
    const int left = grid ? columns.first : b.left();
    const int right = grid ? columns.end : b.right();
    const int minWidth = grid ? doc::kColumnStep : 1;
    // In grid mode a candidate left edge is rounded up to a column step.
    const auto column = [&](int x) { return grid ? stepUp(x) : x; };

    // A free place has its left edge at the inner edge or at another area's
    // right edge, and its top at the inner edge or another area's bottom.
    std::vector<int> xs{left}, ys{b.top()};
    std::vector<int> rights{right}, bottoms{b.bottom()};
    for (const AreaRect& o : others) {
        xs.push_back(column(o.x + o.width));
        ys.push_back(o.y + o.height);
        // The other areas' left edges, rounded down in grid mode, give the possible right limits
        // for a rectangle.
        rights.push_back(grid ? stepDown(o.x) : o.x);
        bottoms.push_back(o.y);
    }
    xs = sortedUnique(std::move(xs));
    ys = sortedUnique(std::move(ys));
    for (int y : ys)
        for (int x : xs) {
            const AreaRect r{x, y, corner.width, corner.height};
            if (x >= left && x + r.width <= right && y >= b.top() && y + r.height <= b.bottom() && clearOf(r, others))
                return r;
        }

    // No room for the whole size: the largest free rectangle, at most that size.
    std::optional<AreaRect> best;
    // Computed in long long so the width times height product cannot overflow int.
    const auto size = [](const AreaRect& r) { return static_cast<long long>(r.width) * r.height; };
    for (int y : ys)
        for (int x : xs)
            for (int r : rights)
                for (int bottom : bottoms) {
                    if (x < left || y < b.top() || r > right || bottom > b.bottom())
                        continue;
                    const int width = std::min(r - x, corner.width);
                    const int height = std::min(bottom - y, corner.height);
                    if (width < minWidth || height < 1)
                        continue;
                    // In grid mode the width is cut down to whole steps.
                    const AreaRect free{x, y, grid ? stepDown(width) : width, height};
                    if (clearOf(free, others) && (!best || size(free) > size(*best)))
                        best = free;
                }
    // The corner is returned even if it overlaps another area, as the last resort.
    return best ? *best : corner;
}

// Types stored in column steps are also rounded inward onto the grid after clamping.
AreaRect keepInside(const InnerBounds& b, int type, const AreaRect& area)
{
    const AreaRect inside = keepInside(b, area);
    if (!doc::storedInColumnSteps(type))
        return inside;
    return doc::roundInward(inside, gridColumns(b));
}

// Handles only as many areas as the shorter of the two spans. Overlaps are judged on the
// controller-drawn rects. An area the clamp changed is cut away from the areas that stayed put and
// from earlier changed ones, but only where they did not already overlap before clamping.
std::vector<AreaRect> keepAllInside(const InnerBounds& b, std::span<const int> types, std::span<const AreaRect> areas)
{
    const size_t n = std::min(types.size(), areas.size());
    const doc::GridColumns columns = gridColumns(b);
    const auto drawn = [&](size_t i, const AreaRect& r) { return doc::controllerPlace(types[i], r); };
    std::vector<AreaRect> out(n), before(n);
    std::vector<bool> changed(n, false);
    for (size_t i = 0; i < n; ++i) {
        before[i] = drawn(i, areas[i]);
        out[i] = keepInside(b, types[i], areas[i]);
        // An area counts as changed when clamping altered its stored rect.
        changed[i] = out[i] != areas[i];
    }
    // Each area that moved or shrank, in list order, against the areas that
    // stayed and those already settled.
    for (size_t i = 0; i < n; ++i) {
        if (!changed[i])
            continue;
        const bool grid = doc::storedInColumnSteps(types[i]) && !columns.empty();
        const int minWidth = grid ? doc::kColumnStep : 1;
        // Each round clears one overlap, and the n + 1 rounds put a limit on how long this can
        // repeat.
        for (int round = 0; round < static_cast<int>(n) + 1; ++round) {
            const AreaRect now = drawn(i, out[i]);
            std::optional<size_t> hit;
            for (size_t j = 0; j < n && !hit; ++j)
                if (j != i && (!changed[j] || j < i) && intersects(now, drawn(j, out[j]))
                    && !intersects(before[i], before[j]))
                    hit = j;
            if (!hit)
                break;
            const AreaRect o = drawn(*hit, out[*hit]);
            // The four cuts that clear the other area; the one keeping most.
            const int l = now.x, t = now.y, r = now.x + now.width, btm = now.y + now.height;
            const int oR = grid ? stepUp(o.x + o.width) : o.x + o.width;
            const int oL = grid ? stepDown(o.x) : o.x;
            // The four cuts keep the part right of, left of, below and above the other area. In
            // grid mode the horizontal cut lines are rounded away from the other area so they land
            // on steps.
            const AreaRect cuts[] = {{std::max(l, oR), t, r - std::max(l, oR), now.height},
                                     {l, t, std::min(r, oL) - l, now.height},
                                     {l, std::max(t, o.y + o.height), now.width, btm - std::max(t, o.y + o.height)},
                                     {l, t, now.width, std::min(btm, o.y) - t}};
            std::optional<AreaRect> best;
            for (const AreaRect& c : cuts)
                if (c.width >= minWidth && c.height >= 1 && !intersects(c, o)
                    && (!best || c.width * c.height > best->width * best->height))
                    best = c;
            if (!best)
                break; // no side leaves anything: kept as it is
            out[i] = *best;
        }
    }
    return out;
}

// In grid mode the x and width ranges come from the columns and from the area's grid place, and
// columnStep is set. The y and height ranges stay in pixels.
AreaLimits areaLimits(const InnerBounds& b, int type, const AreaRect& area)
{
    const doc::GridColumns columns = gridColumns(b);
    if (!doc::storedInColumnSteps(type) || columns.empty())
        return areaLimits(b, area);
    AreaLimits limits = areaLimits(b, area);
    const AreaRect in = doc::placeOnGrid(keepInside(b, area), columns, {}, doc::GridPreference::Controller);
    limits.minX = columns.first;
    limits.maxX = columns.end - in.width;
    limits.minWidth = doc::kColumnStep;
    limits.maxWidth = columns.end - in.x;
    limits.columnStep = doc::kColumnStep;
    return limits;
}

} // namespace lv::session
