/*
 * Runs the live window. setShow and setControl, called from the link thread, only put the new show
 * and control aside under the mutex. tick, run every 16 ms by a timer on the GUI thread, takes
 * them over. It then works out power and brightness from the schedule at the controller's clock,
 * draws the frame for the elapsed play time into the canvas and repaints when something visible
 * changed. attachLiveWindow chains into the controller's callbacks so that stored files and
 * display commands reach the window.
 */
#include "livewindow.h"

#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace lv::sim {

// Level 0 gives (0 + 1) / 16 = 0.0625, level 7 gives 0.5 and level 15 gives 1.0; levels outside 0
// to 15 are clamped first.
double lightOf(bool screenOn, int level)
{
    // Level 0 still gives light: only power and the timer make the screen dark.
    return screenOn ? (std::clamp(level, 0, 15) + 1) / 16.0 : 0.0;
}

LiveWindow::LiveWindow(const player::Readings& readings, std::function<player::WallClock()> clock)
    : m_readings(readings)
    , m_clockNow(std::move(clock))
{
    setTitle(QStringLiteral("kvsim"));
    // Measures play time from the moment a show was taken over; tick restarts it with each new
    // show.
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    // The timer is a member, so it stops with the window and the lambda never outlives this.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
}

void LiveWindow::setShow(std::shared_ptr<const player::Show> show)
{
    std::lock_guard lock(m_mutex);
    m_pending = std::move(show);
    m_changed = true;
}

void LiveWindow::setControl(const player::ScreenControl& control)
{
    std::lock_guard lock(m_mutex);
    m_pendingControl = control;
    m_controlChanged = true;
}

void LiveWindow::tick()
{
    bool resized = false;
    {
        std::lock_guard lock(m_mutex);
        // Nothing is taken over until some show has been handed over. The window is resized only
        // when the screen's size changes, so a size the user set survives new files of the same
        // geometry.
        if (m_changed && m_pending) {
            m_changed = false;
            resized = !m_show || m_show->screen.width != m_pending->screen.width
                || m_show->screen.height != m_pending->screen.height;
            m_show = m_pending;
            m_canvas.setScreen(m_show->screen);
            // The current light is set again with the new screen, and the old frame is cleared so
            // nothing of the last show carries over.
            m_canvas.setBrightness(m_light);
            m_clock.restart();
            m_frame = {};
        }
        if (m_controlChanged) {
            m_controlChanged = false;
            m_control = m_pendingControl;
        }
    }
    if (!m_show)
        return;
    if (resized) {
        // Pixels per LED, chosen to fit about 1200 by 600 and kept within 1 to 12. A 128 by 32
        // screen gives min(1200/128 = 9, 600/32 = 18) = 9, so a 1152 by 288 window.
        const int pitch = std::clamp(std::min(1200 / std::max(m_show->screen.width, 1),
                                              600 / std::max(m_show->screen.height, 1)), 1, 12);
        resize(m_show->screen.width * pitch, m_show->screen.height * pitch);
    }
    // The power, the timer and the brightness at the controller's clock;
    // the programs play on from the last file as before.
    const player::ScheduleState state = player::scheduleAt(*m_show, m_control, m_clockNow());
    const double light = lightOf(state.screenOn, state.brightness);
    // An exact comparison is enough, since every value comes from the same formula in lightOf.
    const bool relit = light != m_light;
    if (relit) {
        m_light = light;
        m_canvas.setBrightness(light);
    }
    player::drawFrameAt(*m_show, std::chrono::milliseconds(m_clock.elapsed()), m_readings, m_frame);
    // A screen that is off shows nothing at all (a dimmed LED still glows).
    if (!state.screenOn)
        std::fill(m_frame.leds.leds.begin(), m_frame.leds.leds.end(), std::uint8_t(0));
    // Repaints only when the LEDs, the window size or the light changed, so an unchanged frame
    // costs no paint.
    if (m_canvas.setLeds(m_frame.leds) || resized || relit)
        update();
}

QImage LiveWindow::picture(const QSize& size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    m_canvas.paint(painter, QRect(QPoint(0, 0), size));
    return image;
}

void LiveWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    m_canvas.paint(painter, QRect(QPoint(0, 0), size()));
}

// The lambdas hold the controller and the window by reference. The callbacks they replace are
// copied and still run first, and the final show() hands over the state the controller already
// holds.
void attachLiveWindow(VirtualController& controller, LiveWindow& window, int pixelOrder, const std::string& codePage)
{
    // Called on the link thread with the controller's state as it is after
    // the change; the window takes it over on its own thread.
    const auto show = [&controller, &window, pixelOrder, codePage] {
        // The show is built on the link thread and shared read-only with the GUI thread through
        // the shared_ptr.
        window.setShow(std::make_shared<const player::Show>(showOf(controller, pixelOrder, codePage)));
        window.setControl(controlOf(controller));
    };
    const auto control = [&controller, &window] { window.setControl(controlOf(controller)); };
    // Whatever callback was set before, such as main's PNG drawing, is kept and called ahead of
    // the window's.
    const auto stored = controller.onStorageChanged;
    controller.onStorageChanged = [stored, show] {
        if (stored)
            stored();
        show();
    };
    const auto displayed = controller.onDisplayChanged;
    controller.onDisplayChanged = [displayed, control] {
        if (displayed)
            displayed();
        control();
    };
    show();
}

} // namespace lv::sim
