/*
 * Tests that program and dynamic-data compilation turn JSON screen and program records into exact
 * bytes. Each test builds records with the test-support helpers (programRecord, screenRecord,
 * areaRecord, fileRecord), compiles them under the CP936 ANSI code page, and either checks fixed
 * byte offsets or decodes the result with readProgram, readPages and Reader. The empty-program
 * test fixes the base layout that later offsets rely on: name at 1–4, schedule at 10–21, period
 * count at 22, border flag at 23, area count at 24, and a two-byte CRC at the end. Later tests add
 * periods, borders, areas and page builders on top of that layout and check how each one changes
 * the offsets and the size.
 */
#include "compiler/program.h"

#include "compiler/limits.h"
#include "document/areagrid.h"
#include "document/templates.h"
#include "document/json.h"
#include "platform/codepage.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lv::compiler;
using namespace lv::compiler::test;
using lv::doc::Json;
using namespace std::string_literals;

namespace {

// Fixture shared by every test here; its two helpers wrap compileProgramRecord so each case states
// only the records it changes.
class Compile : public ::testing::Test {
protected:
    // Runs ensureGuiApp once for the whole suite, before any test.
    static void SetUpTestSuite() { ensureGuiApp(); }
    // Runs before each test; the test stops at once if the code page cannot be switched, so no
    // expectation runs under a different ANSI code page.
    void SetUp() override { ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936")); }

    // Defaults to the default screen record, position 0 and kind 7 (name "P000"). A failure is
    // reported with EXPECT, not ASSERT, so the test keeps running, and r.bytes is returned
    // whatever it holds.
    static Bytes compile(const Json& program, const Json& screen = screenRecord(), int index = 0, int kind = 7)
    {
        const CompileResult r = compileProgramRecord(screen, program, index, kind);
        EXPECT_TRUE(r.ok()) << r.error;
        return r.bytes;
    }
    // Always compiles as kind 7. It checks the failure rule that no bytes come back, then returns
    // the message; callers check only that it is non-empty or that it contains a number.
    static std::string compileError(const Json& program, const Json& screen = screenRecord(), int index = 0)
    {
        const CompileResult r = compileProgramRecord(screen, program, index, 7);
        EXPECT_TRUE(r.bytes.empty()) << "a failed compile returns no bytes";
        return r.error;
    }
};

// Copies n bytes starting at from, for example slice(file, 10, 12) gives offsets 10 to 21. Nothing
// checks that from + n stays within b, so each caller relies on the size of the file it expects.
Bytes slice(const Bytes& b, std::size_t from, std::size_t n)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

} // namespace

// The base layout is 25 bytes plus a 2-byte CRC. The value 27 at offset 5, followed by three zero
// bytes, equals the whole file size, CRC included.
TEST_F(Compile, EmptyProgramIs27BytesExactly)
{
    const Bytes file = compile(programRecord());
    Bytes expected{0x00, 'P', '0', '0', '0', 27, 0, 0, 0, 0xFF,
                   0x00, 0x00,             // Pro_length
                   0x01,                   // Pro_times
                   0xFF, 0xFF, 0x01, 0x02, // start: no year limit, January 2
                   0xFF, 0xFF, 0x12, 0x31, // end: December 31
                   0xFF,                   // week: every day
                   0x00,                   // no periods
                   0x00,                   // no border
                   0x00};                  // no areas
    // The CRC covers all 25 preceding bytes and is appended low byte first.
    const std::uint16_t crc = crcArc(expected.data(), expected.size());
    expected.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    expected.push_back(static_cast<std::uint8_t>(crc >> 8));
    EXPECT_EQ(file, expected);
}

// The name is a letter picked by kind plus the index as three digits. Kinds 7 and 8 both give 'P'
// and kind 24 gives 'B'. Index 1000 needs four digits and -1 is negative, so both are refused.
TEST_F(Compile, NameFromPositionAndKind)
{
    struct Case {
        int index, kind;
        const char* name;
    } cases[] = {{0, 7, "P000"}, {15, 7, "P015"}, {3, 24, "B003"}, {999, 8, "P999"}};
    for (const Case& c : cases) {
        const Bytes file = compile(programRecord(), screenRecord(), c.index, c.kind);
        EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 5), c.name);
    }
    EXPECT_FALSE(compileError(programRecord(), screenRecord(), 1000).empty());
    EXPECT_FALSE(compileError(programRecord(), screenRecord(), -1).empty());
}

