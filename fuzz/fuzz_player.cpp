// The player over hostile program files and dynamic blocks: reading them and
// drawing frames at a few moments must stay within their bytes and the screen.
#include "player/frame.h"
#include "player/schedule.h"
#include "player/show.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

using namespace lv::player;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte shapes the screen, the second says what the rest is.
    ScreenSetup screen;
    screen.colors = 1 + data[0] % 3;
    screen.pixelOrder = 1 + (data[0] >> 2) % 2;
    screen.width = 32 + 32 * ((data[0] >> 3) % 4);
    screen.height = 16 + 16 * ((data[0] >> 5) % 3);
    const bool dynamic = data[1] & 1;
    const lv::protocol::ByteView rest(data + 2, size - 2);
    const Show show = dynamic ? loadShow(screen, {}, rest) : loadShow(screen, {{"P000", {rest.begin(), rest.end()}}});
    Readings readings;
    readings.temperature = -40.0 + data[1];
    for (const std::int64_t t : {0, 1, 999, 123456, 987654321})
        (void)frameAt(show, std::chrono::milliseconds(t), readings);
    (void)settledFrame(show, 0, readings);
    // The same bytes as a command payload (timer, brightness, power) and the
    // schedule of the show under it at a few moments.
    ScreenControl control;
    (void)applyControlPayload(control, rest);
    const std::optional<WallClock> from = parseWallClock("2026-12-14 00:00");
    for (const int hour : {0, 7, 13, 23})
        (void)frameAtClock(show, control, *from + std::chrono::hours(24 * (data[1] >> 1) + hour), readings);
    (void)scheduleTimeline(show, control, *from, *from + std::chrono::days(7));
    (void)neverPlaying(show, control, *from);
    for (const Program& p : show.programs)
        for (const Area& a : p.areas)
            for (int page = 0; page < static_cast<int>(a.pages.size()) && page < 4; ++page)
                (void)fullyShownPage(a, page, readings);
    return 0;
}
