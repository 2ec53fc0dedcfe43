#pragma once

// What the screen shows at time t: a function of what the controller holds,
// the time since it started playing and the sensor readings. Nothing is
// advanced tick by tick, so any moment can be asked for in any order.

#include "player/schedule.h"
#include "player/show.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::player {

// What one area shows at the moment.
struct AreaState {
    int area = 0;          // position in its program (or in the dynamic block)
    bool dynamic = false;
    Area::Kind kind = Area::Kind::PictureText;
    int page = -1;         // from 0; -1 for sensors and areas without pages
    int pageCount = 0;
    int screen = 0;        // the part of the page being shown
    int screens = 1;
    Method method = Method::Static;
    bool entering = false; // still moving in (else holding)
    std::int64_t remainingMs = 0; // until this area's next page (or next part of the page)
};

struct Frame {
    Plane leds;
    int program = -1;      // position in the show; -1 when it holds none
    std::string programName;
    std::int64_t programElapsedMs = 0;
    std::int64_t programRemainingMs = 0;
    std::vector<AreaState> areas;
    // As the schedule has it (frames at a wall-clock moment): the screen
    // switched on, and its brightness, 0 dimmest to 15. The LEDs stay as the
    // program lights them; showing them dimmer is the viewer's.
    bool screenOn = true;
    int brightness = 15;

    // One line for a status bar: program, then each area's page, method and
    // remaining time.
    std::string describe() const;
};

// The frame at t (from the moment the show started; it loops).
Frame frameAt(const Show& show, std::chrono::milliseconds t, const Readings& readings = {});
// The same into a frame kept between calls, so that a player asked for frame
// after frame allocates nothing.
void drawFrameAt(const Show& show, std::chrono::milliseconds t, const Readings& readings, Frame& into);

// The frame at a moment of the controller's clock: the program the schedule
// plays then, at the point of its turn; dark when the screen is off, and
// only the dynamic areas when no program may play.
Frame frameAtClock(const Show& show, const ScreenControl& control, WallClock at, const Readings& readings = {});
void drawFrameAtClock(const Show& show, const ScreenControl& control, WallClock at, const Readings& readings,
                      Frame& into);

// The still picture of a program: every area's first page fully shown, the
// border at rest. Program -1: the one playing at time 0.
Frame settledFrame(const Show& show, int program = 0, const Readings& readings = {});

// One area's page fully shown (its first part standing in its window, as
// Static shows it), as a plane the size of the page's window (the area's
// box; for a pixel page its packed rows): what the editor's surface compares
// against its own first page. A window beyond 16384 LEDs wide or 16 Mi LEDs
// in all is cut at the right and bottom.
Plane fullyShownPage(const Area& area, int page, const Readings& readings = {});

// The LED colour of plane bits as 0x00RRGGBB on this screen (0 unlit).
std::uint32_t ledRgb(std::uint8_t planes, const ScreenSetup& screen);

} // namespace lv::player
