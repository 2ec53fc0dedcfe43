// What a program send takes: ticked programs with areas, compiled in order.
#include "session/programrules.h"

#include "i18n/translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace lv;
using namespace lv::session;

namespace {

// Makes a 30-byte compiled file whose bytes 1 to 4 hold name, which comes back as the file name
// (B002 below). Exactly four characters are copied, so name needs at least four.
protocol::Bytes file(const char* name)
{
    protocol::Bytes bytes(30, 0x11);
    bytes[0] = 0;
    std::copy(name, name + 4, bytes.begin() + 1);
    return bytes;
}

} // namespace

// Programs 0 and 3 are ticked with true, 1 with 0 and 2 with -1, and 3 has no areas. The compile
// calls show that -1 counts as ticked and 0 does not, and that an empty area list is skipped. With
// the second argument true, only the style-24 program is compiled.
TEST(BuildProgramFiles, TicksAreasDynamicOnlyAndCompileErrors)
{
    doc::Json programs = doc::Json::array();
    const doc::Json area = doc::Json::array({doc::Json::object()});
    programs.push_back({{"Pro_SelectStatus", true}, {"Pro_lstArea", area}, {"Pro_showstyle", 7}});
    programs.push_back({{"Pro_SelectStatus", 0}, {"Pro_lstArea", area}, {"Pro_showstyle", 7}});
    programs.push_back({{"Pro_SelectStatus", -1}, {"Pro_lstArea", area}, {"Pro_showstyle", 24}});
    programs.push_back({{"Pro_SelectStatus", true}, {"Pro_lstArea", doc::Json::array()}, {"Pro_showstyle", 7}});
    std::vector<std::pair<int, int>> calls;
    // Records each call as (index, Pro_showstyle) and names the style-24 file B002.
    const auto compile = [&](int index, int kind) {
        calls.emplace_back(index, kind);
        return CompiledProgram{file(kind == 24 ? "B002" : "P000"), {}};
    };
    const protocol::ProgramFiles all = BuildProgramFiles(programs, false, compile);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 7}, {2, 24}}));
    ASSERT_EQ(all.files.size(), 2u);
    EXPECT_EQ(all.files[1].fileName, "B002");
    EXPECT_EQ(all.files[0].caption, "Send program data");
    calls.clear();
    EXPECT_EQ(BuildProgramFiles(programs, true, compile).files.size(), 1u);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 24}}));

    // A program that does not compile stops the whole send: no partial selection goes out.
    const protocol::ProgramFiles failed = BuildProgramFiles(programs, false, [](int index, int) {
        return index == 2 ? CompiledProgram{{}, "Area 1 does not fit"} : CompiledProgram{file("P000"), {}};
    });
    EXPECT_TRUE(failed.files.empty());
    EXPECT_EQ(failed.error, "Area 1 does not fit");
}

// A refusal for overlapping areas names the first two and their program;
// every area in an overlap is marked for the surface.
TEST(OverlappingAreas, NamedAndMarked)
{
    const auto area = [](const char* name, int x, int y, int w, int h) {
        return doc::Json{{"Area_Name", name}, {"Area_X", x}, {"Area_Y", y}, {"Area_Width", w}, {"Area_Height", h}};
    };
    doc::Json program{{"Pro_name", "Morning"}, {"Pro_SelectStatus", true}};
    // Logo, 100..108 across and 8..16 down, lies inside News, 64..128 by 0..16, so the pair is (1,
    // 2). Clock and the nameless fourth area, 0..8 by 16..24, touch nothing.
    program["Pro_lstArea"] = doc::Json::array(
        {area("Clock", 0, 0, 32, 16), area("News", 64, 0, 64, 16), area("Logo", 100, 8, 8, 8), area("", 0, 16, 8, 8)});
    EXPECT_EQ(OverlappingAreas(program), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(AreasInOverlap(program), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(OverlapDetail(program), "The areas \"News\" and \"Logo\" of the program \"Morning\" overlap.");
    // An area without a name is named by its place in the list.
    program["Pro_lstArea"][3]["Area_Y"] = 10;
    EXPECT_EQ(OverlapDetail(program), "The areas \"Clock\" and \"4\" of the program \"Morning\" overlap.");
    doc::Json programs = doc::Json::array({program});
    // The refusal is the translated message, a newline, then the same detail OverlapDetail gives.
    const Status refused = CheckProgramSend(&programs, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), tr("The selected area within the overlap on this screen,please re-edit!") + "\n"
                                   + "The areas \"Clock\" and \"4\" of the program \"Morning\" overlap.");
    // One area alone cannot overlap: no pair, an empty detail, and the check passes.
    programs[0]["Pro_lstArea"] = doc::Json::array({area("Clock", 0, 0, 32, 16)});
    EXPECT_FALSE(OverlappingAreas(programs[0]).has_value());
    EXPECT_EQ(OverlapDetail(programs[0]), "");
    EXPECT_TRUE(CheckProgramSend(&programs, false));
}
