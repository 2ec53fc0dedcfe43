// The schedule: which program may play at a moment of the controller's
// clock, which one does, and how the screen is switched and lit. The rules
// the controller leaves open are chosen in model.h ("The schedule").

#include "player/schedule.h"

#include "internal.h"

#include "player/model.h"

#include "protocol/byteorder.h"

#include <algorithm>
#include <cstdio>

namespace lv::player {

using namespace detail;

namespace {

using namespace std::chrono;

// The length of a day in seconds. Boundaries and timeline pieces run up to it. Window ends are
// reduced modulo it, and timer times are clamped to it.
constexpr int kDaySeconds = 86400;

// The calendar facts of one local day that the play rules are tested against.
struct Day {
    std::int64_t key = 0; // as FileDate::key
    int weekday = 0;      // 0 Monday to 6 Sunday
};

Day dayOf(local_days d)
{
    const year_month_day ymd{d};
    Day day;
    // Keys sort like dates. For example, 2024-03-05 gives 2024 * 1000000 + 3 * 1000 + 5 =
    // 2024003005.
    day.key = std::int64_t(int(ymd.year())) * 1000000 + unsigned(ymd.month()) * 1000 + unsigned(ymd.day());
    // The ISO encoding runs from 1 (Monday) to 7 (Sunday), so subtracting one gives the bit index
    // tested in PlayRules::weekdays. Sunday, 7, becomes bit 6.
    day.weekday = static_cast<int>(weekday{d}.iso_encoding()) - 1;
    return day;
}

// Decodes one packed BCD byte, tens in the high nibble and units in the low. For example, 0x23
// gives 2 * 10 + 3 = 23.
int bcd(int byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// What the program's own rules say of this moment (Plays when they allow it).
Why ownWhy(const PlayRules& rules, const Day& day, int second)
{
    // Both date bounds are inclusive, because only a key strictly outside them fails.
    if (rules.startDate && day.key < rules.startDate->key())
        return Why::BeforeItsDates;
    if (rules.endDate && day.key > rules.endDate->key())
        return Why::AfterItsDates;
    if (!(rules.weekdays & (1u << day.weekday)))
        return Why::NotThisWeekday;
    if (!rules.windows.empty()
        && std::none_of(rules.windows.begin(), rules.windows.end(),
                        [second](const DayWindow& w) { return w.contains(second); }))
        return Why::OutsideItsHours;
    return Why::Plays;
}

// With no timer set the screen is always on. A timer with no periods follows the model's choice.
// Otherwise the screen is on while any period contains the second.
bool timerOn(const ScreenControl& control, int second)
{
    if (!control.timerSet)
        return true;
    if (control.onWindows.empty())
        return model::kTimerWithoutPeriodsKeepsOn;
    return std::any_of(control.onWindows.begin(), control.onWindows.end(),
                       [second](const DayWindow& w) { return w.contains(second); });
}

// What holds from a second of a day until the next boundary.
struct Stretch {
    // True while the screen is both powered and inside its timer.
    bool on = true;
    // The level of the half hour holding the stretch's first second.
    int brightness = model::kUntoldBrightness;
    // One reason per program, indexed like show.programs. Here it is never WaitsItsTurn, because
    // turns are assigned only by scheduleAt.
    std::vector<Why> why;
    bool operator==(const Stretch&) const = default;
};

// Fills `into` in place, so callers can reuse one Stretch across boundaries without reallocating
// `why`.
void stretchAt(const Show& show, const ScreenControl& control, const Day& day, int second, Stretch& into)
{
    const bool timer = timerOn(control, second);
    into.on = control.powered && timer;
    // There are 48 half-hour levels. For example, 45000 s (12:30) / 1800 picks index 25. Callers
    // pass boundary seconds below kDaySeconds, which keeps the index under 48.
    into.brightness = std::min<int>(control.levels[static_cast<std::size_t>(second / 1800)], model::kBrightestLevel);
    into.why.resize(show.programs.size());
    for (std::size_t p = 0; p < show.programs.size(); ++p) {
        Why w = ownWhy(show.programs[p].rules, day, second);
        // A program's own reason comes first: it says more than "the screen
        // is off" about a program that would not play anyway.
        if (w == Why::Plays && !control.powered)
            w = Why::PoweredOff;
        else if (w == Why::Plays && !timer)
            w = Why::ScreenOff;
        into.why[p] = w;
    }
}

// The seconds of a day at which something may change: midnight, every
// window's ends, the timer's and every half hour (brightness).
std::vector<int> boundaries(const Show& show, const ScreenControl& control)
{
    std::vector<int> b;
    // The 48 half-hour starts. These include 0, so midnight is always the first boundary.
    for (int s = 0; s < kDaySeconds; s += 1800)
        b.push_back(s);
    const auto add = [&b](const DayWindow& w) {
        // A timer end clamped to kDaySeconds wraps to 0, which is already present.
        b.push_back(w.from % kDaySeconds);
        b.push_back(w.to % kDaySeconds);
    };
    for (const Program& p : show.programs)
        std::for_each(p.rules.windows.begin(), p.rules.windows.end(), add);
    if (control.timerSet)
        std::for_each(control.onWindows.begin(), control.onWindows.end(), add);
    // Sorting and removing duplicates give the strictly increasing list that scheduleAt,
    // scheduleTimeline and neverPlaying walk.
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

// Compares only the screen state and which programs play. A brightness change, or a change in why
// a program does not play, does not restart the turns.
bool sameTurns(const Stretch& a, const Stretch& b)
{
    if (a.on != b.on || a.why.size() != b.why.size())
        return false;
    for (std::size_t p = 0; p < a.why.size(); ++p)
        if ((a.why[p] == Why::Plays) != (b.why[p] == Why::Plays))
            return false;
    return true;
}

// An impossible date such as February 30 gives nullopt, and neverPlaying then skips its weekday
// check.
std::optional<local_days> daysOf(const FileDate& d)
{
    const year_month_day ymd{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}};
    if (!ymd.ok())
        return std::nullopt;
    return local_days{ymd};
}

} // namespace

// Accepts "YYYY-MM-DD HH:MM" with a space or 'T' between date and time, optionally followed by
// ":SS" and nothing else. Years below 1 and out-of-range fields give nullopt.
std::optional<WallClock> parseWallClock(std::string_view text)
{
    const std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    char sep = 0;
    // %n records how many characters were read but is not counted in sscanf's result, so a full
    // match returns 6.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &used) != 6)
        return std::nullopt;
    // Any remaining text must be exactly ":SS" running to the end. In "2024-03-05 08:30:15", used
    // is 16 and ":15" adds 3, reaching the size of 19.
    if (static_cast<std::size_t>(used) < s.size()) {
        int more = 0;
        if (std::sscanf(s.c_str() + used, ":%2d%n", &sec, &more) != 1 || static_cast<std::size_t>(used + more) != s.size())
            return std::nullopt;
    }
    if ((sep != ' ' && sep != 'T') || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || y < 1)
        return std::nullopt;
    return WallClock{local_days{ymd}} + hours{h} + minutes{mi} + seconds{sec};
}

std::string formatWallClock(WallClock at, bool withSeconds)
{
    const local_days d = floor<days>(at);
    const year_month_day ymd{d};
    // Anything below a whole second is dropped by duration_cast.
    const std::int64_t s = duration_cast<seconds>(at - d).count();
    char out[40];
    // Seconds are written when asked for, or when the time is not on a whole minute, so no seconds
    // are lost. The space separator is one parseWallClock accepts.
    if (withSeconds || s % 60)
        std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), int(s / 3600), int(s / 60 % 60), int(s % 60));
    else
        std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), int(s / 3600), int(s / 60 % 60));
    return out;
}

