#pragma once

// LEDs as pictures: each LED a round-ish dot of `scale` pixels with a
// one-pixel gap, unlit LEDs dark grey, so that the matrix can be seen. A
// still picture of one frame, and an animation of a show (GIF or APNG,
// written with FFmpeg's encoders).

#include "player/frame.h"

#include <QImage>

#include <string>

namespace lv::player {

QImage ledImage(const Plane& leds, const ScreenSetup& screen, int scale = 4);

// Writes a PNG; false with the reason in error.
bool writeLedPng(const Plane& leds, const ScreenSetup& screen, const std::string& path, std::string& error,
                 int scale = 4);

struct AnimationOptions {
    std::int64_t startMs = 0;
    std::int64_t lengthMs = 10000;
    int framesPerSecond = 10; // GIF keeps delays in hundredths: 1, 2, 4, 5, 10, 20, 25, 50 or 100 keep exact times
    int scale = 4;
    Readings readings;
};

// Writes the show from startMs for lengthMs: a GIF when the name ends in
// ".gif", an animated PNG otherwise. Loops for ever.
bool writeLedAnimation(const Show& show, const std::string& path, const AnimationOptions& options, std::string& error);

} // namespace lv::player
