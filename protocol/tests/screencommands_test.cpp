// From the program's records and the operator's texts to the codec: which key
// lands where, what missing or unreadable values become, and the code page.
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/errortext.h"
#include "protocol/framehead.h"
#include "protocol/screencommands.h"
#include "protocol/transferfiles.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv::protocol;
using lv::doc::Json;

// Each table row is one screen record and the whole payload expected from it. The row's text is
// printed when the bytes differ.
TEST(ScreenRecords, TimersAndBrightness)
{
    struct Case {
        const char* what;
        Json screen;
        Bytes expected;
    };
    // A timer payload is A3 01 01, a two-byte little-endian length, a period count and four bytes
    // per period. Each clock value is hour then minute, written digit for digit in hex, so 07:30
    // is 07 30, and an off time of 23:59 goes out as 24 00. With nothing stored the length is 1
    // and the count 0. In the third row timers 1 and 3 both carry -1 as their use flag and count
    // as in use, but timer 1's on time does not parse, so only timer 3 (09:00 to 10:00) is sent.
    const Case timers[] = {
        {"nothing stored", Json::object(), {0xA3, 0x01, 0x01, 0x01, 0x00, 0x00}},
        {"timer 2 only", {{"Screen_Powertime1use", false}, {"Screen_Powertime2use", true},
                          {"Screen_Powertime2on", "07:30"}, {"Screen_Powertime2off", "23:59"}},
         {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x07, 0x30, 0x24, 0x00}},
        {"creation-template booleans (-1); an unreadable time leaves its timer out",
         {{"Screen_Powertime1use", -1}, {"Screen_Powertime1on", "7 o'clock"}, {"Screen_Powertime1off", "08:00"},
          {"Screen_Powertime3use", -1}, {"Screen_Powertime3on", "09:00"}, {"Screen_Powertime3off", "10:00"}},
         {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x09, 0x00, 0x10, 0x00}},
    };
    for (const Case& c : timers)
        EXPECT_EQ(buildTimerOnOff(c.screen), c.expected) << c.what;

    // A manual payload has length 2: the byte 01, then the level (11 gives 0B). A stored mode of 5
    // takes the same manual form.
    const Case brightness[] = {
        {"manual", {{"Screen_AdjustLightMode", 0}, {"Screen_Light", 11}}, {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x0B}},
        {"a mode the dialog never stores is manual", {{"Screen_AdjustLightMode", 5}, {"Screen_Light", 2}},
         {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x02}},
    };
    for (const Case& c : brightness)
        EXPECT_EQ(buildBrightness(c.screen), c.expected) << c.what;

    // By time: entries in use with a readable start; the others are left out.
    const Json timed = {{"Screen_AdjustLightMode", 1},
                        {"Screen_LightTime1Use", true}, {"Screen_LightTime1", "6am"}, {"Screen_LightValue1", 12},
                        {"Screen_LightTime2Use", -1}, {"Screen_LightTime2", "20:00"}, {"Screen_LightValue2", 3},
                        {"Screen_LightTime3Use", false}, {"Screen_LightTime3", "06:00"}, {"Screen_LightValue3", 9},
                        {"Screen_LightTime4Use", true}, {"Screen_LightTime4", "07:00"}, {"Screen_LightValue4", 5}};
    // Entry 1 drops out because "6am" does not parse. Entry 2 stays with -1 as its use flag, and
    // entry 3 is not in use. The plan therefore keeps entries 2 and 4 in their listed order: 20:00
    // at level 3 first, then 07:00 at level 5.
    const BrightnessPlan plan = brightnessPlanOf(timed);
    EXPECT_TRUE(plan.byTime);
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[0].startMinute, 20 * 60);
    EXPECT_EQ(plan.entries[1].level, 5);
    const Bytes payload = buildBrightness(timed);
    // 55 bytes are a 7-byte head plus 48 half-hour levels. Slot 13 covers 06:30 to 06:59, which is
    // before the day's first start at 07:00, so it takes level 3 from the latest start, 20:00.
    // Slot 14 begins at 07:00 and takes level 5.
    ASSERT_EQ(payload.size(), 55u);
    EXPECT_EQ(payload[7 + 13], 3) << "06:30: before 07:00, the evening's level";
    EXPECT_EQ(payload[7 + 14], 5);
}

