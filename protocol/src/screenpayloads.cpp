/*
 * Builds the screen command payloads and the screen parameter file from parsed plans and
 * parameters: timer on and off groups as hour and minute bytes, brightness as one manual level or
 * a 48-slot half-hour table, the network parameter block, and a fixed-length parameter file closed
 * by a CRC. Also parses clock texts and dotted addresses. Texts that cannot be read become nullopt
 * or 0 instead of failing.
 */
#include "protocol/screenpayloads.h"

#include "protocol/byteorder.h"
#include "protocol/colorcode.h"
#include "protocol/commands.h"
#include "protocol/models.h"

#include <algorithm>
#include <charconv>

namespace lv::protocol {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only spaces are trimmed; tabs and other blanks stay.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// One number of a dotted address; anything unreadable is 0.
std::uint8_t addressPart(std::string_view text)
{
    text = trimmed(text);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A part with anything but digits left after trimming, such as "12a", or an empty part, gives
    // 0.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return static_cast<std::uint8_t>(value);
}

void putBcdTime(Bytes& out, int minutes)
{
    // Minutes become hour then minute, each through toBcd. For example, 570 minutes give 9 and 30.
    out.push_back(toBcd(minutes / 60));
    out.push_back(toBcd(minutes % 60));
}

} // namespace

