#pragma once

// LEDs drawn live, for windows that show a playing screen: round LEDs in the
// panel's colours, scaled to the space they are given. Each LED is one pixel
// of a small colour picture, scaled up without smoothing; a mask with a
// round hole per LED, drawn once for each size, lies over it. So one frame
// costs one scaled copy and one blend, whatever the LEDs show, and a frame
// whose LEDs did not change costs nothing (setLeds says so, and a window
// repaints only then).

#include "player/frame.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace lv::player {

class LedCanvas {
public:
    void setScreen(const ScreenSetup& screen);
    const ScreenSetup& screen() const { return m_screen; }
    // 0.0 (dark) to 1.0 (full): lit LEDs are shown this bright.
    void setBrightness(double level);

    // Takes the LEDs of a frame; false when they are the ones shown already.
    bool setLeds(const Plane& leds);
    const Plane& leds() const { return m_leds; }

    // Where the LEDs go in a space of `size`: whole pixels per LED, centred.
    QRect placement(const QSize& size) const;
    // Draws the LEDs into `target` (a space as large as given to placement()).
    void paint(QPainter& painter, const QRect& target);

    // The colour picture, one pixel per LED (unlit LEDs dark grey).
    const QImage& colours() const { return m_colours; }

private:
    void redrawColours();
    void redrawMask(int pitch);

    ScreenSetup m_screen;
    double m_brightness = 1.0;
    Plane m_leds;
    QImage m_colours;
    QImage m_mask;
    int m_maskPitch = 0;
    QSize m_maskLeds;
    std::uint32_t m_palette[8] = {};
};

} // namespace lv::player