// Reads a control packet whose byte 0 is 0xA3 and byte 1 the command. Byte 2 must be 0x01, and
// bytes 3 and 4 hold the little-endian length of everything after them (n - 5). Any layout that
// does not match returns false and leaves `control` unchanged.
bool applyControlPayload(ScreenControl& control, ByteView p)
{
    const std::size_t n = p.size();
    if (n < 5 || p[0] != 0xA3)
        return false;
    const auto le16 = [&p](std::size_t at) { return protocol::loadLe16(p.data() + at); };
    switch (p[1]) {
    case 0x00: // power: 1 on, 0 or 2 off
        if (n != 6 || p[2] != 0x01 || le16(3) != 1 || p[5] > 2)
            return false;
        control.powered = p[5] == 1;
        return true;
    case 0x01: { // timer: N groups of on hour, on minute, off hour, off minute (BCD)
        // The length must be the count byte plus 4 bytes per group. Two groups give n = 5 + 1 + 8
        // = 14, le16(3) = 9 and p[5] = 2.
        if (n < 6 || p[2] != 0x01 || le16(3) != n - 5 || std::size_t(p[5]) * 4 + 1 != n - 5)
            return false;
        std::vector<DayWindow> windows;
        for (std::size_t g = 0; g < p[5]; ++g) {
            const std::uint8_t* q = p.data() + 6 + g * 4;
            // Hours and minutes become seconds of the day. For example, 0x08 0x30 gives (8 * 60 +
            // 30) * 60 = 30600, and anything past midnight is clamped to 86400.
            windows.push_back({std::min((bcd(q[0]) * 60 + bcd(q[1])) * 60, kDaySeconds),
                               std::min((bcd(q[2]) * 60 + bcd(q[3])) * 60, kDaySeconds)});
        }
        control.timerSet = true;
        control.onWindows = std::move(windows);
        return true;
    }
    case 0x08: // cancel the timer
        if (n != 5)
            return false;
        control.timerSet = false;
        control.onWindows.clear();
        return true;
    case 0x02: // brightness: one level, or 48 half hours
        // One level at p[6] fills all 48 half hours, clamped to the brightest level.
        if (n == 7 && p[2] == 0x01 && le16(3) == 2 && p[5] == 1) {
            control.levels.fill(std::min<std::uint8_t>(p[6], model::kBrightestLevel));
            control.brightnessByTime = false;
            return true;
        }
        // 48 levels are read from p[7] to p[54]; p[6] is not read.
        if (n == 55 && p[2] == 0x01 && le16(3) == 50 && p[5] == 2) {
            for (std::size_t s = 0; s < 48; ++s)
                control.levels[s] = std::min<std::uint8_t>(p[7 + s], model::kBrightestLevel);
            control.brightnessByTime = true;
            return true;
        }
        return false;
    default: return false;
    }
}

