#include "protocol/crc16.h"
#include "protocol/screencommands.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace lv::protocol;
using lv::doc::Json;

namespace {

Json lightScreen(std::initializer_list<std::tuple<int, const char*, int>> entries)
{
    Json s = {{"Screen_AdjustLightMode", 1}};
    for (int i = 1; i <= 4; ++i)
        s["Screen_LightTime" + std::to_string(i) + "Use"] = false;
    for (const auto& [slot, time, level] : entries) {
        const std::string n = std::to_string(slot);
        s["Screen_LightTime" + n + "Use"] = true;
        s["Screen_LightTime" + n] = time;
        s["Screen_LightValue" + n] = level;
    }
    return s;
}

// Levels as runs: {first slot, last slot, level}.
std::array<std::uint8_t, 48> runs(std::initializer_list<std::tuple<int, int, int>> spans)
{
    std::array<std::uint8_t, 48> levels{};
    levels.fill(0xEE);
    for (auto [from, to, level] : spans)
        for (int s = from; s <= to; ++s)
            levels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(level);
    return levels;
}

} // namespace

TEST(ClockText, Parsing)
{
    EXPECT_EQ(parseClockText("06:30"), 390);
    EXPECT_EQ(parseClockText("6:30"), 390);
    EXPECT_EQ(parseClockText("23:59"), 1439);
    EXPECT_EQ(parseClockText("07:00:00"), 420);
    EXPECT_EQ(parseClockText(" 00:00 "), 0);
    for (const char* bad : {"", "24:00", "12:60", "12", "12:5", "ab:cd", "123:00", "12:00:0", "12:00 PM"})
        EXPECT_EQ(parseClockText(bad), std::nullopt) << bad;
}

