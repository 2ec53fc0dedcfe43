/*
 * Draws an LED panel inside a scroll area at a whole-number zoom (view pixels per LED), with its
 * border picture, its areas, a faint grid and the selected area with its edge and resize handles,
 * and turns mouse and key input into signals for the window that owns the document. Presses, moves
 * and releases go to the current tool (select, move or resize), which calls back through
 * pressArea, pressBackground, showDragged and finishDrag. Panning with the middle button, or the
 * left button while Space is held, is handled here before any tool sees the event. Everything
 * except the selected area is cached in m_scene and rebuilt after invalidateScene, so a drag
 * repaints only the rectangles repaintArea names. origin() is the single mapping between LEDs and
 * view pixels, and it reads the scroll bars, so updateScrollBars must run after the panel or the
 * zoom changes and before coordinates are used.
 */
#include "editor/layoutsurface.h"

#include "editor/surfacetools.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lv::editor {

namespace {

// Room around the panel, so that handles at the screen's edge can be grabbed.
constexpr int kMargin = 12;
// Side of a resize handle square in view pixels; repaintArea grows its dirty rectangle by this
// plus 2 so that handles at both the old and the new place are redrawn.
constexpr int kHandle = 7;

// Colours of the dashed inner border, the selected area's edge and handles, an off-grid area's
// edge and an overlapping area's edge.
const QColor kInnerEdge(229, 57, 53, 170);
const QColor kSelection(30, 136, 229);
const QColor kOffGridEdge(244, 67, 54);
const QColor kOverlapEdge(255, 23, 23);

} // namespace