// Worked cases: length 300 = 0x012C is written 2C 01. Years are BCD, low pair first (2011 becomes
// 11 20), then month and day in BCD. The week byte is 0xFF unless Pro_bEditweek is set, and 254
// also gives 0xFF. Oversized values keep their low bytes or last digits: 12345 becomes 45 23,
// month 123 becomes 23, 0x10001 becomes 01 00 and 0x1FE becomes FE. Since 0x1FE does not become
// 0xFF, the every-day check sees the full value before it is cut to a byte.
TEST_F(Compile, ScheduleBytes)
{
    struct Case {
        const char* what;
        int year, month, day, editWeek, week, length, times;
        Bytes at10; // offsets 10 to 21: length, times, start date (4), end date (4), week
    } cases[] = {
        {"2011-09-05, weekdays chosen", 2011, 9, 5, 1, 62, 300, 2,
         {0x2C, 0x01, 0x02, 0x11, 0x20, 0x09, 0x05, 0x11, 0x20, 0x09, 0x05, 0x3E}},
        {"week mask ignored when not edited", 1999, 12, 31, 0, 62, 0, 1,
         {0, 0, 1, 0x99, 0x19, 0x12, 0x31, 0x99, 0x19, 0x12, 0x31, 0xFF}},
        {"254 is every day", 2000, 1, 1, 1, 254, 0, 1, {0, 0, 1, 0x00, 0x20, 0x01, 0x01, 0x00, 0x20, 0x01, 0x01, 0xFF}},
        {"no year limit keeps month and day", 65535, 7, 4, 1, 2, 0, 1,
         {0, 0, 1, 0xFF, 0xFF, 0x07, 0x04, 0xFF, 0xFF, 0x07, 0x04, 0x02}},
        {"values beyond their field keep their low bytes / last digits", 12345, 123, 0, 1, 0x1FE, 0x10001, 0x101,
         {0x01, 0x00, 0x01, 0x45, 0x23, 0x23, 0x00, 0x45, 0x23, 0x23, 0x00, 0xFE}},
    };
    for (const Case& c : cases) {
        Json p = programRecord();
        // Start and end dates get the same values, so each expected row repeats its four date
        // bytes.
        for (const char* prefix : {"Pro_playDay_", "Pro_endDay_"}) {
            p[std::string(prefix) + "Year"] = c.year;
            p[std::string(prefix) + "Month"] = c.month;
            p[std::string(prefix) + "Day"] = c.day;
        }
        p["Pro_bEditweek"] = c.editWeek;
        p["Pro_playweek"] = c.week;
        p["Pro_length"] = c.length;
        p["Pro_times"] = c.times;
        EXPECT_EQ(slice(compile(p), 10, 12), c.at10) << c.what;
    }
}

// One period raises the size by 7 bytes. At 22 is the count 01, then a byte 01, then 08 30 00 and
// 17 45 59: each time field is written as two BCD digits.
TEST_F(Compile, PeriodBlockInBcd)
{
    Json p = programRecord();
    p["Pro_lstPeriodSetting"] = Json::array({Json{{"Period_staHour", 8}, {"Period_staMinute", 30}, {"Period_StaSecond", 0},
                                                  {"Period_EndHour", 17}, {"Period_EndMinute", 45}, {"Period_EndSecond", 59}}});
    const Bytes file = compile(p);
    EXPECT_EQ(slice(file, 22, 8), (Bytes{0x01, 0x01, 0x08, 0x30, 0x00, 0x17, 0x45, 0x59}));
    EXPECT_EQ(file.size(), 27u + 7u);

    // 256 periods do not fit the count byte.
    p["Pro_lstPeriodSetting"] = Json::array();
    // kMaxPeriods + 1 empty period objects, the 256 of the comment above. The error must name the
    // limit 255.
    for (int i = 0; i < kMaxPeriods + 1; ++i)
        p["Pro_lstPeriodSetting"].push_back(Json::object());
    EXPECT_NE(compileError(p).find("255"), std::string::npos);
}

namespace {
// Starts from programRecord and edits its first frame setting. The flag is forced to 1, the only
// value for which a pattern is written, and the six arguments go into the mode, line, colour,
// width, style and speed fields under the key names used as they stand.
Json withBorder(int mode, int line, int color, int width, int style, int speed)
{
    Json p = programRecord();
    Json& f = p["Pro_tagFrameSetting"][0];
    f["Pro_Frame_DispFlag"] = 1;
    f["Pro_Frame_DispMode"] = mode;
    f["Pro_Frame_DispLine"] = line;
    f["Pro_Frame_DispColor"] = color;
    f["Pro_Frame_DispWidth"] = width;
    f["Pro_Frame_DispStype"] = style;
    f["Pro_Frame_DispSpeed"] = speed;
    return p;
}
} // namespace

