// The files an area names: what the compile does with files that are not
// there, that are not regular files, and which selections it refuses before
// anything is compiled.
#include "compiler/areafile.h"
#include "compiler/pages.h"
#include "compiler/pictures.h"
#include "compiler/program.h"

#include "document/json.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace lv::compiler;
using namespace lv::compiler::test;
using lv::doc::Json;

namespace {

class AreaFiles : public ::testing::Test {
protected:
    // Glyph and picture drawing needs a GUI application, so one is made once before the suite's
    // first test.
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// Every program built here has a single area named Front, which the tests look for in errors and
// warnings.
Json programWithFiles(const std::vector<Json>& files, int areaType = 0)
{
    Json area = areaRecord(areaType, 0, 0, 64, 16, "Front");
    area["Area_lstfile"] = Json::array();
    for (const Json& f : files)
        area["Area_lstfile"].push_back(f);
    Json program = programRecord();
    program["Pro_name"] = "Sale";
    program["Pro_lstArea"] = Json::array({area});
    return program;
}

// Every kind of file a builder opens.
constexpr int kStyles[] = {PlainTextFile, RichTextFile, SingleLineTextFile, RtfFile, BitmapFile, JpegFile};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

#ifndef _WIN32
TEST_F(AreaFiles, NamesThatAreNotRegularFilesRefuseTheCompile)
{
    // Before, these were read (a pipe waits for a writer for ever, /dev/zero
    // never ends) or dropped without a word and the compile succeeded.
    const auto dir = freshFolder("areafiles_special");
    // A named pipe, a folder, a symbolic link to the pipe and /dev/zero are each tried with every
    // file style.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "pipe", dir / "link-to-pipe");
    const std::string names[] = {(dir / "pipe").string(), (dir / "folder").string(), "/dev/zero",
                                 (dir / "link-to-pipe").string()};
    for (const std::string& name : names)
        for (const int style : kStyles) {
            const CompileResult r = compileProgramRecord(screenRecord(), programWithFiles({fileRecord(name, style)}), 0, 7);
            // Each refusal must leave no bytes and must name both the file and the area.
            EXPECT_FALSE(r.ok()) << name << " style " << style;
            EXPECT_TRUE(r.bytes.empty());
            EXPECT_TRUE(contains(r.error, name) && contains(r.error, "Front")) << r.error;
        }
    // Dynamic areas carry text and pictures: the same.
    const Json program = programWithFiles({fileRecord((dir / "pipe").string(), PlainTextFile)}, 6);
    const Json programs = Json::array({program});
    EXPECT_FALSE(compileDynamicDataRecords(screenRecord(), &programs, false).ok());

    // Below the builders, the reader never opens such a name either.
    std::string bytes, error;
    // Both lower-level readers must report the pipe through their error text.
    EXPECT_FALSE(readRegularFile(dir / "pipe", 1 << 20, bytes, error));
    EXPECT_FALSE(error.empty());
    std::string problem;
    picturePage(dir / "pipe", 32, 16, &problem);
    EXPECT_FALSE(problem.empty());
}
#endif

TEST_F(AreaFiles, MissingFilesCompileWithAWarningNamingThem)
{
    const auto dir = freshFolder("areafiles_missing");
    std::vector<Json> files;
    for (const int style : kStyles)
        files.push_back(fileRecord((dir / ("gone" + std::to_string(style))).string(), style));
    files.push_back(fileRecord("", BitmapFile));
    const CompileResult r = compileProgramRecord(screenRecord(), programWithFiles(files), 0, 7);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.warnings.size(), files.size());
    for (std::size_t i = 0; i < std::size(kStyles); ++i)
        EXPECT_TRUE(contains(r.warnings[i], "gone" + std::to_string(kStyles[i]))) << r.warnings[i];
    EXPECT_TRUE(contains(r.warnings.back(), "Front")) << "a record without a name: its area is named";

    // Files that are there and fine give none.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1;
    bmp[22] = 1;
    bmp[26] = 1;
    bmp[28] = 24;
    // The single pixel is stored blue, green, red, so 00 00 FF is pure red, and a fourth byte pads
    // the row to four bytes.
    bmp += std::string("\0\0\xFF\0", 4);
    writeFile(dir / "red.bmp", bmp);
    writeFile(dir / "hello.txt", "hello");
    const CompileResult fine = compileProgramRecord(
        screenRecord(),
        programWithFiles({fileRecord((dir / "red.bmp").string(), BitmapFile), fileRecord((dir / "hello.txt").string(), PlainTextFile)}),
        0, 7);
    ASSERT_TRUE(fine.ok()) << fine.error;
    EXPECT_TRUE(fine.warnings.empty()) << fine.warnings.front();
}

TEST_F(AreaFiles, SelectionsAreCheckedBeforeAnythingIsCompiled)
{
    const auto dir = freshFolder("areafiles_selection");
    std::filesystem::create_directory(dir / "folder");
    Json programs = Json::array();
    // There are 1001 programs, one more than a selection may reach; program 3 names a folder as a
    // picture file and program 4 has 256 play periods.
    for (int i = 0; i < 1001; ++i)
        programs.push_back(programRecord());
    Json bad = programWithFiles({fileRecord((dir / "folder").string(), BitmapFile)});
    bad["Pro_name"] = "Folder";
    programs[3] = bad;
    Json periods = programRecord();
    periods["Pro_name"] = "Periods";
    for (int i = 0; i < 256; ++i)
        periods["Pro_lstPeriodSetting"].push_back(Json::object());
    programs[4] = periods;

    // Positions in messages are counted from 1: index 1000 is reported as 1001, and index 1001,
    // past the end, as 1002.
    struct Case {
        const char* what;
        std::vector<int> selection;
        const char* mentions; // empty: accepted
    } cases[] = {
        {"the first 1000 programs", [] {
             std::vector<int> all;
             for (int i = 0; i < 1000; ++i)
                 if (i != 3 && i != 4)
                     all.push_back(i);
             return all;
         }(),
         ""},
        {"a 1001st program cannot be named", {0, 1, 2, 1000}, "1001"},
        {"a position past the list", {0, 1001}, "1002"},
        {"an area file that is a folder", {0, 3}, "folder"},
        {"256 play periods", {4}, "Periods"},
        {"nothing selected", {}, ""},
    };
    for (const Case& c : cases) {
        const lv::Status status = validateProgramSelection(screenRecord(), programs, c.selection);
        EXPECT_EQ(status.ok(), std::string(c.mentions).empty()) << c.what << ": " << status.error();
        // An accepted case has an empty mention, which every error text contains, so for it only
        // the ok check can fail.
        EXPECT_TRUE(contains(status.error(), c.mentions)) << c.what << ": " << status.error();
    }
    Json badScreen = screenRecord();
    // Four colours is outside the 0 to 3 the screen reader accepts, so any selection fails.
    badScreen["Screen_color"] = 4;
    EXPECT_FALSE(validateProgramSelection(badScreen, programs, {0}).ok());

    // What the check refuses, the compile refuses too.
    EXPECT_FALSE(compileProgramRecord(screenRecord(), programs[1000], 1000, 7).ok());
    EXPECT_FALSE(compileProgramRecord(screenRecord(), programs[3], 3, 7).ok());
}