// The record is chosen by its Screen_src. The code page is set first because the password is
// converted into it before it is padded. The 48-byte payload has a 4-byte head whose length field,
// 2C, counts the 44 bytes after it. Ports and the heartbeat are little-endian, so 5005 is 138D and
// goes out as 8D 13. The password fills 8 bytes padded with the character '0', and the identifier
// is cut to its first 12 characters.
TEST(ScreenRecords, NetworkParameters)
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
         {"Net_ServerAccessPassword", "\xE5\xAF\x86"}, // one Chinese character: two bytes in the code page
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
        0xC3, 0xDC, '0', '0', '0', '0', '0', '0',                // password padded with "0"
        0x14, 0x00,                                              // heartbeat
        'K', 'V', '-', 'N', 'E', 'T', '0', '0', '0', '0', '0', '2', // identifier cut to 12
    };
    EXPECT_EQ(buildNetworkParameters(list, "SC2"), expected);

    // SC1 stores only its IP. Bytes 5 to 12 hold the IP and the mask, so the mask reads as zeros.
    // Bytes 36 to 47 hold the identifier, which an absent key leaves as twelve '0' characters.
    const Bytes sparse = buildNetworkParameters(list, "SC1");
    ASSERT_EQ(sparse.size(), 48u);
    EXPECT_EQ(Bytes(sparse.begin() + 5, sparse.begin() + 13), (Bytes{10, 0, 0, 1, 0, 0, 0, 0}))
        << "missing keys read as 0 and the empty text";
    EXPECT_EQ(Bytes(sparse.begin() + 36, sparse.end()), Bytes(12, '0'));

    // A source that matches no record, and a list given as an object rather than an array, both
    // give an empty payload, not a zeroed one.
    EXPECT_TRUE(buildNetworkParameters(list, "SC9").empty());
    EXPECT_TRUE(buildNetworkParameters(Json::object(), "SC1").empty());
}