// A border replaces the single "no border" byte at 23 with the flag, style, speed and width bytes
// plus the pattern planes, so the file grows by at23.size() - 1. For one colour the pattern is 4
// bytes (27 + 8 - 1 = 34), and with two colours it is 8. Style 6 is written as 7 while 5 stays 5.
// A pattern number outside the list still yields a pattern instead of an error.
TEST_F(Compile, BorderBlock)
{
    struct Case {
        const char* what;
        Json program;
        Json screen;
        Bytes at23; // flag, style, speed, width, pattern planes
    } cases[] = {
        {"single colour 1 in red: ....RRRR x 4", withBorder(0, 0, 1, 1, 0, 3), screenRecord(1),
         {1, 0, 3, 1, 0xF0, 0xF0, 0xF0, 0xF0}},
        {"style 6 (static) is written as 7", withBorder(0, 0, 1, 1, 6, 0), screenRecord(1),
         {1, 7, 0, 1, 0xF0, 0xF0, 0xF0, 0xF0}},
        {"style 5 stays 5", withBorder(0, 0, 1, 1, 5, 0), screenRecord(1), {1, 5, 0, 1, 0xF0, 0xF0, 0xF0, 0xF0}},
        {"green on two colours: red plane dark, green plane lit", withBorder(0, 0, 2, 1, 1, 0), screenRecord(2),
         {1, 1, 0, 1, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0}},
        {"multi colour 2 on two colours, green first", withBorder(1, 1, 1, 1, 1, 0), screenRecord(2, 2),
         // ........RRRRRRRRGGGGGGGGYYYYYYYY: green plane first, then red
         {1, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}},
        {"a pattern number outside the list: half red", withBorder(0, 99, 1, 1, 1, 0), screenRecord(1),
         {1, 1, 0, 1, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (Case& c : cases) {
        const Bytes file = compile(c.program, c.screen);
        EXPECT_EQ(slice(file, 23, c.at23.size()), c.at23) << c.what;
        // The area count must come right after the last pattern byte, so a pattern of the wrong
        // length shows up here.
        EXPECT_EQ(file[23 + c.at23.size()], 0) << c.what << ": the area count follows the pattern";
        EXPECT_EQ(file.size(), 27 + c.at23.size() - 1) << c.what;
    }

    // The pattern follows exactly when the flag byte written is 1.
    Json two = withBorder(0, 0, 1, 1, 0, 0);
    // Flag 2 is not 1, so no pattern is written and the file keeps the base 27 bytes.
    two["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 2;
    EXPECT_EQ(compile(two).size(), 27u);
    Json wraps = withBorder(0, 0, 1, 1, 0, 0);
    // 257 is cut to its low byte, 1, so the 7-byte border block follows: 27 + 7 = 34.
    wraps["Pro_tagFrameSetting"][0]["Pro_Frame_DispFlag"] = 257;
    EXPECT_EQ(compile(wraps).size(), 34u);
    // A width of 300 is refused instead of being cut like the flag.
    EXPECT_FALSE(compileError(withBorder(0, 0, 1, 300, 0, 0)).empty());
}

// Only the entries actually written are counted. Type 0 areas are counted; dynamic type 6 areas go
// to the dynamic-data block instead, and types 5, 1, 2 and 9 produce nothing. Reading back with
// one kinds string per counted area, and finding consumed equal to the size with a matching CRC,
// shows that the count and the records agree.
TEST_F(Compile, AreaCountCountsTheEntriesThatFollow)
{
    struct Case {
        const char* what;
        std::vector<int> types;
        std::uint8_t count;
    } cases[] = {
        {"picture-text and dynamic: the dynamic area travels elsewhere", {0, 6}, 1},
        {"noise and the older kinds have no record and are not counted", {5, 1, 2, 0, 9}, 1},
        {"two picture-text areas", {0, 0}, 2},
        {"only dynamic areas", {6, 6}, 0},
    };
    for (const Case& c : cases) {
        Json p = programRecord();
        for (int type : c.types)
            p["Pro_lstArea"].push_back(areaRecord(type, 0, 0, 16, 8));
        const Bytes file = compile(p);
        EXPECT_EQ(file[24], c.count) << c.what;
        // The 1 matches the one-colour default screen. Each area here has no files, so it holds a
        // single "R" page.
        const Program read = readProgram(file, 1, std::vector<std::string>(c.count, "R"));
        EXPECT_EQ(read.areas.size(), c.count) << c.what;
        EXPECT_EQ(read.consumed, file.size()) << c.what;
        EXPECT_TRUE(read.crcMatches) << c.what;
    }
}

// Each case must fail with a message and no bytes. The cases are an oversized width, a negative X,
// a negative height, a pixel total too large to draw, four colours, alignment 12, and
// kMaxAreaEntries + 1 areas.
TEST_F(Compile, BadInputIsRefusedWithAMessage)
{
    struct Case {
        const char* what;
        Json program;
        Json screen;
    };
    std::vector<Case> cases;
    auto withArea = [](Json area) {
        Json p = programRecord();
        p["Pro_lstArea"].push_back(std::move(area));
        return p;
    };
    cases.push_back({"an area 100000 pixels wide", withArea(areaRecord(0, 0, 0, 100000, 16)), screenRecord()});
    cases.push_back({"a negative X", withArea(areaRecord(0, -8, 0, 16, 16)), screenRecord()});
    cases.push_back({"a negative height", withArea(areaRecord(3, 0, 0, 16, -1)), screenRecord()});
    cases.push_back({"65535 x 65535 is too many pixels to draw", withArea(areaRecord(0, 0, 0, 65535, 65535)),
                     screenRecord()});
    Json tooManyColours = screenRecord();
    tooManyColours["Screen_color"] = 4;
    cases.push_back({"four colours", programRecord(), tooManyColours});
    Json oddAlignment = screenRecord();
    oddAlignment["Screen_nPixType"] = 12;
    cases.push_back({"alignment 12", programRecord(), oddAlignment});
    Json many = programRecord();
    for (int i = 0; i < kMaxAreaEntries + 1; ++i)
        many["Pro_lstArea"].push_back(areaRecord(0, 0, 0, 0, 0));
    cases.push_back({"256 areas", many, screenRecord()});
    for (const Case& c : cases)
        EXPECT_FALSE(compileError(c.program, c.screen).empty()) << c.what;
}

// A screen with colour 0 and alignment 0 must compile byte for byte like screenRecord(1). The
// missing "/no/such.txt" file of style 5 is included so the comparison also covers a file-backed
// page, and the compile must not fail on it.
TEST_F(Compile, ScreenParametersNormalised)
{
    Json area = areaRecord(0, 0, 0, 8, 1);
    area["Area_lstfile"] = Json::array({fileRecord("/no/such.txt", 5)});
    Json p = programRecord();
    p["Pro_lstArea"].push_back(area);
    Json zeroColours = screenRecord();
    zeroColours["Screen_color"] = 0;
    zeroColours["Screen_nPixType"] = 0;
    EXPECT_EQ(compile(p, zeroColours), compile(p, screenRecord(1)));
    Json wide = screenRecord();
    wide["Screen_nPixType"] = 16;
    Json placeholder = programRecord();
    placeholder["Pro_lstArea"].push_back(areaRecord(0, 0, 0, 8, 1));
    // An 8-column page on 16-column alignment packs 16 columns: 2 bytes.
    const Program read = readProgram(compile(placeholder, wide), 1, {"R"});
    ASSERT_EQ(read.areas.size(), 1u);
    ASSERT_EQ(read.areas[0].pages.size(), 1u);
    EXPECT_EQ(read.areas[0].pages[0].pixels.size(), 2u);
}

// An area without files gets one placeholder page that draws the area's name. At x = 5 the record
// stores x8 = (5 + 1) / 8 = 0 and width8 = 64 / 8 = 8, yet the packed pixels span 72 columns so
// that columns 5 to 68 fit. The default page header is {2, 2, 1, 50, 1} with six zero reserved
// bytes.
TEST_F(Compile, PlaceholderPageOfAnAreaWithoutFiles)
{
    Json p = programRecord();
    p["Pro_lstArea"].push_back(areaRecord(0, 5, 3, 64, 24, "Hello"));
    const Bytes file = compile(p, screenRecord(2));
    const Program read = readProgram(file, 2, {"R"});
    ASSERT_EQ(read.areas.size(), 1u);
    const Area& a = read.areas[0];
    EXPECT_EQ(a.x8, 0u) << "(5 + 1) div 8";
    EXPECT_EQ(a.width8, 8u);
    EXPECT_EQ(a.height, 24u);
    ASSERT_EQ(a.pages.size(), 1u);
    const Page& page = a.pages[0];
    EXPECT_EQ((Bytes{static_cast<std::uint8_t>(page.entryEffect), static_cast<std::uint8_t>(page.exitEffect),
                     static_cast<std::uint8_t>(page.speed), static_cast<std::uint8_t>(page.holdTime),
                     static_cast<std::uint8_t>(page.repeatCount)}),
              (Bytes{2, 2, 1, 50, 1}));
    EXPECT_EQ(page.reserved, Bytes(6, 0));
    // 64 columns at x = 5 cover 72 packed columns; 24 rows; two planes.
    ASSERT_EQ(page.pixels.size(), 72u / 8 * 24 * 2);
    const QImage seen = unpackPlanes(page.pixels, 72, 24, 2, 1);
    // Saves an 8x enlarged copy to the output folder so the rendering can be looked at; nothing is
    // asserted on the file.
    seen.scaled(72 * 8, 24 * 8).save(QString::fromStdString((outputFolder() / "placeholder.png").string()));
    int litRed = 0, litGreen = 0, litLeft = 0, litLow = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 72; ++x) {
            const QRgb c = seen.pixel(x, y);
            litRed += qRed(c) != 0;
            litGreen += qGreen(c) != 0;
            litLeft += qRed(c) != 0 && x < 5;
            litLow += qRed(c) != 0 && y >= 17;
        }
    EXPECT_GT(litRed, 30) << "the name is drawn in red";
    EXPECT_EQ(litGreen, 0) << "and in red only";
    EXPECT_EQ(litLeft, 0) << "nothing left of the area";
    EXPECT_EQ(litLow, 0) << "one line of 10-point text at the top";
}

// File_Stunt 5 comes out as entry effect 6 while File_OutsStunt 2 stays 2. Only File_Reserved1 to
// 6 reach the six reserved bytes, so 17 from File_Reserved7 is dropped. In the rendered entry the
// header follows the first five bytes, with the hold time 0x0203 written low byte first as 03 02.
TEST_F(Compile, PageHeaderFromTheFileRecord)
{
    Json f = fileRecord("/no/such.bmp", 7);
    f["File_Stunt"] = 5;
    f["File_OutsStunt"] = 2;
    f["File_Speed"] = 23;
    f["File_Showtime"] = 0x0203;
    f["File_ShowCount"] = 4;
    for (int i = 1; i <= 7; ++i)
        f["File_Reserved" + std::to_string(i)] = 10 + i;
    const PageHeader h = pageHeaderFromFile(f);
    EXPECT_EQ(h.entryEffect, 6);
    EXPECT_EQ(h.exitEffect, 2);
    EXPECT_EQ(h.speed, 23);
    EXPECT_EQ(h.holdTime, 0x0203);
    EXPECT_EQ(h.repeatCount, 4);
    EXPECT_EQ(h.reserved, (std::array<std::uint8_t, 6>{11, 12, 13, 14, 15, 16}));
    QImage page(8, 1, QImage::Format_RGB32);
    page.fill(Qt::black);
    EXPECT_EQ(renderedPageEntry(h, page, ScreenParams{}, AreaGeometry{0, 0, 8, 1}),
              (Bytes{14, 0, 0, 0, 0, 6, 2, 23, 0x03, 0x02, 4, 11, 12, 13, 14, 15, 16, 0xFF}));
}

namespace {

// A builder that stands for the rich-text and picture builders of later work:
// it proves the compiler dispatches through the set by File_Style.
class MarkerBuilder : public PageBuilder {
public:
    explicit MarkerBuilder(std::uint8_t marker) : m_marker(marker) {}
    // The output is the marker followed by the low byte of the area width, so the bytes show both
    // which builder ran and that the area's geometry reached it.
    PageOutput build(const PageRequest& r) const override
    {
        return {Bytes{m_marker, static_cast<std::uint8_t>(r.area.width)}, 2, {}};
    }

private:
    // The byte that identifies this builder instance in the output.
    std::uint8_t m_marker;
};

} // namespace

// Styles 6 and 7 get marker builders on top of the standard set. Of the files with styles 6, 9, 7,
// 0 and 4, only 6 and 7 add bytes, and they appear in file order as A6 10 A7 10, with the width 16
// = 0x10. The size is 29 + 19 header + 4 page bytes + 2 CRC, and the length byte at 25 is 23.
TEST_F(Compile, FilesDispatchToTheBuilderOfTheirKind)
{
    PageBuilderSet builders = PageBuilderSet::standard();
    builders.add(6, std::make_shared<MarkerBuilder>(0xA6));
    builders.add(7, std::make_shared<MarkerBuilder>(0xA7));
    Json area = areaRecord(0, 0, 0, 16, 8);
    for (int style : {6, 9, 7, 0, 4})
        area["Area_lstfile"].push_back(fileRecord("/x", style));
    Json p = programRecord();
    p["Pro_lstArea"].push_back(area);
    CompileOptions options;
    options.builders = &builders;
    const CompileResult r = compileProgramRecord(screenRecord(), p, 0, 7, options);
    ASSERT_TRUE(r.ok()) << r.error;
    // The area count at 24, the record's length at 25, its 19 header bytes from 29.
    ASSERT_EQ(r.bytes.size(), 29u + 19 + 4 + 2);
    EXPECT_EQ(r.bytes[25], 19 + 4);
    EXPECT_EQ(slice(r.bytes, 29 + 19, 4), (Bytes{0xA6, 16, 0xA7, 16}))
        << "styles without a builder (9, 0, 4) give nothing";
}

// A whole program from fixture documents on disk, read back with the test's
// own reader and compared field by field with the documents.
TEST_F(Compile, FixtureDocumentsDecodeBackToWhatTheySay)
{
    // news.txt starts with a UTF-8 byte-order mark and uses LF. plain.txt holds GBK bytes and ends
    // in CRLF. Both are text-style files (style 5) in the same area.
    const auto dir = freshFolder("fixture");
    writeFile(dir / "news.txt", "\xEF\xBB\xBF" "Line 1\nZeile 2");
    writeFile(dir / "plain.txt", "GBK \xD6\xD0\r\n");

    Json screen = screenRecord(2, 2);
    screen["Screen_ProjectName"] = (dir / "KVLED1.pj").string();
    // The screen's Screen_ProjectName points at KVLED1.pj, which is how CompileProgram finds the
    // program document from screenlist.json.
    Json list = {{"ProgramVersion", "1.0.0.1"}, {"ScreenList", Json::array({screen})}, {"GroupScreenList", Json::array()}};

    Json program = programRecord();
    program["Pro_playDay_Year"] = 2026;
    program["Pro_playDay_Month"] = 3;
    program["Pro_playDay_Day"] = 14;
    program["Pro_endDay_Year"] = 2027;
    program["Pro_times"] = 3;
    program["Pro_lstPeriodSetting"] = Json::array({Json{{"Period_staHour", 6}, {"Period_staMinute", 0},
        {"Period_StaSecond", 0}, {"Period_EndHour", 22}, {"Period_EndMinute", 30}, {"Period_EndSecond", 0}}});
    Json text = areaRecord(0, 15, 8, 100, 16, "Texts");
    text["Area_Encoding"] = 2;
    text["Area_SingleLine"] = 1;
    text["Area_NewLine"] = 1;
    Json news = fileRecord((dir / "news.txt").string(), 5);
    news["File_Stunt"] = 2;
    news["File_Speed"] = 7;
    news["File_Showtime"] = 20;
    text["Area_lstfile"] = Json::array({news, fileRecord((dir / "plain.txt").string(), 5),
                                        fileRecord((dir / "gone.txt").string(), 5), fileRecord("/x.gif", 9)});
    // The second area is dynamic (type 6), so it stays out of the program file, and "Empty" at x =
    // 120 has no files, so it gets a placeholder page.
    program["Pro_lstArea"] = Json::array({text, areaRecord(6, 0, 0, 32, 16), areaRecord(0, 120, 0, 24, 16, "Empty")});
    // The Project array holds a default record at 0 and the edited one at 1; compiling program
    // index 1 gives the name "P001".
    Json programDoc = {{"ProgramVersion", "1.0.0.1"}, {"Project", Json::array({programRecord(), program})}};
    writeFile(dir / "screenlist.json", lv::doc::dumpDocument(list));
    writeFile(dir / "KVLED1.pj", lv::doc::dumpDocument(programDoc));

    const CompileResult r = CompileProgram(dir, 0, 1, 7, dir / "ProgramFile", QDateTime());
    ASSERT_TRUE(r.ok()) << r.error;
    // One kinds string per written area, one letter per page: "TTT" for the three text pages and
    // "R" for the placeholder pixel page of "Empty".
    const Program read = readProgram(r.bytes, 2, {"TTT", "R"});
    EXPECT_EQ(read.name, "P001");
    EXPECT_EQ(read.length, r.bytes.size());
    EXPECT_EQ(read.consumed, r.bytes.size());
    EXPECT_TRUE(read.crcMatches);
    EXPECT_EQ(read.marker, 0xFFu);
    EXPECT_EQ(read.times, 3u);
    EXPECT_EQ(read.start, (Bytes{0x26, 0x20, 0x03, 0x14}));
    // Only the end year was set, so the month and day are 12 and 31, as in the empty program.
    EXPECT_EQ(read.end, (Bytes{0x27, 0x20, 0x12, 0x31}));
    ASSERT_EQ(read.periods.size(), 1u);
    EXPECT_EQ(read.periods[0], (Bytes{0x06, 0x00, 0x00, 0x22, 0x30, 0x00}));
    EXPECT_EQ(read.borderFlag, 0u);
    ASSERT_EQ(read.areaCount, 2u);

    const Area& a = read.areas[0];
    EXPECT_EQ(a.type, 0u);
    // The (x + 1) div 8 rule matches the 5 -> 0 case in the placeholder test.
    EXPECT_EQ(a.x8, 2u) << "(15 + 1) div 8";
    EXPECT_EQ(a.y, 8u);
    EXPECT_EQ(a.width8, 12u) << "100 div 8";
    EXPECT_EQ(a.height, 16u);
    EXPECT_EQ(a.filler, Bytes(7, 0xFF));
    EXPECT_EQ(a.encoding, 2u);
    EXPECT_EQ(a.singleLine, 1u);
    EXPECT_EQ(a.newLine, 1u);
    ASSERT_EQ(a.pages.size(), 3u);
    // File_Stunt 2 is read back as 3, just as 5 became 6 in PageHeaderFromTheFileRecord.
    EXPECT_EQ(a.pages[0].entryEffect, 3u);
    EXPECT_EQ(a.pages[0].speed, 7u);
    EXPECT_EQ(a.pages[0].holdTime, 20u);
    // The byte-order mark is gone, LF becomes CRLF, and a final CRLF is added.
    EXPECT_EQ(a.pages[0].textBytes, "Line 1\r\nZeile 2\r\n");
    // The GBK bytes pass through unchanged.
    EXPECT_EQ(a.pages[1].textBytes, "GBK \xD6\xD0\r\n");
    // The missing gone.txt still yields a page with this fixed text, while the style-9 /x.gif
    // yields none, leaving three pages.
    EXPECT_EQ(a.pages[2].textBytes, "\\FO000\\C1NULL\r\n");

    const Area& empty = read.areas[1];
    EXPECT_EQ(empty.x8, 15u);
    ASSERT_EQ(empty.pages.size(), 1u);
    // The placeholder for the 24 x 16 area on two colours is 3 bytes per row, times 16 rows and 2
    // planes.
    EXPECT_EQ(empty.pages[0].pixels.size(), 24u / 8 * 16 * 2);
}

// Failures are checked in the order a compile meets them: no screen list, then no program
// document, then a truncated document, then a number out of range.
TEST_F(Compile, MissingDocumentsAndIndexesOutOfRange)
{
    const auto dir = freshFolder("missing");
    EXPECT_FALSE(CompileProgram(dir, 0, 0, 7, dir, QDateTime()).ok()) << "no screen list";

    Json screen = screenRecord();
    screen["Screen_ProjectName"] = (dir / "KVLED1.pj").string();
    writeFile(dir / "screenlist.json",
              lv::doc::dumpDocument(Json{{"ScreenList", Json::array({screen})}, {"GroupScreenList", Json::array()}}));
    EXPECT_FALSE(CompileProgram(dir, 0, 0, 7, dir, QDateTime()).ok()) << "no program document";

    writeFile(dir / "KVLED1.pj", "{\"Project\": [");
    EXPECT_FALSE(CompileProgram(dir, 0, 0, 7, dir, QDateTime()).ok()) << "a broken program document";
    writeFile(dir / "KVLED1.pj", "{\"Project\": [1e99999]}");
    // 1e99999 is valid JSON syntax but fits no numeric type, so it must be refused rather than
    // read as infinity or zero.
    EXPECT_FALSE(CompileProgram(dir, 0, 0, 7, dir, QDateTime()).ok()) << "a number beyond any type";

    writeFile(dir / "KVLED1.pj", lv::doc::dumpDocument(Json{{"Project", Json::array({programRecord()})}}));
    EXPECT_TRUE(CompileProgram(dir, 0, 0, 7, dir, QDateTime()).ok());
    // With one screen and one program on disk, index 1 and index -1 for either the screen or the
    // program must fail with no bytes.
    for (auto [screenIndex, programIndex] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const CompileResult r = CompileProgram(dir, screenIndex, programIndex, 7, dir, QDateTime());
        EXPECT_FALSE(r.ok()) << screenIndex << "," << programIndex;
        EXPECT_TRUE(r.bytes.empty());
    }
}

// With no program list and clearAll set, the block is fixed. After A3 06 01 comes a length of 2
// (the size minus 5), then FF, then an area count of 0.
TEST_F(Compile, DynamicDataClearAll)
{
    const auto dir = freshFolder("dyn_clear");
    CompileOptions options;
    options.dumpFolder = dir;
    const CompileResult r = compileDynamicDataRecords(screenRecord(), nullptr, true, options);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytes, (Bytes{0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}));
    // The dump copy in dumpFolder must match the returned bytes exactly.
    std::ifstream dump(dir / kDynamicDataDumpName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dump), {}), "\xA3\x06\x01\x02\x00\xFF\x00"s);
}