// A value outside the listed enumerators falls through to "plays".
const char* whyName(Why why)
{
    switch (why) {
    case Why::Plays: return "plays";
    case Why::WaitsItsTurn: return "waits-its-turn";
    case Why::BeforeItsDates: return "before-its-dates";
    case Why::AfterItsDates: return "after-its-dates";
    case Why::OutsideItsHours: return "outside-its-hours";
    case Why::NotThisWeekday: return "not-this-weekday";
    case Why::ScreenOff: return "screen-off";
    case Why::PoweredOff: return "powered-off";
    }
    return "plays";
}

// A value outside the listed enumerators falls through to "dates-over".
const char* neverCauseName(NeverCause cause)
{
    switch (cause) {
    case NeverCause::DatesOver: return "dates-over";
    case NeverCause::EndBeforeStart: return "end-before-start";
    case NeverCause::NoWeekday: return "no-weekday";
    case NeverCause::EmptyWindows: return "empty-windows";
    case NeverCause::NoWeekdayInDates: return "no-weekday-in-dates";
    case NeverCause::OffDuringWindows: return "off-during-windows";
    case NeverCause::PoweredOff: return "powered-off";
    }
    return "dates-over";
}

bool ScheduleSpan::idle() const
{
    // Idle means the screen is lit but no program is marked Plays.
    return screenOn && std::none_of(programs.begin(), programs.end(), [](Why w) { return w == Why::Plays; });
}

ScheduleState scheduleAt(const Show& show, const ScreenControl& control, WallClock at)
{
    const local_days d = floor<days>(at);
    const Day day = dayOf(d);
    // Milliseconds since local midnight; `second` truncates them to a whole second for the
    // boundary comparison.
    const std::int64_t ms = (at - d).count();
    const int second = static_cast<int>(ms / 1000);

    // The turns start again at the last change of the eligible programs (or
    // of the screen's state) since midnight.
    Stretch current, previous;
    int turnsFrom = 0;
    bool first = true;
    // Midnight is always a boundary at or before `second`, so the loop runs at least once and
    // `previous` is always filled. After each step, the swap leaves the newest stretch in
    // `previous`.
    for (const int b : boundaries(show, control)) {
        if (b > second)
            break;
        stretchAt(show, control, day, b, current);
        if (!first && !sameTurns(current, previous))
            turnsFrom = b;
        first = false;
        std::swap(current, previous);
    }
    // `previous` holds the stretch the moment lies in.
    ScheduleState state;
    state.screenOn = previous.on;
    state.brightness = previous.brightness;
    state.programs = previous.why;
    state.sinceMidnightMs = ms;
    if (!state.screenOn)
        return state;
    // The cycle is the sum of the durations of the programs that play, taken in show order.
    std::int64_t cycle = 0;
    for (std::size_t p = 0; p < show.programs.size(); ++p)
        if (state.programs[p] == Why::Plays)
            cycle = addMs(cycle, show.programs[p].durationMs);
    // With no playing program, or only zero-length ones, no program is chosen and `playing` keeps
    // its initial value.
    if (cycle <= 0)
        return state;
    // For example, programs of 10 s and 20 s with turnsFrom at 0 and the moment at 45 s: the cycle
    // is 30000, local is 15000, and the first program is skipped (leaving 5000), so the second
    // plays with 5000 ms elapsed.
    std::int64_t local = (ms - std::int64_t(turnsFrom) * 1000) % cycle;
    for (std::size_t p = 0; p < show.programs.size(); ++p) {
        if (state.programs[p] != Why::Plays)
            continue;
        // The first playing program whose duration exceeds what remains of `local` is chosen.
        // Those before it have their durations subtracted, and every other eligible program is
        // marked WaitsItsTurn.
        if (state.playing < 0 && local < show.programs[p].durationMs) {
            state.playing = static_cast<int>(p);
            state.programElapsedMs = local;
        } else {
            if (state.playing < 0)
                local -= show.programs[p].durationMs;
            state.programs[p] = Why::WaitsItsTurn;
        }
    }
    return state;
}

