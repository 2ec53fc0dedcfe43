#include "session/arealayout.h"

#include "session/screentree.h"

#include <algorithm>

namespace lv::session {

namespace {

// std::clamp with the lower bound winning when the range is empty (a border
// wider than half the screen leaves no room at all).
int bounded(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

int InnerBounds::right() const
{
    return std::max(left() + 1, screenWidth - border);
}

int InnerBounds::bottom() const
{
    return std::max(top() + 1, screenHeight - border);
}

InnerBounds InnerBounds::of(const doc::Json& screenRecord, const doc::Json& program)
{
    return {doc::readInt(screenRecord, "Screen_Width"), doc::readInt(screenRecord, "Screen_Height"),
            programBorderWidth(program)};
}

AreaLimits areaLimits(const InnerBounds& b, const AreaRect& a)
{
    const AreaRect in = keepInside(b, a);
    return {b.left(), b.right() - in.width, b.top(), b.bottom() - in.height,
            1,        b.right() - in.x,     1,       b.bottom() - in.y};
}

AreaRect keepInside(const InnerBounds& b, AreaRect a)
{
    a.width = bounded(a.width, 1, b.width());
    a.height = bounded(a.height, 1, b.height());
    a.x = bounded(a.x, b.left(), b.right() - a.width);
    a.y = bounded(a.y, b.top(), b.bottom() - a.height);
    return a;
}

std::vector<AreaRect> keepAllInside(const InnerBounds& b, std::span<const AreaRect> areas)
{
    std::vector<AreaRect> out;
    out.reserve(areas.size());
    for (const AreaRect& a : areas)
        out.push_back(keepInside(b, a));
    return out;
}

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

AreaRect moveArea(const InnerBounds& b, const AreaRect& start, int dx, int dy)
{
    AreaRect a = keepInside(b, start);
    a.x = bounded(a.x + dx, b.left(), b.right() - a.width);
    a.y = bounded(a.y + dy, b.top(), b.bottom() - a.height);
    return a;
}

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

bool onGrid(const AreaPlacing& p)
{
    return doc::storedInColumnSteps(p.type) && !gridColumns(p.bounds).empty();
}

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
    const int half = doc::kColumnStep / 2;
    return dx >= 0 ? (dx + half) / doc::kColumnStep * doc::kColumnStep
                   : -((-dx + half) / doc::kColumnStep * doc::kColumnStep);
}

} // namespace

doc::GridColumns gridColumns(const InnerBounds& b)
{
    return doc::gridColumns(b.left(), b.right());
}

std::vector<AreaRect> drawnAreas(const doc::Json& program)
{
    std::vector<AreaRect> out;
    if (const doc::Json* list = doc::readArray(program, "Pro_lstArea"))
        for (const doc::Json& a : *list)
            out.push_back(doc::controllerPlace(doc::readInt(a, "Area_type"), doc::areaRect(a)));
    return out;
}

AreaRect alignArea(const AreaPlacing& p, const AreaRect& stored)
{
    if (!onGrid(p))
        return keepInside(p.bounds, stored);
    return doc::placeOnGrid(keepInside(p.bounds, stored), gridColumns(p.bounds), neighboursOf(p),
                            doc::GridPreference::Controller);
}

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
    const int step = dx > 0 ? doc::kColumnStep : dx < 0 ? -doc::kColumnStep : 0;
    return nearestOnGrid(p, moveArea(p.bounds, alignArea(p, start), step, dy));
}

AreaRect dragAreaEdges(const AreaPlacing& p, const AreaRect& start, int edges, int dx, int dy)
{
    if (!onGrid(p))
        return resizeArea(p.bounds, start, edges, dx, dy);
    const AreaRect s = alignArea(p, start);
    AreaRect r = doc::roundInward(resizeArea(p.bounds, s, edges, dx, dy), gridColumns(p.bounds));
    // A left edge pushed against the right one leaves the last step before
    // the right edge, which stays where it was.
    const int right = s.x + s.width;
    if ((edges & EdgeLeft) && !(edges & EdgeRight) && r.x + r.width > right)
        r.x = std::max(gridColumns(p.bounds).first, right - doc::kColumnStep);
    return r;
}

AreaRect typeAreaValue(const AreaPlacing& p, const AreaRect& start, AreaField field, std::optional<int> typed)
{
    if (!onGrid(p))
        return typeAreaValue(p.bounds, start, field, typed);
    const AreaRect pixels = typeAreaValue(p.bounds, alignArea(p, start), field, typed);
    if (field == AreaField::Width)
        return doc::roundInward(pixels, gridColumns(p.bounds));
    return nearestOnGrid(p, pixels);
}

AreaRect snapArea(const AreaPlacing& p, const AreaRect& start, SnapDirection direction)
{
    if (p.selected < 0 || p.selected >= static_cast<int>(p.areas.size()))
        return start;
    std::vector<AreaRect> areas(p.areas.begin(), p.areas.end());
    areas[static_cast<size_t>(p.selected)] = onGrid(p) ? alignArea(p, start) : start;
    const AreaRect pixels = snapArea(p.bounds, areas, p.selected, direction);
    return onGrid(p) ? nearestOnGrid(p, pixels) : pixels;
}

AreaRect newAreaPlace(const InnerBounds& b, int type, const AreaRect& created)
{
    const AreaRect inside = keepInside(b, created);
    if (!doc::storedInColumnSteps(type))
        return inside;
    return doc::placeOnGrid(inside, gridColumns(b), {}, doc::GridPreference::Nearest);
}

AreaRect keepInside(const InnerBounds& b, int type, const AreaRect& area)
{
    const AreaRect inside = keepInside(b, area);
    if (!doc::storedInColumnSteps(type))
        return inside;
    return doc::roundInward(inside, gridColumns(b));
}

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
