/*
 * Tests the helpers used when records are created: program, area and group id allocation, the
 * creation stamp, the generated MAC address, the default border and area size, and the file style
 * taken from an extension.
 */
#include "document/identifiers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <set>

using namespace lv::doc;

namespace {

// Builds a program list in which each record holds only a Pro_id.
Json programsWithIds(std::initializer_list<int> ids)
{
    Json array = Json::array();
    for (int id : ids)
        array.push_back({{"Pro_id", id}});
    return array;
}

} // namespace

TEST(Identifiers, ProgramIdsFollowTheSubstringRule)
{
    struct Case {
        std::initializer_list<int> used;
        int expected;
    };
    // A candidate is written with at least two digits and counts as used when that text occurs
    // inside any used id's text. In the last case "00" and "01" are taken, so 2 is the first free
    // id.
    const Case cases[] = {
        {{}, 0},
        {{0, 1, 2}, 3},
        {{0, 2}, 1},
        {{10}, 0},      // "00" does not occur in "10"
        {{0, 10}, 1},   // "01" does not occur in "00" or "10"
        {{100}, 1},     // "00" and "10" occur in "100"
        {{0, 100}, 1},
        {{0, 100, 1}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allocateProgramId(programsWithIds(c.used)), c.expected);
    // Every candidate taken: 0.
    Json all = Json::array();
    for (int i = 0; i <= 998; ++i)
        all.push_back({{"Pro_id", i}});
    EXPECT_EQ(allocateProgramId(all), 0);
}

TEST(Identifiers, AreaIdsCountOnlyAreasOfTheSameType)
{
    const Json project = Json::parse(R"([{"Pro_lstArea": [
        {"Area_type": 0, "Area_Id": 0}, {"Area_type": 0, "Area_Id": 1},
        {"Area_type": 3, "Area_Id": 0}]}])");
    // Ids are counted per area type within the program at the given index. Two type-0 areas give
    // 2, one type-3 area gives 1, and an unused type gives 0. An index outside the project,
    // including -1, gives 0.
    EXPECT_EQ(allocateAreaId(project, 0, 0), 2);
    EXPECT_EQ(allocateAreaId(project, 0, 3), 1);
    EXPECT_EQ(allocateAreaId(project, 0, 4), 0);
    EXPECT_EQ(allocateAreaId(project, 5, 0), 0) << "program index out of range";
    EXPECT_EQ(allocateAreaId(project, -1, 0), 0);
}

TEST(Identifiers, GroupIndexIsTheSmallestFreeFromOne)
{
    EXPECT_EQ(allocateGroupIndex(Json::array()), 1);
    EXPECT_EQ(allocateGroupIndex(Json::parse(R"([{"AbsoluteIndex": 1}, {"AbsoluteIndex": 3}])")), 2);
    EXPECT_EQ(allocateGroupIndex(Json::parse(R"([{"AbsoluteIndex": 2}, {"AbsoluteIndex": 1}])")), 3);
    // Only values from 1 up count, so 0 and -4 leave 1 free.
    EXPECT_EQ(allocateGroupIndex(Json::parse(R"([{"AbsoluteIndex": 0}, {"AbsoluteIndex": -4}])")), 1);
}

TEST(Identifiers, StampsAreThirteenDigitsAndNeverRepeat)
{
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 4, 32));
    std::set<std::string> seen;
    // The first ten digits are month, day, hour, minute and second. The whole stamp still differs
    // across 100 calls at the same instant.
    const std::string first = creationStamp(at);
    EXPECT_EQ(first.size(), 13u);
    EXPECT_EQ(first.substr(0, 10), "0307090504");
    seen.insert(first);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(seen.insert(creationStamp(at)).second) << "stamp repeated";
}

TEST(Identifiers, GeneratedMacFromSecondsSince2010)
{
    // 2010-01-01 00:00:50 is 50 s: s = 10 -> AA, AA, 10 ^ AA = A0.
    const QDateTime at(QDate(2010, 1, 1), QTime(0, 0, 50), QTimeZone::utc());
    EXPECT_EQ(generatedMac(at), "00-FF-FE-AA-AA-A0");
    // 2026-01-01 00:00:00: 504921600 s, / 5 = 100984320 = 0x0604E600.
    const QDateTime later(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(generatedMac(later), "00-FF-FE-AE-4C-AA");
}

TEST(Identifiers, DefaultBorderAndAreaSize)
{
    struct BorderCase {
        int color, height, line, mode;
    };
    const BorderCase borders[] = {
        {1, 16, 0, 0},  {1, 17, 2, 0},  {1, 32, 2, 0},  {1, 33, 11, 0}, {2, 8, 0, 1},  {2, 32, 2, 1},
        {2, 64, 12, 1}, {3, 16, 24, 1}, {3, 20, 25, 1}, {3, 200, 35, 1}, {4, 64, 0, 0}, {0, 64, 0, 0},
    };
    for (const BorderCase& c : borders) {
        const DefaultBorder b = defaultBorder(c.color, c.height);
        EXPECT_EQ(b.dispLine, c.line) << c.color << "/" << c.height;
        EXPECT_EQ(b.dispMode, c.mode) << c.color << "/" << c.height;
    }
    struct SizeCase {
        int w, h, border;
        bool sensor;
        int width, height;
    };
    // The cases fit a width equal to the smaller of 64 and the screen width less twice the border,
    // and a height equal to the screen height less twice the border, capped at 16 for sensors. For
    // example, 64x64 with border 2 gives 60x60.
    const SizeCase sizes[] = {
        {768, 64, 0, false, 64, 64}, {768, 64, 0, true, 64, 16}, {48, 12, 0, false, 48, 12},
        {64, 64, 2, false, 60, 60},  {64, 18, 1, true, 62, 16},   {768, 64, 1, false, 64, 62},
    };
    for (const SizeCase& c : sizes) {
        const AreaSize s = defaultAreaSize(c.w, c.h, c.border, c.sensor);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
    }
}

TEST(Identifiers, FileStyleByExtension)
{
    struct Case {
        const char* name;
        int style;
    };
    // Matching ignores case. A name with no extension, or with a dot only in a directory, gives 0,
    // as does an extension not in the table.
    const Case cases[] = {
        {"a.bmp", 7}, {"A.JPG", 8}, {"x.jpeg", 10}, {"x.Gif", 9}, {"t.txt", 5}, {"t.RTF", 6},
        {"n.txtf", 2}, {"n.TXTS", 3}, {"movie.avi", 0}, {"noextension", 0}, {"C:\\dir.bmp\\file", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileStyleFromName(c.name), c.style) << c.name;
}