// Dynamic areas are gathered from every program in order, skipping the type-0 area in p1. Each
// record carries a sequence number running across programs, 0 then 1. Trace: x 7 gives (7 + 1) / 8
// = 1, width 40 gives 5, while x 16 gives 2 and width 16 gives 2.
TEST_F(Compile, DynamicDataBlockOfEveryDynamicAreaInOrder)
{
    const auto dir = freshFolder("dyn");
    writeFile(dir / "d.txt", "dyn");
    Json first = areaRecord(6, 7, 2, 40, 8, "D1");
    first["Area_lstfile"] = Json::array({fileRecord((dir / "d.txt").string(), 5), fileRecord("/x.rtf", 6)});
    Json p1 = programRecord();
    p1["Pro_lstArea"] = Json::array({areaRecord(0, 0, 0, 8, 8), first});
    Json p2 = programRecord();
    p2["Pro_lstArea"] = Json::array({areaRecord(6, 16, 0, 16, 4, "D2")});
    const Json programs = Json::array({p1, p2});

    CompileOptions options;
    options.dumpFolder = dir;
    const CompileResult r = compileDynamicDataRecords(screenRecord(), &programs, false, options);
    ASSERT_TRUE(r.ok()) << r.error;
    const Bytes& b = r.bytes;
    Reader rd(b);
    EXPECT_EQ(rd.take(3), (Bytes{0xA3, 0x06, 0x01}));
    // The length counts every byte after the three header bytes and the two length bytes
    // themselves.
    EXPECT_EQ(rd.u16(), b.size() - 5);
    // 0 here, where the clear-all block has FF at this place.
    EXPECT_EQ(rd.u8(), 0u);
    ASSERT_EQ(rd.u8(), 2u);
    struct Expect {
        std::uint32_t x8, y, w8, h, seq;
        std::string kinds;
    } expect[] = {{1, 2, 5, 8, 0, "T"}, {2, 0, 2, 4, 1, "R"}};
    for (const Expect& e : expect) {
        // Each area record is preceded by its own u16 length. That caps a record at 65535 bytes,
        // the limit DynamicDataLimits checks.
        const Bytes record = rd.take(rd.u16());
        Reader ar(record);
        EXPECT_EQ(ar.u8(), 6u);
        EXPECT_EQ(ar.u16(), e.x8);
        EXPECT_EQ(ar.u16(), e.y);
        EXPECT_EQ(ar.u16(), e.w8);
        EXPECT_EQ(ar.u16(), e.h);
        EXPECT_EQ(ar.u8(), e.seq);
        EXPECT_EQ(ar.take(6), Bytes(6, 0xFF));
        EXPECT_EQ(ar.take(3), (Bytes{1, 2, 2}));
        // Pages start at offset 19: 1 type byte, 4 u16 values (8 bytes), 1 sequence byte, 6 filler
        // bytes and 3 fixed bytes.
        const std::vector<Page> pages = readPages(record, 19, e.kinds);
        if (e.kinds == "T") {
            EXPECT_EQ(pages[0].textBytes, "dyn\r\n") << "the RTF file gives no page in a dynamic area";
        }
    }
    EXPECT_TRUE(rd.atEnd());
    std::ifstream dump(dir / kDynamicDataDumpName, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(dump), {}), b);
}

