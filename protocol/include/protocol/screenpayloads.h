#pragma once

// The payloads that carry a screen's settings, built from plain values. The
// values come from a screen record of screenlist.json (screencommands.h reads
// them from there); the byte layouts and the codes the controller wants are
// here.

#include "protocol/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::protocol {

// "HH:nn" (also "H:nn" and "HH:nn:ss") as minutes after midnight; nullopt
// for anything that is not a 24-hour time.
std::optional<int> parseClockText(std::string_view text);

// ---- Timer on/off ----

// One period the screen is on, in minutes after midnight. An off time of
// 23:59 goes out as 24:00, the controller's "end of day".
struct TimerPeriod {
    int onMinute = 0;
    int offMinute = 0;
};
struct TimerPlan {
    std::vector<TimerPeriod> periods; // the timers in use, in order (three at most)
};
// A3 01 01, L (2), N (1), then each period's on and off time as four BCD
// bytes; L = 1 + 4N.
Bytes buildTimerOnOff(const TimerPlan& plan);

// ---- Brightness ----

struct BrightnessEntry {
    int startMinute = 0; // after midnight
    std::uint8_t level = 0;
};
struct BrightnessPlan {
    bool byTime = false;         // else one level all day
    std::uint8_t manualLevel = 0;
    std::vector<BrightnessEntry> entries; // by time: the entries in use, in the operator's order
};

// The 48 half-hour levels of the "by time" mode, slot 0 starting at midnight.
// Each half hour takes the latest entry that has started by then; the hours
// before the earliest entry run on the evening's setting, which carries over
// past midnight. A start between two half hours counts from the half hour it
// falls in; of two entries with the same start the first listed wins. No
// entry gives full brightness (15) all day.
std::array<std::uint8_t, 48> brightnessLevels(const BrightnessPlan& plan);

// Manual: A3 02 01 02 00 01 and the level, 7 bytes. By time: A3 02 01 32 00
// 02 00 and the 48 levels, 55 bytes.
Bytes buildBrightness(const BrightnessPlan& plan);

// ---- Network parameters ----

using IpAddress = std::array<std::uint8_t, 4>;
// The four numbers of a dotted address; a part that is missing or is not a
// number is 0, and a number above 255 keeps its low byte.
IpAddress parseDottedAddress(std::string_view dotted);

struct NetworkParameters {
    int connectMode = 0;
    IpAddress ip{}, mask{}, gateway{};
    int port = 0;
    int serverMode = 0;
    IpAddress serverIp{};
    int serverPort = 0;
    std::string serverPassword; // in the ANSI code page
    int heartbeatInterval = 0;
    std::string networkId;      // in the ANSI code page
};
// A4 01 2C 00 and 44 bytes: mode (1), IP (4), mask (4), gateway (4), port
// (2), server mode (1), server IP (4), server port (2), password (8) and
// identifier (12), each text cut or padded with "0", heartbeat (2) between them.
inline constexpr std::size_t kNetworkParametersLength = 48;
Bytes buildNetworkParameters(const NetworkParameters& parameters);

// ---- The screen parameter file "C000" ----

// Values as the screen record keeps them; the file codes them.
struct ScreenParameters {
    std::string controllerName; // in the ANSI code page
    int address = 0;
    int baudRate = 0;           // 9600 is sent as 1, anything else as 2
    int width = 0;
    int height = 0;
    int colorMode = 1;          // colour planes; sent as the colour mask
    int mirrorMode = 0;
    int oe = 0;
    int da = 0;
    int rowOrder = 0;
    int freqPar = 0;            // negative values are sent as 2
    int oeWidth = 0;
    int oeFront = 0;            // line blanking 0, 1, 2: sent as 0, 2, 4
    int readWaitTimeOut = 0;    // its low byte
};
// 46 bytes: 01, "C000", 46 (4), name (8, padded with "0"), address (2), baud
// code, width (2), height (2), colour mask, mirror, oe, da, row order,
// frequency, oe width, blanking code, 0, time-out, ten zero bytes, the CRC.
inline constexpr std::size_t kScreenParameterFileLength = 46;
Bytes buildScreenParameterFile(const ScreenParameters& parameters);

} // namespace lv::protocol
