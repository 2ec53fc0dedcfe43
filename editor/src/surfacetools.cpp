/*
 * Mouse tools for the layout surface. SelectTool handles hovering and pressing, MoveTool drags a
 * whole area and ResizeTool drags its edges. The surface sends events to whichever tool useTool
 * set. A left press on a handle or an area starts the resize or move tool and switches to it.
 * During a drag, each move rebuilds the rectangle from the starting rectangle plus a whole-LED
 * offset, through session rules that see the other shown areas, and previews it with showDragged.
 * A MoveTool release, an unchanged ResizeTool release and either cancel switch back to SelectTool.
 * finishDrag runs only when the rectangle changed.
 */
#include "editor/surfacetools.h"

#include "editor/layoutsurface.h"

#include <QMouseEvent>

#include <cmath>
#include <vector>

namespace lv::editor {

namespace {

// Reads the edges value as a set of edge flags. A corner pair gives a diagonal cursor and left or
// right alone gives a horizontal one. Anything else, including top or bottom alone, falls through
// to the vertical cursor.
Qt::CursorShape cursorFor(int edges)
{
    using namespace session;
    switch (edges) {
    case EdgeLeft | EdgeTop:
    case EdgeRight | EdgeBottom: return Qt::SizeFDiagCursor;
    case EdgeRight | EdgeTop:
    case EdgeLeft | EdgeBottom: return Qt::SizeBDiagCursor;
    case EdgeLeft:
    case EdgeRight: return Qt::SizeHorCursor;
    default: return Qt::SizeVerCursor;
    }
}

// Where the surface shows every area, for the rules' neighbours.
std::vector<session::AreaRect> shownAreas(const LayoutSurface& surface)
{
    // The result keeps the surface's order, so the dragged area's own index also names it among
    // these neighbours.
    std::vector<session::AreaRect> out;
    for (const SurfaceArea& a : surface.areas())
        out.push_back(a.rect);
    return out;
}

// Whole LEDs the pointer moved since the drag began.
QPoint ledsMoved(const QPointF& from, const QPointF& to)
{
    // Each axis is rounded to the nearest LED, half away from zero: 2.5 gives 3 and -2.5 gives -3.
    // Moves under half an LED give 0.
    return {static_cast<int>(std::lround(to.x() - from.x())), static_cast<int>(std::lround(to.y() - from.y()))};
}

} // namespace

// ---- Selecting ----

void SelectTool::mousePressed(QMouseEvent* event)
{
    // Only the left button starts anything; other buttons are ignored.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QPointF led = m_surface.toLed(event->position());
    // Handles are checked before areas, so a press on a handle resizes the selected area instead
    // of moving whatever lies under it.
    if (const int edges = m_surface.handleAt(at)) {
        const int area = m_surface.selectedArea();
        m_surface.resizeTool()->begin(area, edges, led);
        m_surface.useTool(m_surface.resizeTool());
        return;
    }
    const int area = m_surface.areaAt(at);
    // A negative index means no area is under the pointer.
    if (area < 0) {
        m_surface.pressBackground();
        return;
    }
    m_surface.pressArea(area);
    // Selecting may have laid the program out again; the area is where it was.
    if (area < static_cast<int>(m_surface.areas().size())) {
        m_surface.moveTool()->begin(area, led);
        m_surface.useTool(m_surface.moveTool());
    }
}

void SelectTool::mouseMoved(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The cursor uses the same priority as a press: handle first, then area, then background.
    if (const int edges = m_surface.handleAt(at))
        m_surface.viewport()->setCursor(cursorFor(edges));
    else if (m_surface.areaAt(at) >= 0)
        m_surface.viewport()->setCursor(Qt::SizeAllCursor);
    else
        m_surface.viewport()->setCursor(Qt::ArrowCursor);
}

void SelectTool::mouseReleased(QMouseEvent*) {}

// ---- Moving ----

void MoveTool::begin(int area, const QPointF& ledPoint)
{
    // Each later move starts from m_start and the press point, never from the previous step, so
    // rounding never builds up.
    m_area = area;
    m_from = ledPoint;
    m_start = m_now = m_surface.areas()[static_cast<size_t>(area)].rect;
}

void MoveTool::mousePressed(QMouseEvent*) {}

void MoveTool::mouseMoved(QMouseEvent* event)
{
    const QPoint d = ledsMoved(m_from, m_surface.toLed(event->position()));
    const std::vector<session::AreaRect> areas = shownAreas(m_surface);
    // Bounds, the other shown areas and the area's type go to session::dragArea, which decides
    // where the area may go.
    m_now = session::dragArea({m_surface.bounds(), areas, m_area, m_surface.areas()[static_cast<size_t>(m_area)].type},
                              m_start, d.x(), d.y());
    m_surface.showDragged(m_area, m_now);
}

void MoveTool::mouseReleased(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_surface.useTool(m_surface.selectTool());
    // A drag whose offset rounded to 0,0 the whole time commits nothing.
    if (m_now != m_start)
        m_surface.finishDrag(m_area, m_now);
}

void MoveTool::cancel()
{
    // Cancel only restores the preview to the starting rectangle; nothing is committed.
    m_surface.showDragged(m_area, m_start);
    m_surface.useTool(m_surface.selectTool());
}

// ---- Resizing ----

void ResizeTool::begin(int area, int edges, const QPointF& ledPoint)
{
    m_area = area;
    // The same edge flags that cursorFor reads, taken from the handle that was pressed.
    m_edges = edges;
    m_from = ledPoint;
    m_start = m_now = m_surface.areas()[static_cast<size_t>(area)].rect;
}

void ResizeTool::mousePressed(QMouseEvent*) {}

void ResizeTool::mouseMoved(QMouseEvent* event)
{
    const QPoint d = ledsMoved(m_from, m_surface.toLed(event->position()));
    const std::vector<session::AreaRect> areas = shownAreas(m_surface);
    m_now = session::dragAreaEdges(
        {m_surface.bounds(), areas, m_area, m_surface.areas()[static_cast<size_t>(m_area)].type}, m_start, m_edges,
        d.x(), d.y());
    m_surface.showDragged(m_area, m_now);
}

void ResizeTool::mouseReleased(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A changed resize commits and returns without calling useTool here. Only an unchanged release
    // switches back below.
    if (m_now != m_start) {
        m_surface.finishDrag(m_area, m_now);
        return;
    }
    m_surface.useTool(m_surface.selectTool());
}

void ResizeTool::cancel()
{
    // As with moving, cancel resets the preview and commits nothing.
    m_surface.showDragged(m_area, m_start);
    m_surface.useTool(m_surface.selectTool());
}

} // namespace lv::editor