// Both limits must fail the compile: kMaxDynamicAreas + 1 dynamic areas in one program, and one
// area record whose pages pass the u16 record length.
TEST_F(Compile, DynamicDataLimits)
{
    Json p = programRecord();
    for (int i = 0; i < kMaxDynamicAreas + 1; ++i)
        p["Pro_lstArea"].push_back(areaRecord(6, 0, 0, 0, 0));
    const Json tooMany = Json::array({p});
    EXPECT_FALSE(compileDynamicDataRecords(screenRecord(), &tooMany, false).ok());

    // 600 x 800 one-colour pixels = 60000 bytes per page: two pages pass one record's
    // 65535 bytes.
    Json big = programRecord();
    Json area = areaRecord(6, 0, 0, 600, 800);
    area["Area_lstfile"] = Json::array({fileRecord("/no.bmp", 7), fileRecord("/no.bmp", 7)});
    big["Pro_lstArea"].push_back(area);
    PageBuilderSet builders = PageBuilderSet::standard();
    class Blank : public PageBuilder {
        PageOutput build(const PageRequest& r) const override
        {
            // Returns an entry for an empty image with a default header, so the entry's size
            // follows the screen and area it is given, as the 60000-byte count above assumes.
            return {renderedPageEntry(PageHeader{}, QImage(), r.screen, r.area), 1, {}};
        }
    };
    // Registered for style 7, so the missing /no.bmp files still produce pages of full size.
    builders.add(7, std::make_shared<Blank>());
    CompileOptions options;
    options.builders = &builders;
    const Json bigList = Json::array({big});
    EXPECT_FALSE(compileDynamicDataRecords(screenRecord(), &bigList, false, options).ok());
}

