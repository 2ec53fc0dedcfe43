// The schedule: which program plays at a moment of the controller's clock,
// why the others do not, when the screen is off and how bright it is, and
// which programs can never play. Files and payloads are made by hand.

#include "playertest.h"

#include "player/schedule.h"

#include "protocol/screenpayloads.h"

#include <map>

namespace lv::player::test {
namespace {

// Asks the schedule what happens at wall-clock moments: programs built from ScheduleBytes and a
// ScreenControl filled by applyControlPayload go through scheduleAt, neverPlaying,
// scheduleTimeline and frameAtClock. A default ScreenControl is powered, with no timer and no told
// brightness, so the programs' own rules alone decide. Payloads are applied in order, and a later
// one replaces what an earlier one set. clock turns a text into a WallClock; a text that does not
// parse fails the test but yields a default WallClock, so the remaining checks still run. Programs
// are told apart by their index in the show, since timed names every one P000.
WallClock clock(const char* text)
{
    const std::optional<WallClock> at = parseWallClock(text);
    EXPECT_TRUE(at.has_value()) << text;
    return at.value_or(WallClock{});
}

// A program without areas that plays `seconds` a turn.
Bytes timed(int seconds, const ScheduleBytes& schedule)
{
    return programFile("P000", seconds, 1, {}, {}, 1, schedule);
}

constexpr int kWorkdays = 0x3E; // Monday to Friday

// Every payload must be accepted; a refused one leaves the control as it was, and the later checks
// would then test the wrong state.
ScreenControl controlOf(const std::vector<Bytes>& payloads)
{
    ScreenControl control;
    for (const Bytes& p : payloads)
        EXPECT_TRUE(applyControlPayload(control, p));
    return control;
}

TEST(Schedule, ReadsDatesWeekdaysAndWindowsAsWritten)
{
    ScheduleBytes s;
    s.startYear = 2011, s.startMonth = 9, s.startDay = 30;
    s.endYear = 2028, s.endMonth = 2, s.endDay = 29;
    // The file byte holds Monday in bit 1, so 0x3E reads back as 0x1F with Monday in bit 0; bit 0
    // of the file byte names no day, as the program with only that bit set never plays.
    s.week = kWorkdays;
    // Each period is hours, minutes and seconds, from and to; the first becomes seconds of the
    // day, 28800 to 63015. The second runs past midnight, so it holds 23:00 and 01:00 but not its
    // end, 02:00.
    s.periods = {{8, 0, 0, 17, 30, 15}, {22, 0, 0, 2, 0, 0}};
    const Show show = showOf({timed(60, s)});
    ASSERT_EQ(show.programs.size(), 1u);
    const PlayRules& r = show.programs[0].rules;
    ASSERT_TRUE(r.startDate && r.endDate);
    EXPECT_EQ(r.startDate->year, 2011);
    EXPECT_EQ(r.startDate->month, 9);
    EXPECT_EQ(r.startDate->day, 30);
    EXPECT_EQ(r.endDate->year, 2028);
    EXPECT_EQ(r.weekdays, 0x1F); // Monday to Friday, Monday in bit 0
    ASSERT_EQ(r.windows.size(), 2u);
    EXPECT_EQ(r.windows[0].from, 8 * 3600);
    EXPECT_EQ(r.windows[0].to, 17 * 3600 + 30 * 60 + 15);
    EXPECT_TRUE(r.windows[1].contains(23 * 3600));
    EXPECT_TRUE(r.windows[1].contains(3600));
    EXPECT_FALSE(r.windows[1].contains(2 * 3600));
    // The plain program of the other tests: no limits at all.
    const Show open = showOf({timed(60, {})});
    EXPECT_FALSE(open.programs[0].rules.startDate || open.programs[0].rules.endDate);
    EXPECT_EQ(open.programs[0].rules.weekdays, 0x7F);
    EXPECT_TRUE(open.programs[0].rules.windows.empty());
}

// Four programs of one minute a turn:
//   P000 "day"      08:00-17:00, Monday to Friday
//   P001 "night"    22:00-02:00 (across midnight), every day
//   P002 "december" 2026-12-01 to 2026-12-31, all day
//   P003 "leap day" 2028-02-29 only
Show fourPrograms()
{
    // Fields left at their defaults put no limit on that part, so each program is limited only
    // where the table above says.
    ScheduleBytes day, night, december, leap;
    day.week = kWorkdays;
    day.periods = {{8, 0, 0, 17, 0, 0}};
    night.periods = {{22, 0, 0, 2, 0, 0}};
    december.startYear = december.endYear = 2026;
    december.startMonth = december.endMonth = 12;
    december.startDay = 1, december.endDay = 31;
    leap.startYear = leap.endYear = 2028;
    leap.startMonth = leap.endMonth = 2;
    leap.startDay = leap.endDay = 29;
    return showOf({timed(60, day), timed(60, night), timed(60, december), timed(60, leap)});
}

TEST(Schedule, WhatPlaysAtEachMoment)
{
    const Show show = fourPrograms();
    using W = Why;
    const W P = W::Plays, T = W::WaitsItsTurn, H = W::OutsideItsHours, B = W::BeforeItsDates, A = W::AfterItsDates,
            D = W::NotThisWeekday;
    // playing is the index of the program on screen, or -1 for none; why gives each program's
    // reason in file order.
    struct Case {
        const char* at;
        int playing;
        std::vector<Why> why;
    };
    // 2026-12-15 is a Tuesday. Eligible programs take turns from the moment
    // the eligible set last changed: P000 and P002 from 08:00, a minute each.
    const Case cases[] = {
        {"2026-12-15 10:00", 0, {P, H, T, B}},
        {"2026-12-15 10:01", 2, {T, H, P, B}},
        {"2026-12-15 10:02:59", 0, {P, H, T, B}},
        {"2026-12-15 16:59:59", 2, {T, H, P, B}},     // the window's last second
        {"2026-12-15 17:00", 2, {H, H, P, B}},        // its end is not in it
        {"2026-12-15 07:59:59", 2, {H, H, P, B}},
        {"2026-12-15 22:00", 1, {H, P, T, B}},        // night from 22:00: its turn first
        {"2026-12-15 23:00:30", 1, {H, P, T, B}},
        {"2026-12-16 00:01:30", 2, {H, T, P, B}},     // turns start again at midnight
        {"2026-12-16 01:58:30", 1, {H, P, T, B}},     // still the night window, on Wednesday
        {"2026-12-16 01:59:59", 2, {H, T, P, B}},
        {"2026-12-16 02:00", 2, {H, H, P, B}},
        {"2026-12-19 10:00", 2, {D, H, P, B}},        // Saturday
        {"2026-12-01 00:00", 1, {H, P, T, B}},        // first day of its dates
        {"2026-11-30 23:59:59", 1, {H, P, B, B}},     // the day before
        {"2026-12-31 23:58:30", 1, {H, P, T, B}},     // last day of its dates, included
        {"2026-12-31 23:59:59", 2, {H, T, P, B}},
        {"2027-01-01 10:00", 0, {P, H, A, B}},        // a Friday, December over
        {"2027-01-02 12:00", -1, {D, H, A, B}},       // nothing may play
        {"2028-02-29 12:00", 0, {P, H, A, T}},        // the leap day, a Tuesday
        {"2028-03-01 12:00", 0, {P, H, A, A}},
    };
    // Turns go in index order within the eligible set, a minute each, counted from when the set
    // last changed. At 10:00, P000 and P002 have shared 120 minutes since 08:00, an even count, so
    // P000 plays; at 16:59:59, minute 539 is odd, so P002 plays. From 22:00 the set is P001 and
    // P002, so at 23:00:30 minute 60 gives P001. On 2026-12-31, minute 1439 counted from midnight
    // gives P002 at 23:59:59. The empty control keeps the screen on throughout.
    for (const Case& c : cases) {
        const ScheduleState s = scheduleAt(show, {}, clock(c.at));
        EXPECT_TRUE(s.screenOn) << c.at;
        EXPECT_EQ(s.playing, c.playing) << c.at;
        EXPECT_EQ(s.programs, c.why) << c.at;
    }
}

TEST(Schedule, ParsesAndWritesTheClock)
{
    // Seconds are written only when not zero, unless the second argument asks for them, and a T
    // between date and time reads like a space.
    EXPECT_EQ(formatWallClock(clock("2026-12-15 21:00")), "2026-12-15 21:00");
    EXPECT_EQ(formatWallClock(clock("2026-12-15T21:00:05")), "2026-12-15 21:00:05");
    EXPECT_EQ(formatWallClock(clock("2028-02-29 00:00"), true), "2028-02-29 00:00:00");
    for (const char* bad : {"", "2026-12-15", "2026-12-15 24:00", "2027-02-29 10:00", "2026-13-01 10:00",
                            "2026-12-15 21:00x", "2026-12-15 21:60", "tomorrow"})
        EXPECT_FALSE(parseWallClock(bad).has_value()) << bad;
}

TEST(Schedule, TimerSwitchesTheScreenOffAcrossMidnight)
{
    const Show show = fourPrograms();
    protocol::TimerPlan plan;
    // Timer periods are minutes of the day: on from 360 (06:00) to 1380 (23:00) and off for the
    // rest.
    plan.periods = {{6 * 60, 23 * 60}};
    const ScreenControl control = controlOf({protocol::buildTimerOnOff(plan)});
    struct Case {
        const char* at;
        bool on;
        int playing;
        std::vector<Why> why;
    };
    const Why O = Why::ScreenOff, H = Why::OutsideItsHours, B = Why::BeforeItsDates, P = Why::Plays,
              T = Why::WaitsItsTurn;
    // At 22:59:59, P001 and P002 have alternated since 22:00 and minute 59 falls to P002. When the
    // timer turns the screen off, only programs that would be eligible get ScreenOff; the others
    // keep their own reason, and P001 is OutsideItsHours by 05:59:59 because its window ended at
    // 02:00.
    const Case cases[] = {
        {"2026-12-15 22:58:30", true, 1, {H, P, T, B}},
        {"2026-12-15 22:59:59", true, 2, {H, T, P, B}},
        {"2026-12-15 23:00", false, -1, {H, O, O, B}}, // the programs' own reasons come first
        {"2026-12-16 05:59:59", false, -1, {H, H, O, B}},
        {"2026-12-16 06:00", true, 2, {H, H, P, B}},
    };
    for (const Case& c : cases) {
        const ScheduleState s = scheduleAt(show, control, clock(c.at));
        EXPECT_EQ(s.screenOn, c.on) << c.at;
        EXPECT_EQ(s.playing, c.playing) << c.at;
        EXPECT_EQ(s.programs, c.why) << c.at;
    }

    // An off time of 23:59 goes out as 24:00: on until midnight.
    plan.periods = {{6 * 60, 23 * 60 + 59}};
    const ScreenControl late = controlOf({protocol::buildTimerOnOff(plan)});
    EXPECT_TRUE(scheduleAt(show, late, clock("2026-12-15 23:59:59")).screenOn);
    EXPECT_FALSE(scheduleAt(show, late, clock("2026-12-16 00:00")).screenOn);

    // A timer without periods keeps the screen on; cancelling it too; the
    // power command switches off whatever the timer says.
    const ScreenControl none = controlOf({protocol::buildTimerOnOff({})});
    // The expectation follows the model's constant rather than a fixed value, so the test only
    // checks that the schedule honours it.
    EXPECT_EQ(scheduleAt(show, none, clock("2026-12-16 03:00")).screenOn, model::kTimerWithoutPeriodsKeepsOn);
    // At 03:00 the timer alone would keep the screen off; after the cancel payload, the screen is
    // on.
    const ScreenControl cancelled = controlOf({protocol::buildTimerOnOff(plan), Bytes{0xA3, 0x08, 0x01, 0x00, 0x00}});
    EXPECT_TRUE(scheduleAt(show, cancelled, clock("2026-12-16 03:00")).screenOn);
    // With the power off, P000 and P002, eligible at 10:00, become PoweredOff, while P001 and P003
    // keep their own reasons. The check after this one applies a second power payload and finds
    // the screen on, so the last payload applied wins.
    const ScreenControl powered = controlOf({Bytes{0xA3, 0x00, 0x01, 0x01, 0x00, 0x02}});
    const ScheduleState off = scheduleAt(show, powered, clock("2026-12-15 10:00"));
    EXPECT_FALSE(off.screenOn);
    EXPECT_EQ(off.programs, (std::vector<Why>{Why::PoweredOff, H, Why::PoweredOff, B}));
    EXPECT_TRUE(scheduleAt(show, controlOf({Bytes{0xA3, 0x00, 0x01, 0x01, 0x00, 0x02},
                                            Bytes{0xA3, 0x00, 0x01, 0x01, 0x00, 0x01}}),
                           clock("2026-12-15 10:00"))
                    .screenOn);
}

TEST(Schedule, BrightnessFollowsTheHalfHours)
{
    const Show show = fourPrograms();
    EXPECT_EQ(scheduleAt(show, {}, clock("2026-12-15 10:00")).brightness, model::kUntoldBrightness);

    protocol::BrightnessPlan plan;
    plan.byTime = true;
    // Entries are a minute of the day and a level, each holding until the next: 12 from 06:00, 3
    // from 20:00, and still 3 from midnight to 05:59:59 because the evening level carries over
    // into the morning.
    plan.entries = {{6 * 60, 12}, {20 * 60, 3}};
    const ScreenControl byTime = controlOf({protocol::buildBrightness(plan)});
    const std::map<const char*, int> levels = {
        {"2026-12-15 00:00", 3},  {"2026-12-15 05:59:59", 3}, {"2026-12-15 06:00", 12},
        {"2026-12-15 19:59:59", 12}, {"2026-12-15 20:00", 3},    {"2026-12-15 23:59", 3},
    };
    for (const auto& [at, level] : levels)
        EXPECT_EQ(scheduleAt(show, byTime, clock(at)).brightness, level) << at;

    plan.byTime = false;
    // With byTime off, manualLevel applies at every hour.
    plan.manualLevel = 7;
    const ScreenControl manual = controlOf({protocol::buildBrightness(plan)});
    EXPECT_EQ(scheduleAt(show, manual, clock("2026-12-15 03:00")).brightness, 7);
    EXPECT_EQ(scheduleAt(show, manual, clock("2026-12-15 21:00")).brightness, 7);
}

TEST(Schedule, PayloadsThatDoNotHoldWhatTheySayChangeNothing)
{
    const Bytes bad[] = {
        {},
        {0xA3},
        {0xA2, 0x00, 0x01, 0x00, 0x00},             // not a display command
        {0xA3, 0x00, 0x01, 0x01, 0x00, 0x03},       // power state 3
        {0xA3, 0x01, 0x01, 0x05, 0x00, 0x02, 0x06, 0x00, 0x23, 0x00}, // two groups said, one there
        {0xA3, 0x01, 0x01, 0x09, 0x00, 0x01, 0x06, 0x00, 0x23, 0x00}, // length says more
        {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01},       // manual level missing
        {0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00, 0x05}, // 48 levels said, one there
        {0xA3, 0x08, 0x01, 0x00, 0x00, 0x00},       // cancel with a byte too many
    };
    for (const Bytes& payload : bad) {
        ScreenControl control;
        // Levels are pre-filled with 9 so that a partial write before a refusal would show; each
        // refused payload must leave the control as it started: powered, with no timer and its
        // levels untouched.
        control.levels.fill(9);
        EXPECT_FALSE(applyControlPayload(control, payload)) << payload.size();
        EXPECT_TRUE(control.powered);
        EXPECT_FALSE(control.timerSet);
        EXPECT_EQ(control.levels[0], 9);
    }
}

TEST(Schedule, ProgramsThatCanNeverPlay)
{
    const auto dated = [](int y0, int m0, int d0, int y1, int m1, int d1) {
        ScheduleBytes s;
        s.startYear = y0, s.startMonth = m0, s.startDay = d0;
        s.endYear = y1, s.endMonth = m1, s.endDay = d1;
        return s;
    };
    ScheduleBytes over = dated(2026, 1, 1, 2026, 1, 31);
    ScheduleBytes backwards = dated(2027, 5, 1, 2027, 4, 1);
    ScheduleBytes noDay, onlyUnusedBit, emptyWindow, weekendDates, lateWindow, endsToday, fine;
    noDay.week = 0x00;
    onlyUnusedBit.week = 0x01;
    emptyWindow.periods = {{8, 0, 0, 8, 0, 0}, {9, 30, 0, 9, 30, 0}};
    weekendDates = dated(2026, 12, 19, 2026, 12, 20); // Saturday and Sunday
    weekendDates.week = kWorkdays;
    lateWindow.periods = {{23, 30, 0, 23, 45, 0}};
    endsToday = dated(2026, 12, 1, 2026, 12, 15);
    fine.periods = {{8, 0, 0, 8, 0, 0}, {9, 0, 0, 10, 0, 0}}; // one empty window of two
    const Show show = showOf({timed(60, over), timed(60, backwards), timed(60, noDay), timed(60, onlyUnusedBit),
                              timed(60, emptyWindow), timed(60, weekendDates), timed(60, lateWindow),
                              timed(60, endsToday), timed(60, fine)});
    protocol::TimerPlan plan;
    plan.periods = {{6 * 60, 23 * 60}};
    const ScreenControl control = controlOf({protocol::buildTimerOnOff(plan)});

    // At 2026-12-15 12:00, with the screen on from 06:00 to 23:00: 0 ended in January, 1 ends
    // before it starts, 2 and 3 name no weekday, 4 has only empty windows, 5's two dates fall on a
    // weekend it excludes, and 6's 23:30-23:45 window lies in the timer's off time. Program 7
    // still has today and 8 keeps one usable window, so neither appears.
    std::map<int, NeverCause> found;
    for (const NeverPlays& n : neverPlaying(show, control, clock("2026-12-15 12:00")))
        found[n.program] = n.cause;
    const std::map<int, NeverCause> expected = {
        {0, NeverCause::DatesOver},        {1, NeverCause::EndBeforeStart},   {2, NeverCause::NoWeekday},
        {3, NeverCause::NoWeekday},        {4, NeverCause::EmptyWindows},     {5, NeverCause::NoWeekdayInDates},
        {6, NeverCause::OffDuringWindows},
    };
    EXPECT_EQ(found, expected);

    // Without the timer the late window plays; switched off, nothing does.
    found.clear();
    for (const NeverPlays& n : neverPlaying(show, {}, clock("2026-12-15 12:00")))
        found[n.program] = n.cause;
    EXPECT_EQ(found.count(6), 0u);
    ScreenControl powered;
    powered.powered = false;
    // found is not cleared before this pass, so it checks only that program 8, otherwise able to
    // play, is given PoweredOff.
    for (const NeverPlays& n : neverPlaying(show, powered, clock("2026-12-15 12:00")))
        found[n.program] = n.cause;
    EXPECT_EQ(found.at(8), NeverCause::PoweredOff);
}

TEST(Schedule, TimelineShowsOffAndIdleHours)
{
    ScheduleBytes day;
    day.week = kWorkdays;
    day.periods = {{8, 0, 0, 17, 0, 0}};
    const Show show = showOf({timed(60, day)});
    protocol::TimerPlan plan;
    plan.periods = {{6 * 60, 22 * 60}};
    const ScreenControl control = controlOf({protocol::buildTimerOnOff(plan)});
    // Spans join consecutive moments with the same screen state and reasons; idle means the screen
    // is on while nothing plays.
    const std::vector<ScheduleSpan> spans =
        scheduleTimeline(show, control, clock("2026-12-15 00:00"), clock("2026-12-16 00:00"));
    struct Expected {
        const char* from;
        const char* to;
        bool on, idle;
        Why why;
    };
    const Expected expected[] = {
        {"2026-12-15 00:00", "2026-12-15 06:00", false, false, Why::OutsideItsHours},
        {"2026-12-15 06:00", "2026-12-15 08:00", true, true, Why::OutsideItsHours},
        {"2026-12-15 08:00", "2026-12-15 17:00", true, false, Why::Plays},
        {"2026-12-15 17:00", "2026-12-15 22:00", true, true, Why::OutsideItsHours},
        {"2026-12-15 22:00", "2026-12-16 00:00", false, false, Why::OutsideItsHours},
    };
    ASSERT_EQ(spans.size(), std::size(expected));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(formatWallClock(spans[i].from), expected[i].from) << i;
        EXPECT_EQ(formatWallClock(spans[i].to), expected[i].to) << i;
        EXPECT_EQ(spans[i].screenOn, expected[i].on) << i;
        EXPECT_EQ(spans[i].idle(), expected[i].idle) << i;
        EXPECT_EQ(spans[i].programs.at(0), expected[i].why) << i;
    }
    // A week: Saturday and Sunday on but idle from 06:00 to 22:00, and the
    // spans run across midnight where nothing changes.
    const std::vector<ScheduleSpan> week =
        scheduleTimeline(show, control, clock("2026-12-14 00:00"), clock("2026-12-21 00:00"));
    // The week starts on Monday 2026-12-14, whose first span is off until the timer's 06:00.
    EXPECT_EQ(formatWallClock(week.front().to), "2026-12-14 06:00");
    // Each weekday is idle from 06:00 to 08:00 and from 17:00 to 22:00, 7 hours five times;
    // Saturday and Sunday are idle from 06:00 to 22:00, 16 hours twice, 67 in all. The cast to
    // hours truncates, which loses nothing here because every span ends on the hour.
    std::int64_t idleHours = 0;
    for (const ScheduleSpan& s : week)
        if (s.idle())
            idleHours += std::chrono::duration_cast<std::chrono::hours>(s.to - s.from).count();
    EXPECT_EQ(idleHours, 5 * 7 + 2 * 16);
}

TEST(Schedule, FrameAtTheClockPlaysTheScheduledProgram)
{
    const Picture lit = [](int, int) -> std::uint8_t { return 1; };
    // One lit 8-by-8 page: P000 puts it at x 0 and P001 at two eight-pixel units, x 16, so the lit
    // LED tells which program is shown.
    const Bytes page = pixelPage(1, 0, 10, 1, 0, 8, 8, 1, lit);
    ScheduleBytes morning, evening;
    morning.periods = {{6, 0, 0, 12, 0, 0}};
    evening.periods = {{18, 0, 0, 23, 0, 0}};
    const Show show = showOf({programFile("P000", 30, 1, {pictureTextArea(0, 0, 1, 8, {page})}, {}, 1, morning),
                              programFile("P001", 30, 1, {pictureTextArea(2, 0, 1, 8, {page})}, {}, 1, evening)});
    protocol::BrightnessPlan dim;
    dim.manualLevel = 4;
    ScreenControl control = controlOf({protocol::buildBrightness(dim)});

    const Frame morningFrame = frameAtClock(show, control, clock("2026-12-15 07:00"));
    EXPECT_EQ(morningFrame.programName, "P000");
    EXPECT_EQ(morningFrame.leds.at(0, 0), 1);
    EXPECT_EQ(morningFrame.leds.at(16, 0), 0);
    EXPECT_EQ(morningFrame.brightness, 4);
    // P001 has played alone since 18:00 in 30-second turns; 19:00:10 is 3610 seconds on and 10
    // seconds into a turn, hence 10000 ms.
    const Frame eveningFrame = frameAtClock(show, control, clock("2026-12-15 19:00:10"));
    EXPECT_EQ(eveningFrame.programName, "P001");
    EXPECT_EQ(eveningFrame.programElapsedMs, 10000);
    EXPECT_EQ(eveningFrame.leds.at(16, 0), 1);
    // At 15:00 neither window is open: the screen stays on but shows no program and lights no LED.
    const Frame idle = frameAtClock(show, control, clock("2026-12-15 15:00"));
    EXPECT_TRUE(idle.screenOn);
    EXPECT_EQ(idle.program, -1);
    EXPECT_EQ(idle.leds.at(0, 0), 0);

    // After this payload the screen is off even in P000's hours, and all 64 by 32 LEDs are dark.
    ASSERT_TRUE(applyControlPayload(control, Bytes{0xA3, 0x00, 0x01, 0x01, 0x00, 0x00}));
    const Frame off = frameAtClock(show, control, clock("2026-12-15 07:00"));
    EXPECT_FALSE(off.screenOn);
    EXPECT_EQ(off.program, -1);
    EXPECT_EQ(std::count(off.leds.leds.begin(), off.leds.leds.end(), 0), 64 * 32);
    EXPECT_EQ(off.describe(), "screen off");
}

} // namespace
} // namespace lv::player::test
