#include "editor/layoutsurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lv::editor {

LayoutSurface::LayoutSurface(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setMinimumSize(200, 120);
}

void LayoutSurface::clearScreen()
{
    m_panel = {};
    m_border = 0;
    update();
}

void LayoutSurface::setScreen(int width, int height, int borderWidth)
{
    m_panel = QSize(std::max(0, width), std::max(0, height));
    m_border = std::clamp(borderWidth, 0, std::min(width, height) / 2);
    update();
}

double LayoutSurface::scale() const
{
    if (m_panel.isEmpty())
        return 1.0;
    // Whole LEDs where the window has room (easier to place areas on), and
    // never so small that the panel disappears.
    const double fit = std::min((width() - 16.0) / m_panel.width(), (height() - 16.0) / m_panel.height());
    return fit >= 1.0 ? std::floor(std::min(fit, 8.0)) : std::max(fit, 0.1);
}

QRect LayoutSurface::panelRect() const
{
    const double s = scale();
    const QSize shown(static_cast<int>(m_panel.width() * s), static_cast<int>(m_panel.height() * s));
    // Centred in the visible surface; never pushed out at the top or left.
    return QRect(QPoint(std::max(0, (width() - shown.width()) / 2), std::max(0, (height() - shown.height()) / 2)),
                 shown);
}

QSize LayoutSurface::sizeHint() const
{
    return {520, 300};
}

void LayoutSurface::paintEvent(QPaintEvent*)
{
    if (m_panel.isEmpty())
        return;
    QPainter p(this);
    const QRect panel = panelRect();
    p.fillRect(panel, Qt::black);
    const double s = scale();
    if (s >= 4.0) {
        // The LED grid, faintly, so that the operator sees the panel's resolution.
        p.setPen(QColor(40, 40, 40));
        for (int x = 1; x < m_panel.width(); ++x)
            p.drawLine(panel.left() + int(x * s), panel.top(), panel.left() + int(x * s), panel.bottom());
        for (int y = 1; y < m_panel.height(); ++y)
            p.drawLine(panel.left(), panel.top() + int(y * s), panel.right(), panel.top() + int(y * s));
    }
    if (m_border > 0) {
        p.setPen(QPen(QColor(229, 57, 53), 1, Qt::DashLine));
        const int inset = static_cast<int>(m_border * s);
        p.drawRect(panel.adjusted(inset, inset, -inset - 1, -inset - 1));
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(panel.adjusted(0, 0, -1, -1));
}

} // namespace lv::editor
