#pragma once

// When a controller plays what: each program's dates, daily windows and
// weekdays as its file carries them, the switch timer, the power state and
// the brightness plan as their commands carry them, and a wall clock. Like
// the frame, the schedule is a function of those and the moment asked for:
// nothing advances, so a timeline, "as at" and a clock running fast all come
// from the same answer. The choices the format leaves to the controller are
// in model.h, under "The schedule".

#include "player/show.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::player {

// The controller's wall clock: a local date and time, no time zone.
using WallClock = std::chrono::local_time<std::chrono::milliseconds>;

// "2026-12-15 21:00", "2026-12-15 21:00:30" or "2026-12-15T21:00"; nullopt
// for anything else, or a date that does not exist.
std::optional<WallClock> parseWallClock(std::string_view text);
// "2026-12-15 21:00:30" (the seconds only when not 0, with seconds = true always).
std::string formatWallClock(WallClock at, bool seconds = false);

// What the screen is told besides its programs: the power command, the
// switch timer and the brightness plan, as last received.
struct ScreenControl {
    bool powered = true;
    bool timerSet = false;
    std::vector<DayWindow> onWindows; // the timer's on periods
    std::array<std::uint8_t, 48> levels = filled(15); // per half hour from midnight, 0 dimmest to 15
    bool brightnessByTime = false;

    static std::array<std::uint8_t, 48> filled(std::uint8_t level)
    {
        std::array<std::uint8_t, 48> a;
        a.fill(level);
        return a;
    }
};

// Takes one command payload as sent (screen power A3 00, timer on/off A3 01,
// cancel timer A3 08, brightness A3 02) into the control state. false, and
// the state untouched, for any other payload or one that does not hold what
// its header says.
bool applyControlPayload(ScreenControl& control, ByteView payload);

// Why a program does or does not play at a moment.
enum class Why {
    Plays,         // eligible and on the screen now
    WaitsItsTurn,  // eligible: another eligible program has its turn
    BeforeItsDates,
    AfterItsDates,
    OutsideItsHours,
    NotThisWeekday,
    ScreenOff,     // the switch timer has the screen off
    PoweredOff,    // the screen was switched off by command
};
const char* whyName(Why why); // a short English key for scripts: "plays", "outside-hours", ...

struct ScheduleState {
    bool screenOn = true;
    int brightness = 15;          // 0-15
    int playing = -1;             // the program on the screen, its position in the show; -1 none
    std::int64_t programElapsedMs = 0;
    std::int64_t sinceMidnightMs = 0;
    std::vector<Why> programs;    // one per program of the show
};

// The state at a moment.
ScheduleState scheduleAt(const Show& show, const ScreenControl& control, WallClock at);

// A stretch of time in which nothing about the schedule changes.
struct ScheduleSpan {
    WallClock from, to;
    bool screenOn = true;
    int brightness = 15;
    std::vector<Why> programs; // Plays for every eligible program (they take turns), else why not
    bool idle() const;         // on with nothing to play
};
// Spans from `from` to `to`, one per stretch in which nothing changes
// (stretches run on across midnight when the next day starts alike).
std::vector<ScheduleSpan> scheduleTimeline(const Show& show, const ScreenControl& control, WallClock from,
                                           WallClock to);

// Why a program can never play, looking from a moment on.
enum class NeverCause {
    DatesOver,          // its end date is before today
    EndBeforeStart,     // its end date is before its start date
    NoWeekday,          // no weekday is ticked
    EmptyWindows,       // every daily window is empty (its end equals its start)
    NoWeekdayInDates,   // none of its dates falls on one of its weekdays
    OffDuringWindows,   // the switch timer has the screen off whenever its windows are open
    PoweredOff,         // the screen is switched off by command
};
const char* neverCauseName(NeverCause cause);
struct NeverPlays {
    int program = 0;
    NeverCause cause = NeverCause::DatesOver;
};
std::vector<NeverPlays> neverPlaying(const Show& show, const ScreenControl& control, WallClock now);

} // namespace lv::player
