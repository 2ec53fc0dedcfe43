/*
 * Checks the payload builders on hand-made plans and parameter structs, with no screen record in
 * between. It covers clock texts read as minutes, the timer and brightness payloads, the 48
 * half-hour brightness levels, the network parameter block, dotted addresses and the screen
 * parameter file. The helpers build the inputs: at turns a valid clock text into minutes, byTime
 * lists brightness entries in the order given, and runs expands level spans into the 48 slots the
 * brightness cases compare against.
 */
#include "protocol/crc16.h"
#include "protocol/screenpayloads.h"

#include <gtest/gtest.h>

using namespace lv::protocol;

namespace {

// The optional is dereferenced without a check, so callers pass only texts that parse.
int at(const char* clock) { return *parseClockText(clock); }

// Levels as runs: {first slot, last slot, level}.
std::array<std::uint8_t, 48> runs(std::initializer_list<std::tuple<int, int, int>> spans)
{
    // Slots start at EE, a level no case uses, so a span left out of a case shows as a mismatch
    // rather than as a zero that could pass.
    std::array<std::uint8_t, 48> levels{};
    levels.fill(0xEE);
    for (auto [from, to, level] : spans)
        for (int s = from; s <= to; ++s)
            levels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(level);
    return levels;
}

BrightnessPlan byTime(std::initializer_list<std::pair<const char*, int>> entries)
{
    BrightnessPlan plan;
    plan.byTime = true;
    for (const auto& [time, level] : entries)
        plan.entries.push_back({at(time), static_cast<std::uint8_t>(level)});
    return plan;
}

} // namespace

// Results are minutes after midnight, so 06:30 is 6*60+30 = 390. A one-digit hour, a seconds field
// and spaces around the text are accepted. Hour 24, minute 60, a missing or one-digit minute,
// letters, a three-digit hour, one-digit seconds and a trailing word are all refused.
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

