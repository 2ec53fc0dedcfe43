#pragma once

// What the Schedule window draws for a screen: one row per program, the
// stretches in which it plays, is not on or waits, the screen's off times and
// brightness, and the sentences its pointer and notes show. The schedule is
// the player's, taken from the programs a send would carry now and the timer
// and brightness commands the screen last took from here; the window only
// paints this and asks it what lies under the pointer.

#include "session/lastsend.h"
#include "session/workspace.h"

#include "player/schedule.h"
#include "player/show.h"

#include <string>
#include <vector>

namespace lv::session {

enum class ScheduleRange { Day, Week };

struct ScheduleRow {
    std::string name;      // the program's name
    int program = 0;       // its position in the screen's list
    int played = -1;       // its position in the show; -1 when a send leaves it out (unticked)
    std::string never;     // translated: why it can never play; empty when it can
};

struct ScheduleView {
    bool ok = false;
    std::string error;     // translated: why there is no schedule to show
    ScheduleRange range = ScheduleRange::Day;
    player::WallClock from{}, to{};
    std::vector<ScheduleRow> rows;
    std::vector<player::ScheduleSpan> spans; // the player's, from `from` to `to`
    player::Show show;                      // what a send would carry now
    player::ScreenControl control;          // as the screen was last told (what the timeline follows)
    std::vector<std::string> programNames;  // per program of the show
    // Translated lines under the timeline: what was sent when, where the
    // saved timer or brightness differ from what the screen was told, the
    // compiler's warnings.
    std::vector<std::string> notes;
    bool timerDiffers = false;
    bool brightnessDiffers = false;

    // Where a moment falls along the view, 0 at `from` and 1 at `to`, and back.
    double fractionOf(player::WallClock at) const;
    player::WallClock momentAt(double fraction) const;
    // The span holding the moment; null outside the view.
    const player::ScheduleSpan* spanAt(player::WallClock at) const;
    // Whether the row's program plays in the span (it takes turns with the
    // others that play then).
    bool plays(int row, const player::ScheduleSpan& span) const;
    // The sentence for the pointer over a row at a moment: that it plays, or
    // why it does not, with the stretch it holds for.
    std::string rowText(int row, player::WallClock at) const;
    // The sentence for the pointer over a row's name: why it never plays, or
    // that it is not ticked; empty for the others.
    std::string nameText(int row) const;
    // The sentence for the pointer over the brightness strip.
    std::string brightnessText(player::WallClock at) const;
    // Labels of the time axis: each hour of a day, each day of a week.
    struct Tick {
        double fraction = 0;
        std::string label; // empty for a tick without a label
        bool major = false;
    };
    std::vector<Tick> ticks() const;
};

// The day (from midnight) or the week (from the Monday) holding `day`, for
// screen `screen` of the workspace. The saved settings are compared with
// the last commands sent; a screen never told from here follows its saved
// settings, and a note says so.
ScheduleView buildScheduleView(const Workspace& workspace, int screen, player::WallClock day, ScheduleRange range);

// This computer's local time, as a wall clock.
player::WallClock wallClockNow();

// The moment's text for a front end: "Tue 2026-12-15 21:00".
std::string momentText(player::WallClock at);

// The line of a Play window that plays the screen from a moment of its
// clock: the moment, then what is on (or that the screen is off).
std::string clockedPlayLine(player::WallClock at, bool screenOn, int brightness, const std::string& onScreen);

} // namespace lv::session
