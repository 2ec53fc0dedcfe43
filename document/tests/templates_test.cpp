/*
 * Checks that the record templates build screen, program, area and file records with a fixed key
 * order, key count and defaults. Every test builds its records from one fixed CreationContext, so
 * generated ids and dates come out the same on every run. keysOf reads the keys back in the Json's
 * own iteration order, which the order checks compare against the template's layout. Each test
 * builds one kind of record and compares chosen fields.
 */
#include "document/templates.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace lv::doc;

namespace {

// Fixed version, first COM port, language and a UTC time, so the ids and dates built from them
// never depend on the clock or the local time zone.
CreationContext fixedContext()
{
    CreationContext c;
    c.programVersion = "1.2.3.4";
    c.firstComPort = 3;
    c.languageIndex = 1;
    c.now = QDateTime(QDate(2024, 2, 29), QTime(13, 4, 5, 6), QTimeZone::utc());
    return c;
}

// Keys in the order the Json yields them, so key position and count can be checked.
std::vector<std::string> keysOf(const Json& record)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    return keys;
}

} // namespace

TEST(Templates, ScreenRecordKeyOrderAndDefaults)
{
    const Json s = newScreenRecord(fixedContext(), 1);
    const std::vector<std::string> keys = keysOf(s);
    ASSERT_EQ(keys.size(), 101u);
    EXPECT_EQ(keys.front(), "Screen_src");
    EXPECT_EQ(keys[15], "Screen_pixels");
    EXPECT_EQ(keys[29], "Com_port");
    EXPECT_EQ(keys[51], "Net_mac");
    EXPECT_EQ(keys.back(), "Screen_Reserved8");

    // Only the first 12 characters are fixed: "SC" followed by the fixed time's month, day, hour,
    // minute and second, two digits each.
    EXPECT_EQ(s["Screen_src"].get<std::string>().substr(0, 12), "SC0229130405");
    EXPECT_EQ(s["Screen_SelectStatus"], -1) << "templates write booleans as 0/-1";
    EXPECT_EQ(s["Screen_controllerName"], "LED00001");
    EXPECT_EQ(s["Screen_name"], "1-Screen");
    EXPECT_EQ(s["Screen_place"], " ");
    EXPECT_EQ(s["Screen_control"], 81);
    EXPECT_EQ(s["Screen_Width"], 768);
    EXPECT_EQ(s["Screen_Height"], 64);
    EXPECT_EQ(s["Screen_color"], 1);
    EXPECT_EQ(s["Screen_oewidth"], 12);
    EXPECT_EQ(s["Screen_scanstyle"], 16);
    // Taken from the context's firstComPort, which is 3.
    EXPECT_EQ(s["Com_port"], 3);
    EXPECT_EQ(s["Com_address"], 1);
    EXPECT_EQ(s["Gprs_id"], "KV-GP000001");
    EXPECT_EQ(s["Gprs_sim"], "00000000000");
    EXPECT_EQ(s["Network_ID"], "KV-NET000001");
    // Only the first three groups of the MAC address are fixed; the rest is not checked.
    EXPECT_EQ(s["Net_mac"].get<std::string>().substr(0, 9), "00-FF-FE-");
    EXPECT_EQ(s["Screen_LightTime3"], "12:30");
    EXPECT_EQ(s["Screen_Powertime3off"], "07:00");
    EXPECT_EQ(s["Screen_Reserved5"], "");
}

TEST(Templates, ProgramRecordForScreensOfEveryKind)
{
    const Json p = newProgramRecord(fixedContext(), 3, 3, 20);
    EXPECT_EQ(keysOf(p).front(), "Pro_id");
    EXPECT_EQ(keysOf(p).back(), "Pro_ShareList");
    EXPECT_EQ(p["Pro_name"], "Program-4");
    EXPECT_EQ(p["Pro_showstyle"], 7);
    EXPECT_EQ(p["Pro_playweek"], 255);
    EXPECT_EQ(p["Pro_playDay_Year"], 65535);
    // The play day's month and day come from the context's time, while its year stays at 65535.
    EXPECT_EQ(p["Pro_playDay_Month"], 2);
    EXPECT_EQ(p["Pro_playDay_Day"], 29);
    // 29 February one year on is the 28th.
    EXPECT_EQ(p["Pro_endDay_Year"], 2025);
    EXPECT_EQ(p["Pro_endDay_Month"], 2);
    EXPECT_EQ(p["Pro_endDay_Day"], 28);
    ASSERT_EQ(p["Pro_tagFrameSetting"].size(), 1u);
    const Json& frame = p["Pro_tagFrameSetting"][0];
    EXPECT_EQ(frame["Pro_Frame_DispLine"], 25);
    EXPECT_EQ(frame["Pro_Frame_DispMode"], 1);
    EXPECT_EQ(frame["Pro_Frame_DispStype"], 1);
    EXPECT_EQ(keysOf(frame).size(), 16u);
}

TEST(Templates, AreaRecordsPerType)
{
    CreationContext c = fixedContext();
    Json program = newProgramRecord(c, 0, 1, 64);
    // Each area record below is built from this program, so every case sees a frame display width
    // of 2.
    program["Pro_tagFrameSetting"][0]["Pro_Frame_DispWidth"] = 2;

    struct Case {
        int type;
        const char* name;
        const char* idPrefix;
        size_t keyCount;
        int height;
    };
    // One row per area type: the name with its number, the id prefix, the key count and the
    // default height; the sensor types get 16, the others 60.
    const Case cases[] = {
        {PictureTextArea, "Image/Text-3", "tw", 17, 60},
        {TemperatureArea, "Temperature-3", "tmp", 37, 16},
        {HumidityArea, "Humidity-3", "hum", 37, 16},
        {NoiseArea, "Noise-3", "nse", 35, 16},
        {DynamicArea, "Dynamic-3", "dy", 17, 60},
    };
    for (const Case& k : cases) {
        const Json a = newAreaRecord(c, k.type, 2, program, 100, 64);
        EXPECT_EQ(a["Area_Name"], k.name);
        // rfind(prefix, 0) returning 0 is a starts-with test on the id.
        EXPECT_EQ(a["Area_Idname"].get<std::string>().rfind(k.idPrefix, 0), 0u) << k.name;
        EXPECT_EQ(a.size(), k.keyCount) << k.name;
        EXPECT_EQ(a["Area_X"], 2);
        EXPECT_EQ(a["Area_Y"], 2);
        EXPECT_EQ(a["Area_Width"], 64);
        EXPECT_EQ(a["Area_Height"], k.height) << k.name;
    }
    EXPECT_EQ(newAreaRecord(c, TemperatureArea, 0, program, 100, 64)["Area_StaticFont"], "Tahoma");
    // The static font depends on the language index: index 1 gives Tahoma, index 2 the UTF-8 name
    // below.
    c.languageIndex = 2;
    EXPECT_EQ(newAreaRecord(c, TemperatureArea, 0, program, 100, 64)["Area_StaticFont"], "\xE5\xAE\x8B\xE4\xBD\x93");
}

TEST(Templates, FileRecord)
{
    const Json f = newFileRecord("/d/notice.TXTS", true);
    EXPECT_EQ(f["File_Style"], 3);
    EXPECT_EQ(f["File_ShowStyle"], 1);
    EXPECT_EQ(f["File_PageCount"], 1);
    EXPECT_EQ(f["File_Showtime"], 10);
    EXPECT_EQ(f.size(), 17u);
    // The other flag value with a .bmp path gives show style 0 instead of 1.
    EXPECT_EQ(newFileRecord("/d/a.bmp", false)["File_ShowStyle"], 0);
}