// The length field counts the count byte and four bytes per period: 1 with no period, 5 for one
// period, 0D for three. Only 23:59 as an off time becomes 24:00; 23:58 in the third case goes out
// unchanged.
TEST(TimerOnOff, Payloads)
{
    struct Case {
        const char* what;
        TimerPlan plan;
        Bytes expected;
    };
    const Case cases[] = {
        {"no timer in use", {}, {0xA3, 0x01, 0x01, 0x01, 0x00, 0x00}},
        {"off at 23:59 goes out as 24:00", {{{at("07:30"), at("23:59")}}},
         {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x07, 0x30, 0x24, 0x00}},
        {"three periods",
         {{{at("06:00"), at("12:15")}, {at("13:00"), at("18:45")}, {at("19:00"), at("23:58")}}},
         {0xA3, 0x01, 0x01, 0x0D, 0x00, 0x03, 0x06, 0x00, 0x12, 0x15, 0x13, 0x00, 0x18, 0x45, 0x19, 0x00, 0x23, 0x58}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildTimerOnOff(c.plan), c.expected) << c.what;
}

// Slot s is the half hour that starts at minute 30*s. A slot takes the level of the latest entry
// starting at or before it. Slots before the earliest start take the level of the day's latest
// start, carried over from the evening. With 06:00 at 12 and 20:00 at 3, slots 0 to 11 and 40 to
// 47 are 3 and slots 12 to 39 are 12. With no entry every slot is 15. A start inside a half hour
// counts from that half hour, so 20:10 lands in slot 40.
TEST(Brightness, LevelsByTime)
{
    struct Case {
        const char* what;
        BrightnessPlan plan;
        std::array<std::uint8_t, 48> levels;
    };
    const Case cases[] = {
        {"no entry: full brightness", byTime({}), runs({{0, 47, 15}})},
        {"one entry 06:00 level 9", byTime({{"06:00", 9}}), runs({{0, 47, 9}})},
        {"06:00 level 12 and 20:00 level 3", byTime({{"06:00", 12}, {"20:00", 3}}),
         runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"four entries in any order", byTime({{"12:30", 8}, {"00:00", 1}, {"23:30", 2}, {"06:30", 5}}),
         runs({{0, 12, 1}, {13, 24, 5}, {25, 46, 8}, {47, 47, 2}})},
        {"an entry at midnight leaves nothing to carry over", byTime({{"00:00", 4}, {"12:00", 6}}),
         runs({{0, 23, 4}, {24, 47, 6}})},
        {"same start twice: the first listed wins, the earlier entry still counts",
         byTime({{"20:00", 3}, {"20:00", 7}, {"06:00", 12}}), runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"earliest start between half hours counts from its half hour", byTime({{"06:15", 12}, {"20:00", 3}}),
         runs({{0, 11, 3}, {12, 39, 12}, {40, 47, 3}})},
        {"a later start between half hours does not hide the earlier entries",
         byTime({{"06:00", 12}, {"20:10", 3}, {"22:00", 1}}), runs({{0, 11, 1}, {12, 39, 12}, {40, 43, 3}, {44, 47, 1}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brightnessLevels(c.plan), c.levels) << c.what;
}

// A manual payload has length 2: the byte 01 and the level, 11 giving 0B. The timed head is A3 02
// 01, then length 32 (50: two bytes plus the 48 levels), then 02 and 00, followed by exactly the
// levels that brightnessLevels gives.
TEST(Brightness, Payloads)
{
    BrightnessPlan manual;
    manual.manualLevel = 11;
    EXPECT_EQ(buildBrightness(manual), (Bytes{0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x0B}));

    const BrightnessPlan timed = byTime({{"06:00", 12}, {"20:00", 3}});
    const Bytes payload = buildBrightness(timed);
    ASSERT_EQ(payload.size(), 55u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 7), (Bytes{0xA3, 0x02, 0x01, 0x32, 0x00, 0x02, 0x00}));
    const auto levels = brightnessLevels(timed);
    EXPECT_TRUE(std::equal(levels.begin(), levels.end(), payload.begin() + 7));
}

// This is the same 48-byte layout the JSON builder fills. A default struct still yields the full
// length, so every field keeps a fixed place.
TEST(NetworkParameters, FortyFourBytes)
{
    NetworkParameters p;
    p.connectMode = 1;
    p.ip = {192, 168, 0, 235};
    p.mask = {255, 255, 255, 0};
    p.gateway = {192, 168, 0, 1};
    p.port = 5005;
    p.serverMode = 2;
    p.serverIp = {8, 8, 4, 4};
    p.serverPort = 6001;
    p.serverPassword = "abc";
    p.heartbeatInterval = 20;
    p.networkId = "KV-NET000002-EXTRA";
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
    EXPECT_EQ(buildNetworkParameters(p), expected);
    EXPECT_EQ(buildNetworkParameters(NetworkParameters{}).size(), kNetworkParametersLength);
}

// Each field between dots is read as a number. 300 gives 44 (300 less 256), while -1, an empty
// field and a field that is not a number give 0. Spaces around a field are ignored, fields past
// the fourth are dropped and missing fields are 0.
TEST(NetworkParameters, DottedAddresses)
{
    struct Case {
        const char* text;
        IpAddress address;
    };
    const Case cases[] = {
        {"192.168.0.235", {192, 168, 0, 235}}, {" 10 . 0 .0.1", {10, 0, 0, 1}}, {"1.2.x", {1, 2, 0, 0}},
        {"300.-1..7.9", {44, 0, 0, 7}}, {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDottedAddress(c.text), c.address) << c.text;
}

// In this base, 57600 baud is coded 2, two colours give the mask 03, a negative frequency goes out
// as 2 and blanking mode 2 gives 04. The address goes out little-endian, 0x0102 as 02 01.
TEST(ScreenParameterFile, C000)
{
    ScreenParameters p;
    p.controllerName = "LED";
    p.address = 0x0102;
    p.baudRate = 57600;
    p.width = 768;
    p.height = 64;
    p.colorMode = 2;
    p.mirrorMode = 1;
    p.oe = 1;
    p.da = 0;
    p.rowOrder = 2;
    p.freqPar = -1;
    p.oeWidth = 9;
    p.oeFront = 2;
    p.readWaitTimeOut = 0x0105;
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
    EXPECT_EQ(buildScreenParameterFile(p), expected);

    struct Variant {
        const char* what;
        void (*change)(ScreenParameters&);
        std::size_t at;
        std::uint8_t byte;
    };
    // Each variant changes one field of the base and names the single byte that field moves: 19
    // for the baud rate, 24 for the colours, 29 for the frequency and 31 for the blanking mode. A
    // colour count of 0 is sent like one colour, and a blanking mode outside 0 to 2 is sent as 0.
    const Variant variants[] = {
        {"9600 baud", [](ScreenParameters& s) { s.baudRate = 9600; }, 19, 1},
        {"three colours", [](ScreenParameters& s) { s.colorMode = 3; }, 24, 7},
        {"one colour", [](ScreenParameters& s) { s.colorMode = 1; }, 24, 1},
        {"no colour count", [](ScreenParameters& s) { s.colorMode = 0; }, 24, 1},
        {"frequency 3", [](ScreenParameters& s) { s.freqPar = 3; }, 29, 3},
        {"blanking 0", [](ScreenParameters& s) { s.oeFront = 0; }, 31, 0},
        {"blanking 1", [](ScreenParameters& s) { s.oeFront = 1; }, 31, 2},
        {"blanking the dialog never stores", [](ScreenParameters& s) { s.oeFront = 7; }, 31, 0},
    };
    for (const Variant& v : variants) {
        ScreenParameters changed = p;
        v.change(changed);
        const Bytes file = buildScreenParameterFile(changed);
        ASSERT_EQ(file.size(), kScreenParameterFileLength);
        EXPECT_EQ(file[v.at], v.byte) << v.what;
        // The CRC covers the first 44 bytes and sits at bytes 44 and 45, low byte first.
        EXPECT_EQ(file[44] | file[45] << 8, CalcCRC16(file.data(), 44));
    }
}
