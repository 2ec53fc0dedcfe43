#pragma once

// kvsim's live window: the virtual screen as round LEDs in the panel's
// colours at the controller's brightness, playing what it holds. A plain Qt
// GUI window (kvsim is a tool beside the product, not part of it); the show
// is handed over from the link thread whenever the stored files change.

#include "player/frame.h"
#include "player/ledcanvas.h"

#include <QElapsedTimer>
#include <QRasterWindow>
#include <QTimer>

#include <memory>
#include <mutex>

namespace lv::sim {

class LiveWindow : public QRasterWindow {
public:
    LiveWindow(const player::Readings& readings);

    // From any thread: the show from now on, and the brightness (0.0-1.0;
    // 0 for a screen turned off). The play starts again with a new show.
    void setShow(std::shared_ptr<const player::Show> show, double brightness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    player::Readings m_readings;
    std::mutex m_mutex;
    std::shared_ptr<const player::Show> m_pending;
    double m_pendingBrightness = 1.0;
    bool m_changed = false;

    std::shared_ptr<const player::Show> m_show;
    player::Frame m_frame;
    player::LedCanvas m_canvas;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace lv::sim
