/*
 * Tests that turn raw file bytes into controller text and build a plain-text page from a file
 * record, with the system code page set to CP936. Unmarked bytes pass through, while UTF-8 and
 * UTF-16 files with a mark are converted, and every line ends in CR LF. A page is an eight-byte
 * header followed by that text.
 */
#include "compiler/pages.h"

#include "platform/codepage.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace lv::compiler;
using namespace lv::compiler::test;

namespace {

class TextFile : public ::testing::Test {
protected:
    // Every test fails at once if the code page cannot be set, since the expected bytes below are
    // that page's.
    void SetUp() override { ASSERT_TRUE(lv::platform::setAnsiCodePage("CP936")); }
};

} // namespace

TEST_F(TextFile, ByteOrderMarksLineEndsAndTheSystemCodePage)
{
    // Each case pairs raw file bytes with the exact text expected, and names itself in the failure
    // message.
    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"empty file: no lines", "", ""},
        {"last line without an end gets CR LF", "abc", "abc\r\n"},
        {"LF, CR and CR LF all end a line", "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"an empty line in the middle stays", "a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"no mark: code page bytes pass untouched", "\xD6\xD0\xCE\xC4\n\x81\x30", "\xD6\xD0\xCE\xC4\r\n\x81\x30\r\n"},
        {"UTF-8 mark: converted to the code page", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\n", "\xD6\xD0\xCE\xC4\r\n"},
        {"UTF-16 LE mark", std::string("\xFF\xFE\x2D\x4E" "A\0\n\0", 8), "\xD6\xD0" "A\r\n"},
        {"UTF-16 BE mark", std::string("\xFE\xFF\x4E\x2D\0A\0\r\0\n\0B", 12), "\xD6\xD0" "A\r\nB\r\n"},
        {"UTF-16 with an odd last byte drops it", std::string("\xFF\xFEx\0y", 5), "x\r\n"},
        {"a character the code page lacks becomes ?", "\xEF\xBB\xBF\xF0\x9F\x98\x80", "?\r\n"},
        {"UTF-16: U+FFFE after the mark is text, not a second mark",
         std::string("\xFE\xFF\xFF\xFE\x48\x69\x0A\x00\x00\x0D\x69", 11), "???\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controllerTextFromFile(c.file), c.expected) << c.what;
}

TEST_F(TextFile, PageEntryCarriesHeaderLengthAndText)
{
    const auto dir = freshFolder("textpage");
    writeFile(dir / "a.txt", "Hi\nthere");
    lv::doc::Json file = fileRecord((dir / "a.txt").string(), PlainTextFile);
    file["File_Stunt"] = 3;
    file["File_OutsStunt"] = 4;
    file["File_Speed"] = 5;
    file["File_Showtime"] = 0x1234; // the text page keeps the low byte only
    const ScreenParams screen;
    const AreaGeometry area{0, 0, 64, 16};
    const PageOutput out = TextPageBuilder().build({screen, area, file, "A"});
    EXPECT_EQ(out.pages, 1);
    const std::string text = "Hi\r\nthere\r\n";
    // The header the test expects: offset 3 holds 0x34 and offset 4 holds the text's length, 11
    // for "Hi\r\nthere\r\n", followed by three zero bytes.
    lv::compiler::Bytes expected{4, 4, 5, 0x34, static_cast<std::uint8_t>(text.size()), 0, 0, 0};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(out.bytes, expected);
}

TEST_F(TextFile, MissingFileGivesTheNullLine)
{
    const lv::doc::Json file = fileRecord("/no/such/folder/gone.txt", PlainTextFile);
    const ScreenParams screen;
    const AreaGeometry area{0, 0, 64, 16};
    const PageOutput out = TextPageBuilder().build({screen, area, file, "A"});
    // Skips the eight-byte header to reach the text.
    const std::string text(out.bytes.begin() + 8, out.bytes.end());
    EXPECT_EQ(text, "\\FO000\\C1NULL\r\n");
    EXPECT_EQ(out.bytes[4], text.size());
}

TEST_F(TextFile, UnreadableFileStopsTheCompile)
{
    // A folder where a file should be exists but cannot be read as text.
    const auto dir = freshFolder("textpage_dir");
    // A folder path is given as the file, so build must throw rather than fall back to the null
    // line.
    const lv::doc::Json file = fileRecord(dir.string(), PlainTextFile);
    const ScreenParams screen;
    const AreaGeometry area{0, 0, 64, 16};
    EXPECT_THROW(TextPageBuilder().build({screen, area, file, "A"}), CompileError);
}
