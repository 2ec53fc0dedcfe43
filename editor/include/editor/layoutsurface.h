#pragma once

#include <QWidget>

namespace lv::editor {

// The middle of the main window: the selected screen's LED panel at its LED
// size, scaled to the window, with the program border's inner edge. The
// areas of the program are placed on it by the program editor.
class LayoutSurface : public QWidget {
    Q_OBJECT
public:
    explicit LayoutSurface(QWidget* parent = nullptr);

    // No screen: an empty surface.
    void clearScreen();
    void setScreen(int width, int height, int borderWidth);
    QSize panelSize() const { return m_panel; }
    int borderWidth() const { return m_border; }
    // Screen pixels per LED on the surface now.
    double scale() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect panelRect() const;

    QSize m_panel;
    int m_border = 0;
};

} // namespace lv::editor
