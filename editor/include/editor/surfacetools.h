#pragma once

#include "session/arealayout.h"

#include <QPointF>

class QMouseEvent;

namespace lv::editor {

class LayoutSurface;

// The mouse jobs of the layout surface, one class each: the surface hands
// its mouse events to the tool in use. Selecting decides what a press means
// and hands a drag on to moving or resizing, which give the surface back to
// selecting when the button is released.
class SurfaceTool {
public:
    explicit SurfaceTool(LayoutSurface& surface)
        : m_surface(surface)
    {
    }
    virtual ~SurfaceTool() = default;
    virtual void mousePressed(QMouseEvent* event) = 0;
    virtual void mouseMoved(QMouseEvent* event) = 0;
    virtual void mouseReleased(QMouseEvent* event) = 0;
    // The drag is abandoned (Escape, a new screen): put things back.
    virtual void cancel() {}

protected:
    LayoutSurface& m_surface;
};

// Picks the area under the pointer (or the background), sets the cursor for
// what a press would do there, and starts a move or a resize.
class SelectTool : public SurfaceTool {
public:
    using SurfaceTool::SurfaceTool;
    void mousePressed(QMouseEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
};

// Drags an area by its body; its size stays.
class MoveTool : public SurfaceTool {
public:
    using SurfaceTool::SurfaceTool;
    void begin(int area, const QPointF& ledPoint);
    void mousePressed(QMouseEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void cancel() override;

private:
    int m_area = -1;
    QPointF m_from;
    session::AreaRect m_start, m_now;
};

// Drags one or two edges of an area by a grab handle.
class ResizeTool : public SurfaceTool {
public:
    using SurfaceTool::SurfaceTool;
    void begin(int area, int edges, const QPointF& ledPoint);
    void mousePressed(QMouseEvent* event) override;
    void mouseMoved(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void cancel() override;

private:
    int m_area = -1;
    int m_edges = 0;
    QPointF m_from;
    session::AreaRect m_start, m_now;
};

} // namespace lv::editor
