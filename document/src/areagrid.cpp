/*
 * Snaps area rectangles to the controller's column grid of kColumnStep pixels across, never
 * changing y or height. The step helpers round to the column below or above, controllerPlace
 * mirrors how the controller rebuilds a stored place, and placeOnGrid picks a column that meets no
 * new neighbour, falling back to roundInward.
 */
#include "document/areagrid.h"

#include "document/templates.h"

#include <algorithm>

namespace lv::doc {

namespace {

// The grid column at or left of x, and at or right of it (x may be negative).
int stepDown(int x)
{
    // Floors to a multiple of the step, negatives included: with a step of 8, -3 gives -8 and 13
    // gives 8.
    return (x >= 0 ? x / kColumnStep : -((-x + kColumnStep - 1) / kColumnStep)) * kColumnStep;
}

int stepUp(int x)
{
    return stepDown(x + kColumnStep - 1);
}

bool columnsAndRowsMeet(const AreaRect& a, const AreaRect& b)
{
    // Overlap is strict: rectangles that only touch at an edge do not meet.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

bool storedInColumnSteps(int areaType)
{
    return areaType == PictureTextArea || areaType == DynamicArea;
}

AreaRect controllerPlace(int areaType, const AreaRect& stored)
{
    // Only picture/text and dynamic areas are snapped: with a step of 8, x 15 becomes 16 and x 14
    // becomes 8.
    if (!storedInColumnSteps(areaType))
        return stored;
    // The file carries (X + 1) div 8 and width div 8; the controller
    // multiplies them back.
    return {stepDown(stored.x + 1), stored.y, stepDown(stored.width), stored.height};
}

bool onColumnGrid(int areaType, const AreaRect& stored)
{
    return controllerPlace(areaType, stored) == stored;
}

GridColumns gridColumns(int left, int right)
{
    const int first = stepUp(left);
    // The end never falls before first, so a span narrower than a step gives first equal to end.
    return {first, std::max(first, stepDown(right))};
}

AreaRect roundInward(const AreaRect& asked, const GridColumns& columns)
{
    if (columns.empty())
        return asked;
    int left = std::max(stepUp(asked.x), columns.first);
    int right = std::min(stepDown(asked.x + asked.width), columns.end);
    if (right - left < kColumnStep) {
        // Too narrow to keep a step inside: one step from where it began.
        left = std::min(left, columns.end - kColumnStep);
        right = left + kColumnStep;
    }
    return {left, asked.y, right - left, asked.height};
}

AreaRect placeOnGrid(const AreaRect& asked, const GridColumns& columns, std::span<const AreaRect> neighbours,
                     GridPreference preference)
{
    if (columns.empty())
        return asked;
    // Width floors to whole steps, at least one step and at most the grid's width.
    const int width = std::clamp(stepDown(asked.width), kColumnStep, columns.width());
    const int below = stepDown(asked.x);
    const int above = stepUp(asked.x);
    int candidates[2] = {below, above};
    // The Controller preference tries first the column the controller would pick for x; otherwise
    // the nearer column comes first, and a tie goes below.
    const bool aboveFirst = preference == GridPreference::Controller ? stepDown(asked.x + 1) == above
                                                                     : above - asked.x < asked.x - below;
    if (aboveFirst)
        std::swap(candidates[0], candidates[1]);
    for (int x : candidates) {
        // A candidate is kept unless moving there makes it overlap a neighbour that the asked
        // rectangle did not already overlap.
        const AreaRect place{std::clamp(x, columns.first, columns.end - width), asked.y, width, asked.height};
        const bool reachesNew = std::any_of(neighbours.begin(), neighbours.end(), [&](const AreaRect& n) {
            return columnsAndRowsMeet(place, n) && !columnsAndRowsMeet(asked, n);
        });
        if (!reachesNew)
            return place;
    }
    return roundInward(asked, columns);
}

} // namespace lv::doc
