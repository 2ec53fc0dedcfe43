#pragma once

#include "protocol/bytes.h"

#include "document/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv::protocol {

// Payloads built from a screen record of screenlist.json. Missing keys read
// as 0 or the empty text, as everywhere in the program.

// The screen record in the "ScreenList" array whose Screen_src is screenSrc.
const doc::Json* findScreen(const doc::Json& screenList, std::string_view screenSrc);

// "HH:nn" (also "H:nn" and "HH:nn:ss") as minutes after midnight; nullopt
// for anything that is not a 24-hour time.
std::optional<int> parseClockText(std::string_view text);

// Timer on/off: A3 01 01, L (2), N (1), then for every timer in use of the
// three its on and off time as four BCD bytes; L = 1 + 4N. An off time of
// 23:59 goes out as 24:00, the controller's "end of day". A timer whose time
// text cannot be read is left out rather than sent as midnight.
Bytes buildTimerOnOff(const doc::Json& screen);

// The 48 half-hour brightness levels of the "by time" mode, slot 0 starting
// at midnight. Entries whose time cannot be read are left out; a start time
// between two half hours counts from the half hour it falls in. No entry in
// use gives full brightness (15) all day.
std::array<std::uint8_t, 48> brightnessLevels(const doc::Json& screen);

// Manual mode (Screen_AdjustLightMode other than 1): A3 02 01 02 00 01 and
// Screen_Light, 7 bytes. By time (1): A3 02 01 32 00 02 00 and the 48
// levels, 55 bytes.
Bytes buildBrightness(const doc::Json& screen);

// A4 01 2C 00 and the 44 bytes of the screen's Ethernet settings. Empty when
// no screen of the list has the identifier.
Bytes buildNetworkParameters(const doc::Json& screenList, std::string_view screenSrc);

// The 46-byte screen parameter file "C000". Empty when no screen of the list
// has the identifier.
inline constexpr std::size_t kScreenParameterFileLength = 46;
Bytes buildScreenParameterFile(const doc::Json& screenList, std::string_view screenSrc);

} // namespace lv::protocol
