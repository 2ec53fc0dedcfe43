#pragma once

#include "session/arealayout.h"

#include <QAbstractScrollArea>

class QPainter;
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace lv::editor {

class SurfaceTool;
class SelectTool;
class MoveTool;
class ResizeTool;

// One area as the surface shows it: its place in LEDs, what the screen will
// show in it, and whether its size may be dragged (a sensor area takes the
// size of its sample).
struct SurfaceArea {
    session::AreaRect rect;
    QImage picture;
    QString name;
    int type = 0;
    bool resizable = true;
    // Stored off the controller's grid of 8 columns: shown where the
    // controller draws it, its edge marked.
    bool offGrid = false;
    // Covers another area of the program (the program cannot be left or
    // sent so): outlined in red, solid, until the overlap is gone.
    bool overlapping = false;
};

// The middle of the main window: the selected screen's LED panel at its LED
// size, one LED drawn as 1 to 16 pixels, the program's border on it and the
// areas of the program with their pictures. Areas are selected, moved and
// resized with the mouse (each job a tool of its own); a whole drag is
// reported once, when it ends, in whole LEDs and inside the border (the
// session's rules decide where an area may go). Ctrl+wheel zooms about the
// pointer, the middle button or Space with the left button pans, and the LED
// grid shows from 6 pixels a LED. Picture/text and dynamic areas move on the
// controller's grid of 8 columns, which shows from 3 pixels a LED.
class LayoutSurface : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LayoutSurface(QWidget* parent = nullptr);
    ~LayoutSurface() override;

    // No screen: an empty surface.
    void clearScreen();
    void setScreen(int width, int height, int borderWidth);
    QSize panelSize() const { return m_panel; }
    int borderWidth() const { return m_border; }
    session::InnerBounds bounds() const;
    // The screen-sized picture of the program's border (black where there is none).
    void setBorderPicture(const QImage& picture);

    void setAreas(std::vector<SurfaceArea> areas);
    const std::vector<SurfaceArea>& areas() const { return m_areas; }
    void setAreaPicture(int index, const QImage& picture);
    // The selected area, drawn on top with its grab handles; -1 for none.
    void setSelectedArea(int index);
    int selectedArea() const { return m_selected; }
    // The panel as the LEDs show it, one pixel per LED: the border and the
    // area pictures in the order the surface draws them, without the marks
    // drawn for the operator (edges, handles, grid).
    QImage ledPicture() const;

    // ---- Zoom ----
    // The LED grid shows from kGridZoom pixels a LED, the grid of 8 columns
    // that picture/text and dynamic areas are placed on from kColumnGridZoom.
    static constexpr int kMinZoom = 1, kMaxZoom = 16, kGridZoom = 6, kColumnGridZoom = 3;
    // Screen pixels per LED now.
    int zoom() const { return m_zoom; }
    double scale() const { return m_zoom; }
    bool fitsWindow() const { return m_fit; }
    void setZoom(int pixelsPerLed);
    void zoomIn();
    void zoomOut();
    // The largest whole zoom at which the panel fits the window; kept while
    // the window is resized, until the operator zooms.
    void fitToWindow();

    // ---- Coordinates (viewport pixels and LEDs) ----
    QRect panelRect() const;
    QRect viewRect(const session::AreaRect& leds) const;
    QPointF toLed(const QPointF& viewPoint) const;
    // The area under a viewport point, the selected one first; -1 for none.
    int areaAt(const QPoint& viewPoint) const;
    // The edges (session::AreaEdge bits) of the selected area's grab handle
    // under the point; 0 for none.
    int handleAt(const QPoint& viewPoint) const;

    // ---- For the tools ----
    // Shows an area at a place it is being dragged to, repainting only what changed.
    void showDragged(int index, const session::AreaRect& rect);
    // A drag ended at rect (unchanged: nothing is reported).
    void finishDrag(int index, const session::AreaRect& rect);
    void useTool(SurfaceTool* tool);
    SelectTool* selectTool() const { return m_selectTool.get(); }
    MoveTool* moveTool() const { return m_moveTool.get(); }
    ResizeTool* resizeTool() const { return m_resizeTool.get(); }
    void pressArea(int index);
    void pressBackground();

    QSize sizeHint() const override;

signals:
    void areaSelected(int index);
    // A double click on an area.
    void areaDoubleClicked(int index);
    void backgroundSelected();
    // A move or a resize ended: one step for the operator.
    void areaDragged(int index, const session::AreaRect& rect, bool resized);
    // Where an area being dragged is shown now (the drag has not ended).
    void areaDragging(int index, const session::AreaRect& rect);
    void deleteRequested();
    void snapRequested(session::SnapDirection direction);
    void nudgeRequested(int dx, int dy);
    // Tab on the surface: back to the tree, on the selected area's node.
    void tabPressed();
    void zoomChanged(int pixelsPerLed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QPoint origin() const;
    void updateScrollBars();
    void applyZoom(int zoom, const QPointF& anchor);
    int fittingZoom() const;
    QRect handleRect(const QRect& view, int edges) const;
    void repaintArea(const session::AreaRect& before, const session::AreaRect& after);
    QRect ledsUnder(const QRect& view) const;
    void invalidateScene();
    void paintScene(QPainter& painter, const QRect& exposed) const;
    void paintAreaPicture(QPainter& painter, int index, const QRect& exposed) const;
    void paintGrid(QPainter& painter, const QRect& region) const;

    QSize m_panel;
    int m_border = 0;
    QImage m_borderPicture;
    std::vector<SurfaceArea> m_areas;
    int m_selected = -1;
    int m_zoom = 1;
    bool m_fit = true;

    std::unique_ptr<SelectTool> m_selectTool;
    std::unique_ptr<MoveTool> m_moveTool;
    std::unique_ptr<ResizeTool> m_resizeTool;
    SurfaceTool* m_tool = nullptr;

    // Everything but the selected area, as the view shows it.
    QImage m_scene;
    bool m_sceneValid = false;

    bool m_spaceHeld = false;
    bool m_panning = false;
    QPoint m_panFrom;
};

} // namespace lv::editor
