#include "livewindow.h"

#include <QPainter>

#include <chrono>

namespace lv::sim {

LiveWindow::LiveWindow(const player::Readings& readings) : m_readings(readings)
{
    setTitle(QStringLiteral("kvsim"));
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
}

void LiveWindow::setShow(std::shared_ptr<const player::Show> show, double brightness)
{
    std::lock_guard lock(m_mutex);
    m_pending = std::move(show);
    m_pendingBrightness = brightness;
    m_changed = true;
}

void LiveWindow::tick()
{
    bool resized = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_changed) {
            m_changed = false;
            resized = !m_show || m_show->screen.width != m_pending->screen.width
                || m_show->screen.height != m_pending->screen.height;
            m_show = m_pending;
            m_canvas.setScreen(m_show->screen);
            m_canvas.setBrightness(m_pendingBrightness);
            m_clock.restart();
            m_frame = {};
        }
    }
    if (!m_show)
        return;
    if (resized) {
        const int pitch = std::clamp(std::min(1200 / std::max(m_show->screen.width, 1),
                                              600 / std::max(m_show->screen.height, 1)), 1, 12);
        resize(m_show->screen.width * pitch, m_show->screen.height * pitch);
    }
    player::drawFrameAt(*m_show, std::chrono::milliseconds(m_clock.elapsed()), m_readings, m_frame);
    if (m_canvas.setLeds(m_frame.leds) || resized)
        update();
}

void LiveWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    m_canvas.paint(painter, QRect(QPoint(0, 0), size()));
}

} // namespace lv::sim