std::optional<int> parseClockText(std::string_view text)
{
    // Takes one or two hour digits, a colon and exactly two minute digits, optionally followed by
    // ":SS", whose seconds are ignored. For example "7:05" gives 425 and "07:05:30" gives 425.
    // "7:5", "24:00" and "7:05:3" give nullopt.
    text = trimmed(text);
    std::size_t i = 0;
    int hour = 0;
    while (i < text.size() && i < 2 && isDigit(text[i]))
        hour = hour * 10 + (text[i++] - '0');
    if (i == 0 || i >= text.size() || text[i] != ':')
        return std::nullopt;
    const std::string_view rest = text.substr(i + 1);
    if (rest.size() < 2 || !isDigit(rest[0]) || !isDigit(rest[1]))
        return std::nullopt;
    const int minute = (rest[0] - '0') * 10 + (rest[1] - '0');
    const std::string_view seconds = rest.substr(2);
    if (!seconds.empty() && !(seconds.size() == 3 && seconds[0] == ':' && isDigit(seconds[1]) && isDigit(seconds[2])))
        return std::nullopt;
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

Bytes buildTimerOnOff(const TimerPlan& plan)
{
    // Each period adds four bytes, on time then off time. The length field counts them plus the
    // count byte. For example, two periods give length 9, then 2, then eight group bytes.
    constexpr int kLastMinute = 23 * 60 + 59;
    Bytes groups;
    for (const TimerPeriod& p : plan.periods) {
        putBcdTime(groups, p.onMinute);
        // The controller switches off at 24:00 for "to the end of the day".
        if (p.offMinute == kLastMinute)
            groups.insert(groups.end(), {0x24, 0x00});
        else
            putBcdTime(groups, p.offMinute);
    }
    const std::size_t count = plan.periods.size();
    Bytes out = {0xA3, 0x01, 0x01};
    putLe16(out, 1 + 4 * count);
    put8(out, count);
    putBytes(out, groups);
    return out;
}

std::array<std::uint8_t, 48> brightnessLevels(const BrightnessPlan& plan)
{
    std::array<std::uint8_t, 48> levels;
    // Without entries, every half-hour slot gets level 15.
    if (plan.entries.empty()) {
        levels.fill(15);
        return levels;
    }
    struct Entry {
        int slot;
        std::uint8_t level;
    };
    std::vector<Entry> entries;
    // Each start is clamped to the day and turned into a half-hour slot, so 06:10 falls in slot
    // 12.
    for (const BrightnessEntry& e : plan.entries)
        entries.push_back({std::clamp(e.startMinute, 0, 24 * 60 - 1) / 30, e.level});
    // Latest first; entries with the same start keep the operator's order,
    // and the first of them wins.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.slot > b.slot; });
    // Each slot takes the level of the latest entry starting at or before it. Slots before the
    // earliest start carry over the day's latest entry. For example, entries 06:00 at 10 and 20:00
    // at 3 give slots 0 to 11 level 3, slots 12 to 39 level 10, and slots 40 to 47 level 3.
    for (int slot = 0; slot < 48; ++slot) {
        const auto it = std::find_if(entries.begin(), entries.end(), [slot](const Entry& e) { return e.slot <= slot; });
        levels[static_cast<std::size_t>(slot)] = it != entries.end() ? it->level : entries.front().level;
    }
    return levels;
}

Bytes buildBrightness(const BrightnessPlan& plan)
{
    // Manual mode sends one level byte; by time, the 48 slot levels follow the header.
    if (!plan.byTime) {
        Bytes out = {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01};
        put8(out, plan.manualLevel);
        return out;
    }
    Bytes out = {0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00};
    putBytes(out, brightnessLevels(plan));
    return out;
}

IpAddress parseDottedAddress(std::string_view dotted)
{
    // Missing parts stay 0 and parts past four are ignored, so "10.0.1" gives 10, 0, 1, 0.
    const auto parts = SplitText(dotted, ".");
    IpAddress address{};
    for (std::size_t i = 0; i < address.size() && i < parts.size(); ++i)
        address[i] = addressPart(parts[i]);
    return address;
}

Bytes buildNetworkParameters(const NetworkParameters& p)
{
    // Fields follow in a fixed order. The password and network ID go into fixed 8- and 12-byte
    // fields through putFixed, with '0' as the fill.
    Bytes out = {0xA4, 0x01, 0x2C, 0x00};
    out.reserve(kNetworkParametersLength);
    put8(out, static_cast<std::uint64_t>(p.connectMode));
    putBytes(out, p.ip);
    putBytes(out, p.mask);
    putBytes(out, p.gateway);
    putLe16(out, static_cast<std::uint64_t>(p.port));
    put8(out, static_cast<std::uint64_t>(p.serverMode));
    putBytes(out, p.serverIp);
    putLe16(out, static_cast<std::uint64_t>(p.serverPort));
    putFixed(out, p.serverPassword, 8, '0');
    putLe16(out, static_cast<std::uint64_t>(p.heartbeatInterval));
    putFixed(out, p.networkId, 12, '0');
    return out;
}

Bytes buildScreenParameterFile(const ScreenParameters& p)
{
    const auto u = [](int v) { return static_cast<std::uint64_t>(v); };
    Bytes out;
    out.reserve(kScreenParameterFileLength);
    put8(out, 0x01);
    putName(out, "C000");
    putLe32(out, kScreenParameterFileLength);
    putFixed(out, p.controllerName, 8, '0');
    putLe16(out, u(p.address));
    // A baud rate of 9600 is sent as 1, and any other as 2.
    put8(out, p.baudRate == 9600 ? 1 : 2);
    putLe16(out, u(p.width));
    putLe16(out, u(p.height));
    put8(out, u(ColorModeToMask(p.colorMode)));
    put8(out, u(p.mirrorMode));
    put8(out, u(p.oe));
    put8(out, u(p.da));
    put8(out, u(p.rowOrder));
    // A negative FreqPar is sent as 2.
    put8(out, p.freqPar < 0 ? 2u : u(p.freqPar));
    put8(out, u(p.oeWidth));
    // Line blanking: the dialog's three choices are the controller's 0, 2, 4;
    // a value the dialog never stores gets the normal setting.
    put8(out, p.oeFront == 1 ? 2u : p.oeFront == 2 ? 4u : 0u);
    put8(out, 0);
    put8(out, u(p.readWaitTimeOut));
    // Padding with zeros, or cutting, to two bytes short of the file length leaves the last two
    // bytes for appendCrc, which covers everything before them.
    out.resize(kScreenParameterFileLength - 2, 0);
    appendCrc(out);
    return out;
}

} // namespace lv::protocol