// The three tools are owned here and each is built with a reference to the surface; m_tool only
// points at one of them.
LayoutSurface::LayoutSurface(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_selectTool(std::make_unique<SelectTool>(*this))
    , m_moveTool(std::make_unique<MoveTool>(*this))
    , m_resizeTool(std::make_unique<ResizeTool>(*this))
{
    // The select tool is the resting tool: useTool(nullptr) and finishDrag both fall back to it.
    m_tool = m_selectTool.get();
    // The surface is the LED screen: column 0 stays on the left in a mirrored
    // (right-to-left) interface too, and so do its scroll bars.
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, the current tool receives mouseMoved even when no button is held.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    // paintEvent covers the whole viewport from the cached scene, so Qt need not fill it first.
    viewport()->setAutoFillBackground(false);
    setMinimumSize(200, 120);
}

LayoutSurface::~LayoutSurface() = default;

QSize LayoutSurface::sizeHint() const
{
    return {520, 300};
}

// ---- What is shown ----

void LayoutSurface::clearScreen()
{
    // The tool is cancelled first, while the areas it may refer to by index still exist.
    m_tool->cancel();
    m_panel = {};
    m_border = 0;
    m_borderPicture = {};
    m_areas.clear();
    m_selected = -1;
    updateScrollBars();
    invalidateScene();
}

void LayoutSurface::setScreen(int width, int height, int borderWidth)
{
    // Negative sizes become 0, an empty panel that fittingZoom and every painter treat as nothing
    // to show.
    const QSize panel(std::max(0, width), std::max(0, height));
    // A drag in progress is cancelled only when the panel's size changes; a new border width alone
    // keeps it going.
    if (panel != m_panel)
        m_tool->cancel();
    m_panel = panel;
    // The border can be at most half the shorter side, so the inner rectangle never goes negative:
    // a 64 x 32 panel with borderWidth 20 keeps a border of 16.
    m_border = std::clamp(borderWidth, 0, std::max(0, std::min(width, height) / 2));
    // In fit mode the zoom follows the panel here without a zoomChanged signal.
    if (m_fit)
        m_zoom = fittingZoom();
    updateScrollBars();
    invalidateScene();
}

session::InnerBounds LayoutSurface::bounds() const
{
    return {m_panel.width(), m_panel.height(), m_border};
}

void LayoutSurface::setBorderPicture(const QImage& picture)
{
    m_borderPicture = picture;
    invalidateScene();
}

void LayoutSurface::setAreas(std::vector<SurfaceArea> areas)
{
    // A list of another length may give the indices other meanings, so the tool's drag ends; a
    // list of the same length keeps it going.
    if (areas.size() != m_areas.size())
        m_tool->cancel();
    m_areas = std::move(areas);
    // The selection is kept by index and drops to -1 only when it now lies past the end.
    if (m_selected >= static_cast<int>(m_areas.size()))
        m_selected = -1;
    invalidateScene();
}

void LayoutSurface::setAreaPicture(int index, const QImage& picture)
{
    if (index < 0 || index >= static_cast<int>(m_areas.size()))
        return;
    m_areas[static_cast<size_t>(index)].picture = picture;
    // The selected area is painted outside the cache, so only its rectangle (plus 2 pixels for its
    // 2-pixel edge) repaints; any other area's picture lives in the cached scene, which must be
    // rebuilt.
    if (index == m_selected)
        viewport()->update(viewRect(m_areas[static_cast<size_t>(index)].rect).adjusted(-2, -2, 2, 2));
    else
        invalidateScene();
}

void LayoutSurface::setSelectedArea(int index)
{
    // An index out of range is taken as no selection rather than refused.
    if (index < -1 || index >= static_cast<int>(m_areas.size()))
        index = -1;
    // No scene rebuild when the selection is unchanged.
    if (index == m_selected)
        return;
    m_selected = index;
    invalidateScene();
}

// ---- Zoom and coordinates ----

int LayoutSurface::fittingZoom() const
{
    // An empty panel would divide by zero below.
    if (m_panel.isEmpty())
        return kMinZoom;
    // Integer division keeps the panel with its margins inside the view: a 520 x 300 viewport and
    // a 64 x 32 panel give min((520-24)/64, (300-24)/32) = min(7, 8) = 7, then clamped to
    // kMinZoom..kMaxZoom.
    const int fit = std::min((viewport()->width() - 2 * kMargin) / m_panel.width(),
                             (viewport()->height() - 2 * kMargin) / m_panel.height());
    return std::clamp(fit, kMinZoom, kMaxZoom);
}

void LayoutSurface::setZoom(int pixelsPerLed)
{
    // An explicit zoom leaves fit mode, so later resizes keep it.
    m_fit = false;
    // Keyboard and menu zooms are anchored at the viewport's centre.
    applyZoom(pixelsPerLed, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void LayoutSurface::zoomIn()
{
    setZoom(m_zoom + 1);
}

void LayoutSurface::zoomOut()
{
    setZoom(m_zoom - 1);
}

void LayoutSurface::fitToWindow()
{
    // Fit mode is set before applying, so resizeEvent and setScreen go on refitting afterwards.
    m_fit = true;
    applyZoom(fittingZoom(), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void LayoutSurface::applyZoom(int zoom, const QPointF& anchor)
{
    // The LED under the anchor is found with the old zoom and scroll, before either changes.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // The LED under the anchor stays under it.
    const QPointF led = toLed(anchor);
    // The signal is only sent for a real change, though the scroll is set again either way.
    const bool changed = zoom != m_zoom;
    m_zoom = zoom;
    // Ranges first: a scroll value set before them would be clamped to the old range.
    updateScrollBars();
    // Solves anchor = origin + led * zoom with origin = kMargin - scroll; anchor x 100, LED 10 at
    // zoom 8 gives 12 - (100 - 80) = -8, which the scroll bar clamps to 0. While the panel fits,
    // origin() centres it and ignores the scroll.
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(kMargin - (anchor.x() - led.x() * m_zoom))));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(kMargin - (anchor.y() - led.y() * m_zoom))));
    invalidateScene();
    if (changed)
        emit zoomChanged(m_zoom);
}

void LayoutSurface::updateScrollBars()
{
    // The content is the panel at this zoom plus a margin on each side; the scroll range is what
    // lies beyond the viewport, e.g. 64 LEDs at zoom 10 give 664 pixels, so a 520-pixel view
    // scrolls 0..144.
    const QSize content(m_panel.width() * m_zoom + 2 * kMargin, m_panel.height() * m_zoom + 2 * kMargin);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    // An arrow click moves four LEDs, but never less than 8 pixels.
    horizontalScrollBar()->setSingleStep(std::max(8, 4 * m_zoom));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(std::max(8, 4 * m_zoom));
}

QPoint LayoutSurface::origin() const
{
    // A panel that fits with its margins is centred (520 view, 448 shown gives x = 36); a larger
    // one starts at the margin and moves with its scroll bar, each axis on its own.
    const QSize shown = m_panel * m_zoom;
    const QSize view = viewport()->size();
    // Centred while it fits, otherwise where the scroll bars put it.
    const int x = shown.width() + 2 * kMargin <= view.width() ? (view.width() - shown.width()) / 2
                                                               : kMargin - horizontalScrollBar()->value();
    const int y = shown.height() + 2 * kMargin <= view.height() ? (view.height() - shown.height()) / 2
                                                                 : kMargin - verticalScrollBar()->value();
    return {x, y};
}

QRect LayoutSurface::panelRect() const
{
    return {origin(), m_panel * m_zoom};
}

QRect LayoutSurface::viewRect(const session::AreaRect& r) const
{
    return {origin() + QPoint(r.x * m_zoom, r.y * m_zoom), QSize(r.width * m_zoom, r.height * m_zoom)};
}

// The result is fractional and may lie outside the panel, negative or past its far edge.
QPointF LayoutSurface::toLed(const QPointF& p) const
{
    const QPoint o = origin();
    return {(p.x() - o.x()) / m_zoom, (p.y() - o.y()) / m_zoom};
}

int LayoutSurface::areaAt(const QPoint& p) const
{
    // The selected area is hit first because it is painted on top of all others.
    const auto hit = [&](int i) { return viewRect(m_areas[static_cast<size_t>(i)].rect).contains(p); };
    if (m_selected >= 0 && hit(m_selected))
        return m_selected;
    // Then the highest index first, since areas are painted in index order and the last one lies
    // on top.
    for (int i = static_cast<int>(m_areas.size()) - 1; i >= 0; --i)
        if (hit(i))
            return i;
    return -1;
}

QRect LayoutSurface::handleRect(const QRect& v, int edges) const
{
    // A handle's centre is on the left or right edge, or midway between; the right edge uses left
    // + width, one past QRect::right(), matching the drawn rectangle's outer line.
    const int x = (edges & session::EdgeLeft) ? v.left() : (edges & session::EdgeRight) ? v.left() + v.width()
                                                                                          : v.left() + v.width() / 2;
    const int y = (edges & session::EdgeTop) ? v.top() : (edges & session::EdgeBottom) ? v.top() + v.height()
                                                                                         : v.top() + v.height() / 2;
    // A square centred on that point: with kHandle 7, three pixels on either side of it.
    return {x - kHandle / 2, y - kHandle / 2, kHandle, kHandle};
}

namespace {

// Corners first: on a small area they win over the middles.
constexpr int kHandles[] = {
    session::EdgeLeft | session::EdgeTop,     session::EdgeRight | session::EdgeTop,
    session::EdgeLeft | session::EdgeBottom,  session::EdgeRight | session::EdgeBottom,
    session::EdgeLeft, session::EdgeRight, session::EdgeTop, session::EdgeBottom,
};

} // namespace

int LayoutSurface::handleAt(const QPoint& p) const
{
    // 0 means no handle: there are none without a selected, resizable area.
    if (m_selected < 0 || !m_areas[static_cast<size_t>(m_selected)].resizable)
        return 0;
    const QRect v = viewRect(m_areas[static_cast<size_t>(m_selected)].rect);
    // The first match wins, so on a small area a corner takes a press before the middle handles
    // that overlap it.
    for (int edges : kHandles)
        if (handleRect(v, edges).adjusted(-1, -1, 1, 1).contains(p))
            return edges;
    return 0;
}

// ---- The tools' side ----

void LayoutSurface::useTool(SurfaceTool* tool)
{
    // A null tool returns to the select tool.
    m_tool = tool ? tool : m_selectTool.get();
}

void LayoutSurface::pressArea(int index)
{
    // The selection is set before the signal, so its receivers see it already in place.
    setSelectedArea(index);
    emit areaSelected(index);
}

void LayoutSurface::pressBackground()
{
    setSelectedArea(-1);
    emit backgroundSelected();
}

void LayoutSurface::repaintArea(const session::AreaRect& before, const session::AreaRect& after)
{
    // Both rectangles together, grown by the handles that stick out and the edge, cover what is
    // uncovered and what is newly covered.
    const int grow = kHandle + 2;
    viewport()->update(viewRect(before).united(viewRect(after)).adjusted(-grow, -grow, grow, grow));
}

void LayoutSurface::showDragged(int index, const session::AreaRect& rect)
{
    if (index < 0 || index >= static_cast<int>(m_areas.size()))
        return;
    session::AreaRect& shown = m_areas[static_cast<size_t>(index)].rect;
    // A move to the same LEDs repaints nothing and sends no signal.
    if (shown == rect)
        return;
    const session::AreaRect before = shown;
    shown = rect;
    // The selected area is painted over the cache, so only the two rectangles repaint; any other
    // area lives in the cache, which is rebuilt.
    if (index == m_selected)
        repaintArea(before, rect);
    else
        invalidateScene();
    // Sent for each change during the drag; areaDragged follows once at its end.
    emit areaDragging(index, rect);
}

void LayoutSurface::finishDrag(int index, const session::AreaRect& rect)
{
    if (index < 0 || index >= static_cast<int>(m_areas.size()))
        return;
    // Whether this was a resize is read before the tool returns to selecting.
    const bool resized = m_tool == m_resizeTool.get();
    m_tool = m_selectTool.get();
    emit areaDragged(index, rect, resized);
}

// ---- Painting ----

void LayoutSurface::invalidateScene()
{
    // Only marks the cache stale; the next paintEvent rebuilds it whole.
    m_sceneValid = false;
    viewport()->update();
}

// The LEDs under some view pixels, within the panel.
QRect LayoutSurface::ledsUnder(const QRect& view) const
{
    const QPoint o = origin();
    // LEDs touched even in part are included and the result is clipped to the panel: zoom 8,
    // origin x 20 and view columns 30..45 give floor(10/8) = 1 to ceil(26/8) = 4, so LEDs 1 to 3.
    const int x0 = std::max(0, static_cast<int>(std::floor(double(view.left() - o.x()) / m_zoom)));
    const int y0 = std::max(0, static_cast<int>(std::floor(double(view.top() - o.y()) / m_zoom)));
    const int x1 = std::min(m_panel.width(), static_cast<int>(std::ceil(double(view.right() + 1 - o.x()) / m_zoom)));
    const int y1 = std::min(m_panel.height(), static_cast<int>(std::ceil(double(view.bottom() + 1 - o.y()) / m_zoom)));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void LayoutSurface::paintAreaPicture(QPainter& p, int i, const QRect& exposed) const
{
    const SurfaceArea& a = m_areas[static_cast<size_t>(i)];
    const QRect view = viewRect(a.rect);
    // Painting stays within the exposed rectangle and the panel.
    const QRect shown = view & exposed & panelRect();
    if (shown.isEmpty())
        return;
    // A picture of one pixel per LED is copied only for the LEDs under the shown part, each scaled
    // to a zoom-sized square.
    if (a.picture.size() == QSize(a.rect.width, a.rect.height)) {
        const QRect leds = ledsUnder(shown) & QRect(a.rect.x, a.rect.y, a.rect.width, a.rect.height);
        p.drawImage(viewRect({leds.x(), leds.y(), leds.width(), leds.height()}), a.picture,
                    leds.translated(-a.rect.x, -a.rect.y));
    } else {
        // Being resized, or not drawn yet: the last picture stretched, or black.
        p.save();
        p.setClipRect(shown);
        // A null picture shows as black.
        if (a.picture.isNull())
            p.fillRect(view, Qt::black);
        else
            p.drawImage(view, a.picture);
        p.restore();
    }
}

QImage LayoutSurface::ledPicture() const
{
    if (m_panel.isEmpty())
        return {};
    // A picture with one pixel per LED: the border picture when it matches the panel, black
    // otherwise, then the areas in index order with the selected one last, the same stacking as on
    // the surface.
    QImage picture = m_borderPicture.size() == m_panel ? m_borderPicture.convertToFormat(QImage::Format_RGB32)
                                                       : QImage(m_panel, QImage::Format_RGB32);
    // A fresh QImage holds undefined pixels, hence the fill.
    if (m_borderPicture.size() != m_panel)
        picture.fill(Qt::black);
    QPainter p(&picture);
    const auto draw = [&](const SurfaceArea& a) {
        const QRect leds(a.rect.x, a.rect.y, a.rect.width, a.rect.height);
        if (a.picture.isNull())
            p.fillRect(leds, Qt::black);
        else
            p.drawImage(leds, a.picture);
    };
    // Pictures that do not match their rectangle are stretched to it.
    for (int i = 0; i < static_cast<int>(m_areas.size()); ++i)
        if (i != m_selected)
            draw(m_areas[static_cast<size_t>(i)]);
    if (m_selected >= 0 && m_selected < static_cast<int>(m_areas.size()))
        draw(m_areas[static_cast<size_t>(m_selected)]);
    return picture;
}

void LayoutSurface::paintGrid(QPainter& p, const QRect& region) const
{
    // Below kColumnGridZoom there is no grid at all; from there up to kGridZoom only the column
    // lines.
    if (m_zoom < kColumnGridZoom || region.isEmpty())
        return;
    // One-pixel fills rather than lines: the pen's stroker is far slower.
    const QPoint o = origin();
    const QRect leds = ledsUnder(region);
    if (m_zoom >= kGridZoom) {
        // The LED grid, faintly, so that the panel's resolution shows.
        const QColor line(255, 255, 255, 26);
        // Running to right() + 1 also draws the line on the far side of the last LED.
        for (int x = leds.left(); x <= leds.right() + 1; ++x)
            p.fillRect(QRect(o.x() + x * m_zoom, region.top(), 1, region.height()) & region, line);
        for (int y = leds.top(); y <= leds.bottom() + 1; ++y)
            p.fillRect(QRect(region.left(), o.y() + y * m_zoom, region.width(), 1) & region, line);
    }
    // The columns picture/text and dynamic areas start and end on.
    const QColor column(255, 193, 7, 90);
    const int step = doc::kColumnStep;
    // Rounds up to the first multiple of the step: step 8 and left LED 5 give (5 + 7) / 8 * 8 = 8.
    for (int x = (leds.left() + step - 1) / step * step; x <= leds.right() + 1; x += step)
        p.fillRect(QRect(o.x() + x * m_zoom, region.top(), 1, region.height()) & region, column);
}

void LayoutSurface::paintScene(QPainter& p, const QRect& exposed) const
{
    // Everything outside the panel takes the palette's dark colour.
    p.fillRect(exposed, palette().color(QPalette::Dark));
    if (m_panel.isEmpty())
        return;
    const QRect panel = panelRect();
    const QRect visible = exposed & panel;
    if (!visible.isEmpty()) {
        const QRect leds = ledsUnder(visible);
        const QRect target = viewRect({leds.x(), leds.y(), leds.width(), leds.height()});
        // Only the LEDs under the exposed part of the border picture are drawn.
        if (m_borderPicture.size() == m_panel)
            p.drawImage(target, m_borderPicture, leds);
        else
            p.fillRect(target, Qt::black);
    }
    // The selected area is skipped; paintEvent draws it over the cache.
    for (int i = 0; i < static_cast<int>(m_areas.size()); ++i)
        if (i != m_selected)
            paintAreaPicture(p, i, exposed);
    // The grid lies over the pictures and under the edges.
    paintGrid(p, visible);
    if (m_border > 0) {
        // Where areas may go: inside the border.
        p.setPen(QPen(kInnerEdge, 1, Qt::DashLine));
        // The inner rectangle, shrunk by one pixel so that the one-pixel pen draws inside it.
        p.drawRect(viewRect({m_border, m_border, m_panel.width() - 2 * m_border, m_panel.height() - 2 * m_border})
                       .adjusted(0, 0, -1, -1));
    }
    // Each area's edge, dotted white, as the operator always saw them; an
    // area stored off the controller's grid dashed in red, as a warning.
    const QPen edge(QColor(255, 255, 255, 150), 1, Qt::DotLine);
    const QPen offGrid(kOffGridEdge, 1, Qt::DashLine);
    const QPen overlap(kOverlapEdge, 2);
    for (int i = 0; i < static_cast<int>(m_areas.size()); ++i)
        if (i != m_selected) {
            const SurfaceArea& a = m_areas[static_cast<size_t>(i)];
            // Overlap takes precedence over off-grid.
            p.setPen(a.overlapping ? overlap : a.offGrid ? offGrid : edge);
            p.drawRect(viewRect(a.rect).adjusted(0, 0, -1, -1));
        }
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    // The panel's outline sits one pixel outside its top and left edges.
    p.drawRect(panel.adjusted(-1, -1, 0, 0));
}

void LayoutSurface::paintEvent(QPaintEvent* event)
{
    // Everything but the selected area is kept as a picture of the view, so
    // that dragging an area repaints only the area and what it uncovers.
    const qreal ratio = viewport()->devicePixelRatioF();
    // The cache is in device pixels, so it stays sharp on high-density screens, and it is rebuilt
    // whenever that size changes.
    const QSize pixels = viewport()->size() * ratio;
    if (!m_sceneValid || m_scene.size() != pixels) {
        m_scene = QImage(pixels, QImage::Format_RGB32);
        m_scene.setDevicePixelRatio(ratio);
        QPainter scene(&m_scene);
        paintScene(scene, QRect(QPoint(0, 0), viewport()->size()));
        m_sceneValid = true;
    }
    const QRect exposed = event->rect();
    QPainter p(viewport());
    // The exposed rectangle in logical pixels is scaled by the ratio to pick its part of the
    // cache.
    p.drawImage(QRectF(exposed), m_scene,
                QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio));
    // With no selection or no panel the cache is the whole picture.
    if (m_selected < 0 || m_panel.isEmpty())
        return;
    const SurfaceArea& a = m_areas[static_cast<size_t>(m_selected)];
    const QRect v = viewRect(a.rect);
    paintAreaPicture(p, m_selected, exposed);
    // The grid is drawn again over the selected picture, so it looks like the rest of the panel.
    paintGrid(p, v & exposed & panelRect());
    // An overlapping selected area keeps its warning colour instead of the selection colour.
    p.setPen(QPen(a.overlapping ? kOverlapEdge : kSelection, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(v.adjusted(0, 0, -1, -1));
    if (a.resizable) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(kSelection);
        for (int edges : kHandles)
            p.drawRect(handleRect(v, edges));
    }
}

// ---- Events ----

void LayoutSurface::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // In fit mode each resize refits the zoom before the scroll bars take their new ranges.
    if (m_fit) {
        const int zoom = fittingZoom();
        if (zoom != m_zoom) {
            m_zoom = zoom;
            emit zoomChanged(m_zoom);
        }
    }
    updateScrollBars();
    invalidateScene();
}

// Scrolling moves origin(), so the whole cache is stale; it is rebuilt rather than shifted by the
// offsets.
void LayoutSurface::scrollContentsBy(int, int)
{
    invalidateScene();
}

void LayoutSurface::mousePressEvent(QMouseEvent* event)
{
    // The surface takes the focus so that arrows, Delete, Space and Escape reach it.
    setFocus(Qt::MouseFocusReason);
    // A pan starts here and no tool hears of this press.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld)) {
        m_panning = true;
        m_panFrom = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    m_tool->mousePressed(event);
}

void LayoutSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_spaceHeld) {
        // A double-click on an area is reported; elsewhere it goes on to the base class.
        const int area = areaAt(event->position().toPoint());
        if (area >= 0) {
            emit areaDoubleClicked(area);
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void LayoutSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        const QPoint at = event->position().toPoint();
        const QPoint delta = at - m_panFrom;
        m_panFrom = at;
        // The content follows the hand: dragging right lowers the scroll value; the scroll bars
        // clamp it and scrollContentsBy invalidates the scene.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        return;
    }
    m_tool->mouseMoved(event);
}

void LayoutSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panning) {
        m_panning = false;
        // The hand cursor stays while Space is still held.
        viewport()->setCursor(m_spaceHeld ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    m_tool->mouseReleased(event);
}

void LayoutSurface::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120: a delta of 240 zooms two steps; smaller deltas give 0 and are
        // ignored, but the event is still accepted, so Ctrl+wheel never scrolls.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0) {
            m_fit = false;
            applyZoom(m_zoom + steps, event->position());
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool LayoutSurface::event(QEvent* event)
{
    // Tab is caught in event() because QWidget::event uses it to move the focus before
    // keyPressEvent would see it.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            emit tabPressed();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LayoutSurface::keyPressEvent(QKeyEvent* event)
{
    // Shift with an arrow nudges one LED (Shift+Left sends -1, 0); a plain arrow asks for a snap
    // in that direction.
    const bool nudge = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (m_selected >= 0)
            emit deleteRequested();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (m_selected < 0)
            break;
        const int k = event->key();
        if (nudge)
            emit nudgeRequested(k == Qt::Key_Left ? -1 : k == Qt::Key_Right ? 1 : 0,
                                k == Qt::Key_Up ? -1 : k == Qt::Key_Down ? 1 : 0);
        else
            emit snapRequested(k == Qt::Key_Left    ? session::SnapDirection::Left
                               : k == Qt::Key_Right ? session::SnapDirection::Right
                               : k == Qt::Key_Up    ? session::SnapDirection::Top
                                                    : session::SnapDirection::Bottom);
        break;
    }
    case Qt::Key_Space:
        // Swallowed; held, it turns the left button into a pan.
        if (!event->isAutoRepeat()) {
            // Auto-repeat is ignored, so holding Space sets the state once.
            m_spaceHeld = true;
            viewport()->setCursor(Qt::OpenHandCursor);
        }
        break;
    case Qt::Key_Escape:
        m_tool->cancel();
        break;
    default:
        // Unhandled keys go to the base class and return without being accepted here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LayoutSurface::keyReleaseEvent(QKeyEvent* event)
{
    // Only the real release ends the Space pan mode, not the repeated ones.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceHeld = false;
        if (!m_panning)
            viewport()->setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

} // namespace lv::editor