// Cuts [from, to) at each day's boundaries and clips the pieces to the range. A piece that
// continues the previous span with identical state is merged into it. Spans mark every eligible
// program as Plays; turns are not assigned here.
std::vector<ScheduleSpan> scheduleTimeline(const Show& show, const ScreenControl& control, WallClock from,
                                           WallClock to)
{
    std::vector<ScheduleSpan> spans;
    if (to <= from)
        return spans;
    const std::vector<int> bounds = boundaries(show, control);
    Stretch stretch;
    // Starts at the midnight on or before `from` and stops at the first midnight that is not
    // before `to`.
    for (local_days d = floor<days>(from); WallClock{d} < to; d += days{1}) {
        const Day day = dayOf(d);
        for (std::size_t i = 0; i < bounds.size(); ++i) {
            const WallClock start = WallClock{d} + seconds{bounds[i]};
            // The day's last boundary runs to the next midnight.
            const WallClock end = WallClock{d} + seconds{i + 1 < bounds.size() ? bounds[i + 1] : kDaySeconds};
            const WallClock a = std::max(start, from), z = std::min(end, to);
            if (a >= z)
                continue;
            stretchAt(show, control, day, bounds[i], stretch);
            // Brightness is compared as well, so a half-hour level change splits a span even when
            // no program changes.
            if (!spans.empty() && spans.back().to == a && spans.back().screenOn == stretch.on
                && spans.back().brightness == stretch.brightness && spans.back().programs == stretch.why) {
                spans.back().to = z;
                continue;
            }
            spans.push_back({a, z, stretch.on, stretch.brightness, stretch.why});
        }
    }
    return spans;
}

// Tests each program's causes in a fixed order and records only the first that matches, so each
// program appears at most once. Dates and weekdays are judged against the day of `now`.
std::vector<NeverPlays> neverPlaying(const Show& show, const ScreenControl& control, WallClock now)
{
    std::vector<NeverPlays> out;
    const local_days today = floor<days>(now);
    const Day todayKey = dayOf(today);
    const std::vector<int> bounds = boundaries(show, control);
    for (std::size_t i = 0; i < show.programs.size(); ++i) {
        const PlayRules& r = show.programs[i].rules;
        const int p = static_cast<int>(i);
        if (r.startDate && r.endDate && r.endDate->key() < r.startDate->key()) {
            out.push_back({p, NeverCause::EndBeforeStart});
            continue;
        }
        // An end date of today still counts as playable.
        if (r.endDate && r.endDate->key() < todayKey.key) {
            out.push_back({p, NeverCause::DatesOver});
            continue;
        }
        if (r.weekdays == 0) {
            out.push_back({p, NeverCause::NoWeekday});
            continue;
        }
        if (!r.windows.empty()
            && std::all_of(r.windows.begin(), r.windows.end(), [](const DayWindow& w) { return w.empty(); })) {
            out.push_back({p, NeverCause::EmptyWindows});
            continue;
        }
        // Fewer than seven days left in its dates: one of them must be a
        // ticked weekday.
        if (r.endDate) {
            const std::optional<local_days> end = daysOf(*r.endDate);
            std::optional<local_days> start = r.startDate ? daysOf(*r.startDate) : today;
            if (end && start) {
                start = std::max(*start, today);
                if (*end - *start < days{7}) {
                    bool any = false;
                    for (local_days d = *start; d <= *end && !any; d += days{1})
                        any = (r.weekdays >> dayOf(d).weekday) & 1;
                    if (!any) {
                        out.push_back({p, NeverCause::NoWeekdayInDates});
                        continue;
                    }
                }
            }
        }
        if (!control.powered) {
            out.push_back({p, NeverCause::PoweredOff});
            continue;
        }
        // Both the timer and the windows change only at the boundaries.
        const bool meets = std::any_of(bounds.begin(), bounds.end(), [&](int s) {
            const bool open = r.windows.empty()
                || std::any_of(r.windows.begin(), r.windows.end(), [s](const DayWindow& w) { return w.contains(s); });
            return open && timerOn(control, s);
        });
        if (!meets)
            out.push_back({p, NeverCause::OffDuringWindows});
    }
    return out;
}

} // namespace lv::player