// The file is 46 bytes: type 01, the name C000, the total length 46 as four little-endian bytes,
// the controller name in 8 bytes, then the settings, ten zero bytes and the CRC. Some settings are
// coded rather than copied: 9600 baud becomes 1, a colour count of 1 to 3 becomes a mask of that
// many low bits (3 gives 07), and blanking mode 1 becomes 2.
TEST(ScreenRecords, ScreenParameterFile)
{
    ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936"));
    const Json list = Json::array({{
        {"Screen_src", "SC5"},
        {"Screen_controllerName", "LED"},
        {"Com_address", 0x0102},
        {"Com_baudrate", 9600},
        {"Screen_Width", 768},
        {"Screen_Height", 64},
        {"Screen_color", 3},
        {"Screen_MirrorMode", 1},
        {"Screen_oe", 1},
        {"Screen_da", 0},
        {"Screen_roworder", 2},
        {"Screen_FreqPar", 4},
        {"Screen_oewidth", 9},
        {"Screen_oefront", 1},
        {"Screen_ReadWaitTimeOut", 0x0105},
    }});
    Bytes expected = {
        0x01, 'C', '0', '0', '0', 46, 0, 0, 0,           //
        'L', 'E', 'D', '0', '0', '0', '0', '0',          // three characters and five "0"
        0x02, 0x01,                                      // address
        0x01,                                            // 9600
        0x00, 0x03, 0x40, 0x00,                          // 768 x 64
        0x07,                                            // three colours
        0x01, 0x01, 0x00, 0x02,                          // mirror, oe, da, row order
        0x04,                                            // frequency
        0x09,                                            // oe width
        0x02,                                            // blanking mode 1
        0x00, 0x05,                                      // time-out low byte
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    // The CRC covers the 44 bytes before it and is appended low byte first.
    const std::uint16_t crc = CalcCRC16(expected);
    expected.push_back(static_cast<std::uint8_t>(crc));
    expected.push_back(static_cast<std::uint8_t>(crc >> 8));
    EXPECT_EQ(buildScreenParameterFile(list, "SC5"), expected);
    EXPECT_TRUE(buildScreenParameterFile(list, "nope").empty());

    // A record holding nothing but its source still yields the full fixed-length file, with
    // defaults in place of the absent keys.
    const Bytes bare = buildScreenParameterFile(Json::array({{{"Screen_src", "S"}}}), "S");
    ASSERT_EQ(bare.size(), kScreenParameterFileLength);
    EXPECT_EQ(Bytes(bare.begin() + 9, bare.begin() + 17), Bytes(8, '0')) << "no name: eight \"0\"";
    EXPECT_EQ(bare[24], 1) << "no colour count: one colour";
}

// The template's source address, data length and sequence number come from the settings, and its
// destination comes out as 1. A serial screen (send mode 0) is then addressed by its Com_address
// and typed by its Screen_control. Send mode 2 puts the broadcast address in the destination. A
// true third argument puts the broadcast address in both the destination and the device type.
TEST(FrameHead, TemplateFilledPerScreen)
{
    lv::doc::SysSetupMain settings;
    settings.SrcAddr = 3;
    settings.DataLen = 1024;
    settings.MsgSeq = 5;
    const tagFrameHead templ = FrameHeadFromSettings(settings);
    EXPECT_EQ(templ.DstAddr, 1);
    EXPECT_EQ(templ.SrcAddr, 3);
    EXPECT_EQ(templ.DataLen, 1024);
    EXPECT_EQ(templ.MsgSeq, 5);

    const Json serial = {{"Com_address", 7}, {"Screen_control", 82}, {"Screen_SendMode", 0}};
    const Json network = {{"Com_address", 7}, {"Screen_control", 81}, {"Screen_SendMode", 2}};
    tagFrameHead h = FrameHeadForScreen(templ, serial);
    EXPECT_EQ(h.DstAddr, 7);
    EXPECT_EQ(h.DeviceType, 82);
    EXPECT_EQ(h.SrcAddr, 3);
    EXPECT_EQ(h.DataLen, 1024);
    h = FrameHeadForScreen(templ, network);
    EXPECT_EQ(h.DstAddr, kBroadcastAddress);
    EXPECT_EQ(h.DeviceType, 81);
    h = FrameHeadForScreen(templ, serial, true);
    EXPECT_EQ(h.DstAddr, kBroadcastAddress);
    EXPECT_EQ(h.DeviceType, kBroadcastAddress);
}

// Codes 1, 12 and 23 come out as the bare code. Codes 0, 24, 30 and 254 get the unknown-error
// words added.
TEST(GetErrorText, KnownAndUnknownCodes)
{
    EXPECT_EQ(GetErrorText(12), "Error:12");
    EXPECT_EQ(GetErrorText(1), "Error:1");
    EXPECT_EQ(GetErrorText(23), "Error:23");
    EXPECT_EQ(GetErrorText(24), "Error:24 Other unknown error");
    EXPECT_EQ(GetErrorText(30), "Error:30 Other unknown error");
    EXPECT_EQ(GetErrorText(0), "Error:0 Other unknown error");
    EXPECT_EQ(GetErrorText(254), "Error:254 Other unknown error");
}

// Passwords are converted to the ANSI code page before they are scrambled. A text of plain digits
// therefore scrambles as it stands, while other characters scramble as their code-page bytes, two
// per character here.
TEST(OperatorTexts, PasswordsTravelInTheCodePage)
{
    ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936"));
    EXPECT_EQ(ScramblePassword("123456"), ScramblePasswordAnsi("123456"));
    // Two Chinese characters are four bytes in the ANSI code page.
    EXPECT_EQ(ScramblePassword("\xE5\xAF\x86\xE7\xA0\x81"), ScramblePasswordAnsi("\xC3\xDC\xC2\xEB"));

    EXPECT_EQ(buildSetPassword("111111", "\xE5\xAF\x86"),
              buildSetPasswordScrambled(ScramblePasswordAnsi("111111"), ScramblePasswordAnsi("\xC3\xDC")));
    // Removing a password scrambles the text stored under Screen_PA1. With no key stored, the
    // empty text is scrambled.
    EXPECT_EQ(buildRemovePassword(Json{{"Screen_PA1", "888888"}}),
              buildRemovePasswordScrambled(ScramblePasswordAnsi("888888")));
    EXPECT_EQ(buildRemovePassword(Json::object()), buildRemovePasswordScrambled(ScramblePasswordAnsi("")))
        << "none stored";
}

// The temporary font file is named with the process id, so parallel runs do not share it. The name
// given is trimmed of its surrounding spaces, and once the file is gone the builder returns an
// empty payload.
TEST(OperatorTexts, FontFileFromAFile)
{
    const auto path = std::filesystem::temp_directory_path() / ("lv_font_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(path, std::ios::binary).write("\x10\x20\x30", 3);
    const Bytes font = {0x10, 0x20, 0x30};
    EXPECT_EQ(buildFontFileFromPath(path, " O ", 2, 16, 12), buildFontFile(font, "O", 2, 16, 12));
    std::filesystem::remove(path);
    EXPECT_TRUE(buildFontFileFromPath(path, "O", 2, 16, 12).empty());
}
