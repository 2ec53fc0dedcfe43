#pragma once

// What the reader, the text layout and the frame share inside the player.

#include "player/show.h"

#include <cstdint>
#include <limits>
#include <string>

namespace lv::player::detail {

// Time sums saturate far beyond any real play, so that a hostile file's
// lengths cannot wrap round.
inline constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max() / 4;
inline std::int64_t addMs(std::int64_t a, std::int64_t b) { return a > kForever - b ? kForever : a + b; }
inline std::int64_t mulMs(std::int64_t a, std::int64_t b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kForever / b ? kForever : a * b;
}

// The planes a screen has: 1, 3 or 7.
inline std::uint8_t planeMask(int colors) { return colors >= 3 ? 7 : colors == 2 ? 3 : 1; }

// A colour code whose bit 0 is red (an area's rim byte) as plane bits.
std::uint8_t colourToPlanes(int code, const ScreenSetup& screen);

// Text bytes to characters: UTF-8 first when asked and valid, else the code page.
std::u32string decodeText(ByteView bytes, const std::string& codePage, bool utf8First, bool& unknownCodePage);

// Lays a text page out in its area's box (see the model for the settings).
// false when the text was cut.
bool layoutText(Page& page, const Area& area);

// Screens, steps and lengths of a page, from its method, speed and hold time.
void planPage(Page& page);

} // namespace lv::player::detail