TEST_F(Compile, DumpFilesThatCannotBeWrittenAreSkipped)
{
    // A program folder that takes no files (read-only, or here a "folder" that
    // is a file, which refuses even root): the dump copies are lost, the
    // compiles are not.
    const auto dir = freshFolder("dump_nowhere");
    // A regular file stands where the dump folder should be, so any write into it fails whatever
    // the permissions.
    writeFile(dir / "file", "not a folder");
    CompileOptions options;
    options.dumpFolder = dir / "file";
    Json p = programRecord();
    p["Pro_lstArea"] = Json::array({areaRecord(3, 0, 0, 64, 16), areaRecord(4, 0, 16, 64, 16)});
    const CompileResult program = compileProgramRecord(screenRecord(), p, 0, 7, options);
    EXPECT_TRUE(program.ok()) << program.error;
    EXPECT_FALSE(program.bytes.empty());
    EXPECT_TRUE(program.warnings.empty()) << "a debugging copy is nothing to warn about";
    // Both forms of the dynamic block must survive the failed dump the same way the program
    // compile does.
    for (const bool clearAll : {true, false}) {
        const Json programs = Json::array({programRecord()});
        const CompileResult dynamic = compileDynamicDataRecords(screenRecord(), &programs, clearAll, options);
        EXPECT_TRUE(dynamic.ok()) << dynamic.error;
        EXPECT_FALSE(dynamic.bytes.empty());
    }
}

