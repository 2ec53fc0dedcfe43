#include "protocol/screencommands.h"

#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/models.h"

#include "bytesio.h"

#include "platform/codepage.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace lv::protocol {

using namespace detail;

namespace {

std::string numbered(const char* prefix, int i, const char* suffix)
{
    return prefix + std::to_string(i) + suffix;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One number of a dotted address; anything unreadable is 0.
std::uint8_t addressPart(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return static_cast<std::uint8_t>(value);
}

void putAddress(Bytes& out, std::string_view dotted)
{
    const auto parts = SplitText(dotted, ".");
    for (std::size_t i = 0; i < 4; ++i)
        out.push_back(i < parts.size() ? addressPart(parts[i]) : 0);
}

void putAnsiFixed(Bytes& out, const doc::Json& screen, const char* key, std::size_t width)
{
    putFixed(out, platform::utf8ToAnsi(doc::readString(screen, key)), width, '0');
}

} // namespace

const doc::Json* findScreen(const doc::Json& screenList, std::string_view screenSrc)
{
    if (!screenList.is_array())
        return nullptr;
    for (const doc::Json& screen : screenList)
        if (doc::readString(screen, "Screen_src") == screenSrc)
            return &screen;
    return nullptr;
}

std::optional<int> parseClockText(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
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

Bytes buildTimerOnOff(const doc::Json& screen)
{
    constexpr int kLastMinute = 23 * 60 + 59;
    Bytes groups;
    for (int i = 1; i <= 3; ++i) {
        if (!doc::readBool(screen, numbered("Screen_Powertime", i, "use")))
            continue;
        const auto on = parseClockText(doc::readString(screen, numbered("Screen_Powertime", i, "on")));
        const auto off = parseClockText(doc::readString(screen, numbered("Screen_Powertime", i, "off")));
        if (!on || !off)
            continue;
        groups.push_back(toBcd(*on / 60));
        groups.push_back(toBcd(*on % 60));
        // The controller switches off at 24:00 for "to the end of the day".
        if (*off == kLastMinute) {
            groups.push_back(0x24);
            groups.push_back(0x00);
        } else {
            groups.push_back(toBcd(*off / 60));
            groups.push_back(toBcd(*off % 60));
        }
    }
    const std::size_t count = groups.size() / 4;
    Bytes out = {0xA3, 0x01, 0x01};
    putLe16(out, static_cast<std::uint32_t>(1 + 4 * count));
    put8(out, static_cast<unsigned>(count));
    putBytes(out, groups);
    return out;
}

std::array<std::uint8_t, 48> brightnessLevels(const doc::Json& screen)
{
    struct Entry {
        int slot;
        std::uint8_t level;
    };
    std::vector<Entry> entries;
    for (int i = 1; i <= 4; ++i) {
        if (!doc::readBool(screen, numbered("Screen_LightTime", i, "Use")))
            continue;
        const auto start = parseClockText(doc::readString(screen, numbered("Screen_LightTime", i, "")));
        if (!start)
            continue;
        entries.push_back({*start / 30, static_cast<std::uint8_t>(doc::readInt(screen, numbered("Screen_LightValue", i, "")))});
    }
    std::array<std::uint8_t, 48> levels;
    if (entries.empty()) {
        levels.fill(15);
        return levels;
    }
    // Latest first; entries with the same start keep the operator's order,
    // and the first of them wins.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.slot > b.slot; });
    // Each half hour takes the latest entry that has started by then; the
    // hours before the earliest entry still run on the evening's setting,
    // which carries over past midnight.
    for (int slot = 0; slot < 48; ++slot) {
        const auto it = std::find_if(entries.begin(), entries.end(), [slot](const Entry& e) { return e.slot <= slot; });
        levels[static_cast<std::size_t>(slot)] = it != entries.end() ? it->level : entries.front().level;
    }
    return levels;
}

Bytes buildBrightness(const doc::Json& screen)
{
    if (doc::readInt(screen, "Screen_AdjustLightMode") != 1) {
        Bytes out = {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01};
        put8(out, static_cast<unsigned>(doc::readInt(screen, "Screen_Light")));
        return out;
    }
    Bytes out = {0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00};
    const auto levels = brightnessLevels(screen);
    putBytes(out, levels);
    return out;
}

Bytes buildNetworkParameters(const doc::Json& screenList, std::string_view screenSrc)
{
    const doc::Json* screen = findScreen(screenList, screenSrc);
    if (!screen)
        return {};
    const doc::Json& s = *screen;
    const auto u32 = [&s](const char* key) { return static_cast<std::uint32_t>(doc::readInt(s, key)); };
    Bytes out = {0xA4, 0x01, 0x2C, 0x00};
    put8(out, u32("Net_ConnnectMode"));
    putAddress(out, doc::readString(s, "Net_IP"));
    putAddress(out, doc::readString(s, "Net_mark"));
    putAddress(out, doc::readString(s, "Net_gateway"));
    putLe16(out, u32("Net_port"));
    put8(out, u32("Net_ServerMode"));
    putAddress(out, doc::readString(s, "Net_ServerIP"));
    putLe16(out, u32("Net_ServerPort"));
    putAnsiFixed(out, s, "Net_ServerAccessPassword", 8);
    putLe16(out, u32("Net_ServerHeartBeatInterval"));
    putAnsiFixed(out, s, "Network_ID", 12);
    return out;
}

Bytes buildScreenParameterFile(const doc::Json& screenList, std::string_view screenSrc)
{
    const doc::Json* screen = findScreen(screenList, screenSrc);
    if (!screen)
        return {};
    const doc::Json& s = *screen;
    const auto u32 = [&s](const char* key) { return static_cast<std::uint32_t>(doc::readInt(s, key)); };

    Bytes out;
    out.reserve(kScreenParameterFileLength);
    put8(out, 0x01);
    putName(out, "C000");
    putLe32(out, kScreenParameterFileLength);
    putAnsiFixed(out, s, "Screen_controllerName", 8);
    putLe16(out, u32("Com_address"));
    put8(out, doc::readInt(s, "Com_baudrate") == 9600 ? 1 : 2);
    putLe16(out, u32("Screen_Width"));
    putLe16(out, u32("Screen_Height"));
    put8(out, static_cast<unsigned>(ColorModeToMask(doc::readInt(s, "Screen_color"))));
    put8(out, u32("Screen_MirrorMode"));
    put8(out, u32("Screen_oe"));
    put8(out, u32("Screen_da"));
    put8(out, u32("Screen_roworder"));
    const int freq = doc::readInt(s, "Screen_FreqPar");
    put8(out, freq < 0 ? 2u : static_cast<unsigned>(freq));
    put8(out, u32("Screen_oewidth"));
    // Line blanking: the dialog's three choices are the controller's 0, 2, 4;
    // a value the dialog never stores gets the normal setting.
    const int blanking = doc::readInt(s, "Screen_oefront");
    put8(out, blanking == 1 ? 2u : blanking == 2 ? 4u : 0u);
    put8(out, 0);
    put8(out, u32("Screen_ReadWaitTimeOut"));
    out.resize(44, 0);
    appendCrc(out);
    return out;
}

} // namespace lv::protocol
