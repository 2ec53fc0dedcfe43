/*
 * Turns a screen's JSON record into the inputs of the payload builders. It finds a record by its
 * Screen_src in a screen list, reads its keys into the plan and parameter structs, converts texts
 * bound for the controller to ANSI, and hands the structs to the same-named builders that take
 * them. A screen missing from the list gives empty bytes instead of a payload.
 */
#include "protocol/screencommands.h"

#include "protocol/commands.h"
#include "protocol/transferfiles.h"

#include "platform/codepage.h"

#include <fstream>
#include <iterator>
#include <string>

namespace lv::protocol {

namespace {

// Builds key names such as numbered("Screen_Powertime", 2, "on") giving "Screen_Powertime2on". An
// empty suffix leaves just prefix and number.
std::string numbered(const char* prefix, int i, const char* suffix)
{
    return prefix + std::to_string(i) + suffix;
}

// Texts bound for the controller's fields are converted from UTF-8 to ANSI here.
std::string ansi(const doc::Json& screen, const char* key)
{
    return platform::utf8ToAnsi(doc::readString(screen, key));
}

} // namespace

const doc::Json* findScreen(const doc::Json& screenList, std::string_view screenSrc)
{
    // A list that is not an array finds nothing. Otherwise the first record with a matching
    // Screen_src wins, and the pointer returned points into screenList.
    if (!screenList.is_array())
        return nullptr;
    for (const doc::Json& screen : screenList)
        if (doc::readString(screen, "Screen_src") == screenSrc)
            return &screen;
    return nullptr;
}

TimerPlan timerPlanOf(const doc::Json& screen)
{
    TimerPlan plan;
    // Up to three periods. One not in use, or with an on or off time that parseClockText rejects,
    // is skipped, so the plan can hold zero to three periods.
    for (int i = 1; i <= 3; ++i) {
        if (!doc::readBool(screen, numbered("Screen_Powertime", i, "use")))
            continue;
        const auto on = parseClockText(doc::readString(screen, numbered("Screen_Powertime", i, "on")));
        const auto off = parseClockText(doc::readString(screen, numbered("Screen_Powertime", i, "off")));
        if (on && off)
            plan.periods.push_back({*on, *off});
    }
    return plan;
}

BrightnessPlan brightnessPlanOf(const doc::Json& screen)
{
    BrightnessPlan plan;
    // The brightness follows the time table only when the mode is exactly 1; any other value means
    // the manual level.
    plan.byTime = doc::readInt(screen, "Screen_AdjustLightMode") == 1;
    plan.manualLevel = static_cast<std::uint8_t>(doc::readInt(screen, "Screen_Light"));
    // Up to four time entries. Each start time is read from a key with an empty suffix (e.g.
    // "Screen_LightTime1"), and an entry with an unreadable start is dropped.
    for (int i = 1; i <= 4; ++i) {
        if (!doc::readBool(screen, numbered("Screen_LightTime", i, "Use")))
            continue;
        if (const auto start = parseClockText(doc::readString(screen, numbered("Screen_LightTime", i, ""))))
            plan.entries.push_back({*start, static_cast<std::uint8_t>(doc::readInt(screen, numbered("Screen_LightValue", i, "")))});
    }
    return plan;
}

NetworkParameters networkParametersOf(const doc::Json& s)
{
    NetworkParameters p;
    p.connectMode = doc::readInt(s, "Net_ConnnectMode");
    p.ip = parseDottedAddress(doc::readString(s, "Net_IP"));
    p.mask = parseDottedAddress(doc::readString(s, "Net_mark"));
    p.gateway = parseDottedAddress(doc::readString(s, "Net_gateway"));
    p.port = doc::readInt(s, "Net_port");
    p.serverMode = doc::readInt(s, "Net_ServerMode");
    p.serverIp = parseDottedAddress(doc::readString(s, "Net_ServerIP"));
    p.serverPort = doc::readInt(s, "Net_ServerPort");
    p.serverPassword = ansi(s, "Net_ServerAccessPassword");
    p.heartbeatInterval = doc::readInt(s, "Net_ServerHeartBeatInterval");
    p.networkId = ansi(s, "Network_ID");
    return p;
}

ScreenParameters screenParametersOf(const doc::Json& s)
{
    ScreenParameters p;
    p.controllerName = ansi(s, "Screen_controllerName");
    p.address = doc::readInt(s, "Com_address");
    p.baudRate = doc::readInt(s, "Com_baudrate");
    p.width = doc::readInt(s, "Screen_Width");
    p.height = doc::readInt(s, "Screen_Height");
    p.colorMode = doc::readInt(s, "Screen_color");
    p.mirrorMode = doc::readInt(s, "Screen_MirrorMode");
    p.oe = doc::readInt(s, "Screen_oe");
    p.da = doc::readInt(s, "Screen_da");
    p.rowOrder = doc::readInt(s, "Screen_roworder");
    p.freqPar = doc::readInt(s, "Screen_FreqPar");
    p.oeWidth = doc::readInt(s, "Screen_oewidth");
    p.oeFront = doc::readInt(s, "Screen_oefront");
    p.readWaitTimeOut = doc::readInt(s, "Screen_ReadWaitTimeOut");
    return p;
}

Bytes buildTimerOnOff(const doc::Json& screen) { return buildTimerOnOff(timerPlanOf(screen)); }

std::array<std::uint8_t, 48> brightnessLevels(const doc::Json& screen)
{
    return brightnessLevels(brightnessPlanOf(screen));
}

Bytes buildBrightness(const doc::Json& screen) { return buildBrightness(brightnessPlanOf(screen)); }

Bytes buildNetworkParameters(const doc::Json& screenList, std::string_view screenSrc)
{
    const doc::Json* screen = findScreen(screenList, screenSrc);
    return screen ? buildNetworkParameters(networkParametersOf(*screen)) : Bytes{};
}

Bytes buildScreenParameterFile(const doc::Json& screenList, std::string_view screenSrc)
{
    const doc::Json* screen = findScreen(screenList, screenSrc);
    return screen ? buildScreenParameterFile(screenParametersOf(*screen)) : Bytes{};
}

PasswordBytes ScramblePassword(std::string_view password)
{
    return ScramblePasswordAnsi(platform::utf8ToAnsi(password));
}

Bytes buildSetPassword(std::string_view oldPassword, std::string_view newPassword)
{
    return buildSetPasswordScrambled(ScramblePassword(oldPassword), ScramblePassword(newPassword));
}

Bytes buildRemovePassword(const doc::Json& screen)
{
    // The password being removed is the one stored in the record's Screen_PA1.
    return buildRemovePasswordScrambled(ScramblePassword(doc::readString(screen, "Screen_PA1")));
}

Bytes buildFontFileFromPath(const std::filesystem::path& fontFile, std::string_view fontType, int fontNumber,
                            int width, int height)
{
    // A file that cannot be opened, or a read that fails part way, gives empty bytes instead of a
    // font file.
    std::ifstream in(fontFile, std::ios::binary);
    if (!in)
        return {};
    const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return {};
    return buildFontFile(data, platform::utf8ToAnsi(fontType), fontNumber, width, height);
}

} // namespace lv::protocol
