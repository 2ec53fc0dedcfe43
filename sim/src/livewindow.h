#pragma once

// kvsim's live window: the virtual screen as round LEDs in the panel's
// colours at the controller's brightness, playing what it holds. A plain Qt
// GUI window (kvsim is a tool beside the product, not part of it); the show
// is handed over from the link thread whenever the stored files change, and
// the screen's control (power, timer, brightness) whenever a command changes
// it, so that a command shows at once rather than with the next file.

#include "player/frame.h"
#include "player/ledcanvas.h"
#include "player/schedule.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRasterWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lv::sim {

class VirtualController;

class LiveWindow : public QRasterWindow {
public:
    // clock: the controller's clock, which the timer and the brightness by
    // time are read against.
    LiveWindow(const player::Readings& readings, std::function<player::WallClock()> clock);

    // From any thread: the show from now on; the play starts again with it.
    void setShow(std::shared_ptr<const player::Show> show);
    // From any thread: the power, the timer and the brightness from now on;
    // the play goes on.
    void setControl(const player::ScreenControl& control);

    // Takes what was handed over and draws the frame of this moment;
    // repaints when the LEDs or their light changed. Runs every 16 ms.
    void tick();

    // What the window shows now: the LEDs of its frame, the light they are
    // shown at (0 for a screen that is off), and the picture it paints.
    const player::Plane& leds() const { return m_canvas.leds(); }
    double light() const { return m_light; }
    QImage picture(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    player::Readings m_readings;
    std::function<player::WallClock()> m_clockNow;
    std::mutex m_mutex;
    std::shared_ptr<const player::Show> m_pending;
    bool m_changed = false;
    player::ScreenControl m_pendingControl;
    bool m_controlChanged = false;

    std::shared_ptr<const player::Show> m_show;
    player::ScreenControl m_control;
    double m_light = 1.0;
    player::Frame m_frame;
    mutable player::LedCanvas m_canvas;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// The light a screen shows at for a level of 0 (dimmest) to 15, or 0 when
// it is off.
double lightOf(bool screenOn, int level);

// Hands the controller's show and control to the window now and whenever a
// file or a command changes them (the callbacks it had before still run
// first). The window must outlive the controller's link.
void attachLiveWindow(VirtualController& controller, LiveWindow& window, int pixelOrder, const std::string& codePage);

} // namespace lv::sim