TEST(TimerOnOff, Payloads)
{
    struct Case {
        const char* what;
        Json screen;
        Bytes expected;
    };
    const Case cases[] = {
        {"no timer in use", Json::object(), {0xA3, 0x01, 0x01, 0x01, 0x00, 0x00}},
        {"timer 2 only, off at 23:59 goes out as 24:00",
         {{"Screen_Powertime1use", false}, {"Screen_Powertime2use", true}, {"Screen_Powertime2on", "07:30"},
          {"Screen_Powertime2off", "23:59"}},
         {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x07, 0x30, 0x24, 0x00}},
        {"all three, creation-template booleans (-1)",
         {{"Screen_Powertime1use", -1}, {"Screen_Powertime1on", "06:00"}, {"Screen_Powertime1off", "12:15"},
          {"Screen_Powertime2use", -1}, {"Screen_Powertime2on", "13:00"}, {"Screen_Powertime2off", "18:45"},
          {"Screen_Powertime3use", 1}, {"Screen_Powertime3on", "19:00"}, {"Screen_Powertime3off", "23:58"}},
         {0xA3, 0x01, 0x01, 0x0D, 0x00, 0x03, 0x06, 0x00, 0x12, 0x15, 0x13, 0x00, 0x18, 0x45, 0x19, 0x00, 0x23, 0x58}},
        {"a timer with an unreadable time is left out",
         {{"Screen_Powertime1use", true}, {"Screen_Powertime1on", "7 o'clock"}, {"Screen_Powertime1off", "08:00"},
          {"Screen_Powertime3use", true}, {"Screen_Powertime3on", "09:00"}, {"Screen_Powertime3off", "10:00"}},
         {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x09, 0x00, 0x10, 0x00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTimerOnOff(c.screen), c.expected) << c.what;
}

TEST(Brightness, LevelsByTime)
{
    struct Case {
        const char* what;
        Json screen;
        std::array<std::uint8_t, 48> levels;
    };
    const Case cases[] = {
        {"no entry: full brightness", lightScreen({}), runs({{0, 47, 15}})},
        {"one entry 06:00 level 9", lightScreen({{1, "06:00", 9}}), runs({{0, 47, 9}})},
        {"06:00 level 12 and 20:00 level 3", lightScreen({{1, "06:00", 12}, {2, "20:00", 3}}),
         runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"four entries in any order", lightScreen({{1, "12:30", 8}, {2, "00:00", 1}, {3, "23:30", 2}, {4, "06:30", 5}}),
         runs({{0, 12, 1}, {13, 24, 5}, {25, 46, 8}, {47, 47, 2}})},
        {"an entry at midnight leaves nothing to carry over", lightScreen({{1, "00:00", 4}, {2, "12:00", 6}}),
         runs({{0, 23, 4}, {24, 47, 6}})},
        {"same start twice: the first listed wins, the earlier entry still counts",
         lightScreen({{1, "20:00", 3}, {2, "20:00", 7}, {3, "06:00", 12}}), runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"earliest start between half hours counts from its half hour",
         lightScreen({{1, "06:15", 12}, {2, "20:00", 3}}), runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"a later start between half hours does not hide the earlier entries",
         lightScreen({{1, "06:00", 12}, {2, "20:10", 3}, {3, "22:00", 1}}),
         runs({{0, 11, 1}, {12, 39, 12}, {40, 43, 3}, {44, 47, 1}})},
        {"an unreadable time is left out", lightScreen({{1, "6am", 12}, {2, "20:00", 3}}), runs({{0, 47, 3}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brightnessLevels(c.screen), c.levels) << c.what;
}

TEST(Brightness, Payloads)
{
    const Json manual = {{"Screen_AdjustLightMode", 0}, {"Screen_Light", 11}};
    EXPECT_EQ(buildBrightness(manual), (Bytes{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x0B}));
    const Json other = {{"Screen_AdjustLightMode", 5}, {"Screen_Light", 2}};
    EXPECT_EQ(buildBrightness(other), (Bytes{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x02}));

    const Json timed = lightScreen({{1, "06:00", 12}, {2, "20:00", 3}});
    const Bytes payload = buildBrightness(timed);
    ASSERT_EQ(payload.size(), 55u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 7), (Bytes{0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00}));
    const auto levels = brightnessLevels(timed);
    EXPECT_TRUE(std::equal(levels.begin(), levels.end(), payload.begin() + 7));
}

TEST(NetworkParameters, FortyFourBytesFromTheScreen)
{
    ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936"));
    const Json list = Json::array({
        {{"Screen_src", "SC1"}, {"Net_IP", "10.0.0.1"}},
        {{"Screen_src", "SC2"},
         {"Net_ConnnectMode", 1},
         {"Net_IP", "192.168.0.235"},
         {"Net_mark", "255.255.255.0"},
         {"Net_gateway", "192.168.0.1"},
         {"Net_port", 5005},
         {"Net_ServerMode", 2},
         {"Net_ServerIP", "8.8.4.4"},
         {"Net_ServerPort", 6001},
         {"Net_ServerAccessPassword", "abc"},
         {"Net_ServerHeartBeatInterval", 20},
         {"Network_ID", "KV-NET000002-EXTRA"}},
    });
    const Bytes expected = {
        0xA4, 0x01, 0x2C, 0x00,  //
        0x01,                    // connection mode
        192, 168, 0, 235,        // IP
        255, 255, 255, 0,        // mask
        192, 168, 0, 1,          // gateway
        0x8D, 0x13,              // port 5005
        0x02,                    // server mode
        8, 8, 4, 4,              // server IP
        0x71, 0x17,              // server port 6001
        'a', 'b', 'c', '0', '0', '0', '0', '0',                  // password padded with "0"
        0x14, 0x00,                                              // heartbeat
        'K', 'V', '-', 'N', 'E', 'T', '0', '0', '0', '0', '0', '2', // identifier cut to 12
    };
    EXPECT_EQ(buildNetworkParameters(list, "SC2"), expected);

    const Bytes sparse = buildNetworkParameters(list, "SC1");
    ASSERT_EQ(sparse.size(), 48u);
    EXPECT_EQ(Bytes(sparse.begin() + 5, sparse.begin() + 13), (Bytes{10, 0, 0, 1, 0, 0, 0, 0}))
        << "missing keys read as 0 and the empty text";
    EXPECT_EQ(Bytes(sparse.begin() + 36, sparse.end()), Bytes(12, '0'));

    EXPECT_TRUE(buildNetworkParameters(list, "SC9").empty());
    EXPECT_TRUE(buildNetworkParameters(Json::object(), "SC1").empty());
}

TEST(NetworkParameters, BrokenAddressesReadAsZero)
{
    const Json list = Json::array({{{"Screen_src", "S"}, {"Net_IP", "1.2.x"}, {"Net_mark", "300.-1..7.9"}}});
    const Bytes p = buildNetworkParameters(list, "S");
    ASSERT_EQ(p.size(), 48u);
    EXPECT_EQ(Bytes(p.begin() + 5, p.begin() + 13), (Bytes{1, 2, 0, 0, 44, 0, 0, 7}));
}

TEST(ScreenParameterFile, C000)
{
    ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936"));
    const Json list = Json::array({{
        {"Screen_src", "SC5"},
        {"Screen_controllerName", "LED"},
        {"Com_address", 0x0102},
        {"Com_baudrate", 57600},
        {"Screen_Width", 768},
        {"Screen_Height", 64},
        {"Screen_color", 2},
        {"Screen_MirrorMode", 1},
        {"Screen_oe", 1},
        {"Screen_da", 0},
        {"Screen_roworder", 2},
        {"Screen_FreqPar", -1},
        {"Screen_oewidth", 9},
        {"Screen_oefront", 2},
        {"Screen_ReadWaitTimeOut", 0x0105},
    }});
    Bytes expected = {
        0x01, 'C', '0', '0', '0', 46, 0, 0, 0,           //
        'L', 'E', 'D', '0', '0', '0', '0', '0',          // three characters and five "0"
        0x02, 0x01,                                      // address
        0x02,                                            // not 9600
        0x00, 0x03, 0x40, 0x00,                          // 768 x 64
        0x03,                                            // two colours
        0x01, 0x01, 0x00, 0x02,                          // mirror, oe, da, row order
        0x02,                                            // negative frequency becomes 2
        0x09,                                            // oe width
        0x04,                                            // blanking mode 2
        0x00, 0x05,                                      // time-out low byte
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    const std::uint16_t crc = CalcCRC16(expected);
    expected.push_back(static_cast<std::uint8_t>(crc));
    expected.push_back(static_cast<std::uint8_t>(crc >> 8));
    EXPECT_EQ(buildScreenParameterFile(list, "SC5"), expected);

    struct Variant {
        const char* key;
        Json value;
        std::size_t at;
        std::uint8_t byte;
    };
    const Variant variants[] = {
        {"Com_baudrate", 9600, 19, 1},  {"Screen_color", 3, 24, 7},   {"Screen_color", 1, 24, 1},
        {"Screen_color", 0, 24, 1},     {"Screen_FreqPar", 3, 29, 3}, {"Screen_oefront", 0, 31, 0},
        {"Screen_oefront", 1, 31, 2},   {"Screen_oefront", 7, 31, 0},
    };
    for (const Variant& v : variants) {
        Json changed = list;
        changed[0][v.key] = v.value;
        const Bytes file = buildScreenParameterFile(changed, "SC5");
        ASSERT_EQ(file.size(), 46u);
        EXPECT_EQ(file[v.at], v.byte) << v.key << " = " << v.value;
        EXPECT_EQ(file[44] | file[45] << 8, CalcCRC16(file.data(), 44));
    }
    EXPECT_TRUE(buildScreenParameterFile(list, "nope").empty());
}