// The editor shows an area where the controller draws it (document/areagrid.h):
// that place is what the area record carries, and an area on the grid goes
// into the file unchanged.
TEST_F(Compile, AnAreaRecordCarriesWhereTheEditorSaysTheControllerDrawsIt)
{
    // The expected place is what controllerPlace returns, and the record must match it. For
    // example {7, 0, 64, 16} is stored as x8 = (7 + 1) / 8 = 1, so it is drawn at x = 8. That
    // differs from the stored rect, so onColumnGrid must be false for it.
    const lv::doc::AreaRect stored[] = {{2, 2, 62, 14}, {7, 0, 64, 16}, {6, 0, 29, 16}, {16, 3, 56, 8}, {120, 0, 8, 16}};
    Json p = programRecord();
    for (const lv::doc::AreaRect& r : stored)
        p["Pro_lstArea"].push_back(areaRecord(lv::doc::PictureTextArea, r.x, r.y, r.width, r.height));
    const Program read = readProgram(compile(p), 1, std::vector<std::string>(std::size(stored), "R"));
    ASSERT_EQ(read.areas.size(), std::size(stored));
    for (size_t i = 0; i < std::size(stored); ++i) {
        const Area& a = read.areas[i];
        // The drawn rectangle is rebuilt from the record in pixels: x8 and width8 are multiplied
        // back by 8, while y and height are stored as is.
        const lv::doc::AreaRect drawn{static_cast<int>(a.x8) * 8, static_cast<int>(a.y), static_cast<int>(a.width8) * 8,
                                      static_cast<int>(a.height)};
        EXPECT_EQ(drawn, lv::doc::controllerPlace(lv::doc::PictureTextArea, stored[i])) << "area " << i;
        EXPECT_EQ(drawn == stored[i], lv::doc::onColumnGrid(lv::doc::PictureTextArea, stored[i])) << "area " << i;
    }
}
