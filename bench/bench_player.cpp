// One frame of a large three-colour screen: 1024 x 256 LEDs, 8 areas whose
// pages are moving (four pixel pages moving left or up, four text pages
// running as single lines) and a border rotating around it. A player is
// asked for a frame every screen refresh, so a frame must cost well under
// a millisecond. Beside it, clearing the same LEDs: the floor.
#include "../player/tests/programbytes.h"

#include "player/frame.h"
#include "player/schedule.h"
#include "player/show.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace lv::player;
using namespace lv::player::test;

namespace {

constexpr int kWidth = 1024, kHeight = 256;

Show bigShow()
{
    const Picture noise = [](int x, int y) -> std::uint8_t { return static_cast<std::uint8_t>((x * 7 + y * 13) % 8); };
    const Picture mark = [](int x, int y) -> std::uint8_t { return static_cast<std::uint8_t>(x < 16 ? 1 + y % 3 : 0); };
    std::vector<Bytes> areas;
    // Two rows of four areas, 248 x 120 each, inside a border 4 LEDs wide.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            const int x = 8 + column * 256, y = 4 + row * 124;
            const int k = row * 4 + column;
            if (k % 2 == 0) {
                areas.push_back(pictureTextArea((x + 1) / 8, y, 248 / 8, 120,
                                                {pixelPage(k % 4 == 0 ? 3 : 5, 0, 20, 1, x, 248, 120, 3, noise)}));
            } else {
                areas.push_back(pictureTextArea((x + 1) / 8, y, 248 / 8, 120,
                                                {textPage(3, 0, 20, "A line of text that runs through the area: 0123456789 \xC4\xE3\xBA\xC3")},
                                                1, 1, 2));
            }
        }
    ScreenSetup screen;
    screen.width = kWidth;
    screen.height = kHeight;
    screen.colors = 3;
    return loadShow(screen, {{"P000", programFile("P000", 0, 1, areas, BorderBytes{1, 0, 4, mark}, 3)}});
}

void BM_FrameOfEightMovingAreas(benchmark::State& state)
{
    const Show show = bigShow();
    Frame frame;
    std::int64_t t = 0;
    for (auto _ : state) {
        drawFrameAt(show, std::chrono::milliseconds(t), {}, frame);
        benchmark::DoNotOptimize(frame.leds.leds.data());
        t += 17; // a different moment every frame, as at 60 Hz
    }
    state.counters["areas"] = static_cast<double>(frame.areas.size());
}
BENCHMARK(BM_FrameOfEightMovingAreas)->Unit(benchmark::kMicrosecond);

void BM_ClearingTheSameLeds(benchmark::State& state)
{
    std::vector<std::uint8_t> leds(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        std::memset(leds.data(), 0, leds.size());
        benchmark::DoNotOptimize(leds.data());
    }
}
BENCHMARK(BM_ClearingTheSameLeds)->Unit(benchmark::kMicrosecond);

void BM_ReadingTheProgramFile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bigShow());
}
BENCHMARK(BM_ReadingTheProgramFile)->Unit(benchmark::kMillisecond);

// The week timeline of a screen with 16 programs, each in two daily windows
// (one across midnight) on its own weekdays and dates, under a three-period
// timer and a brightness plan by half hours: what the schedule command and
// a week view ask for.
void BM_WeekTimelineOfSixteenPrograms(benchmark::State& state)
{
    std::vector<NamedFile> files;
    for (int p = 0; p < 16; ++p) {
        ScheduleBytes s;
        s.startYear = 2026, s.startMonth = 1 + p % 12, s.startDay = 1;
        s.endYear = 2027, s.endMonth = 12, s.endDay = 31;
        s.week = 0xFE & ~(2 << (p % 7));
        s.periods = {{p % 24, 0, 0, (p + 5) % 24, 30, 0}, {22, p, 0, 1, 0, 0}};
        char name[8];
        std::snprintf(name, sizeof name, "P%03d", p);
        files.push_back({name, programFile(name, 10 + p, 1, {}, {}, 1, s)});
    }
    const Show show = loadShow(ScreenSetup{}, files);
    ScreenControl control;
    control.timerSet = true;
    control.onWindows = {{6 * 3600, 12 * 3600}, {13 * 3600, 18 * 3600}, {19 * 3600, 23 * 3600}};
    for (std::size_t slot = 0; slot < 48; ++slot)
        control.levels[slot] = static_cast<std::uint8_t>(slot % 16);
    const WallClock from = *parseWallClock("2026-12-14 00:00");
    std::size_t spans = 0;
    for (auto _ : state) {
        const std::vector<ScheduleSpan> week = scheduleTimeline(show, control, from, from + std::chrono::days(7));
        spans = week.size();
        benchmark::DoNotOptimize(week.data());
    }
    state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_WeekTimelineOfSixteenPrograms)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
