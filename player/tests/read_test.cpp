// Reading program files and dynamic blocks made by hand: what is read from
// where, how a page's kind is told, and what damaged bytes give.
#include "playertest.h"

#include "player/bitmapfont.h"

#include "protocol/crc16.h"

namespace lv::player::test {
namespace {

// Builds program files, dynamic blocks and a font by hand, reads them back through readProgram,
// readDynamicBlock, loadShow, showOf and BitmapFont, and checks that each value lands in the field
// it was written for. Problems go into a vector the caller passes in, so a clean input must add
// none and a damaged one at least one. Rendered frames show how a read value plays, for example
// that an area placed by the file lights exactly its own LEDs. kAllLit lights every pixel, so lit
// counts equal area sizes.
const Picture kAllLit = [](int, int) -> std::uint8_t { return 1; };

TEST(ReadProgram, HeaderFieldsBorderAndAreasComeFromTheirOffsets)
{
    // A diagonal pattern, lit only where x equals y, tells rows from columns: reading it
    // transposed or shifted would change (1,1) or (0,1) below.
    BorderBytes border{1, 3, 2, [](int x, int y) -> std::uint8_t { return x == y ? 1 : 0; }};
    // The area's x and width are written in units of eight pixels and its y and height in pixels,
    // so 2, 4, 3, 8 come back as a box at x 16, y 4, 24 wide and 8 high; the trailing 2, 1, 1 come
    // back as encoding, singleLine and newLine.
    const Bytes file = programFile("P007", 30, 4,
                                   {pictureTextArea(2, 4, 3, 8, {pixelPage(3, 5, 6, 2, 16, 24, 8, 1, kAllLit)}, 2, 1, 1)},
                                   border);
    std::vector<Problem> problems;
    const Program p = readProgram(file, screen(), problems);
    // The streamed message, and so problems.front(), is only evaluated when the expectation fails,
    // that is when problems holds an entry.
    EXPECT_TRUE(problems.empty()) << problems.front().describe();
    EXPECT_EQ(p.name, "P007");
    EXPECT_EQ(p.playLength, 30);
    EXPECT_EQ(p.playTimes, 4);
    EXPECT_TRUE(p.border.on);
    EXPECT_EQ(p.border.style, 1);
    EXPECT_EQ(p.border.speed, 3);
    EXPECT_EQ(p.border.width, 2);
    EXPECT_EQ(p.border.pattern.at(1, 1), 1);
    EXPECT_EQ(p.border.pattern.at(0, 1), 0);
    ASSERT_EQ(p.areas.size(), 1u);
    const Area& a = p.areas[0];
    EXPECT_EQ(a.box.x, 16);
    EXPECT_EQ(a.box.y, 4);
    EXPECT_EQ(a.box.width, 24);
    EXPECT_EQ(a.box.height, 8);
    EXPECT_EQ(a.encoding, 2);
    EXPECT_EQ(a.singleLine, 1);
    EXPECT_EQ(a.newLine, 1);
    ASSERT_EQ(a.pages.size(), 1u);
    EXPECT_EQ(a.pages[0].method, Method::MoveLeft);
    EXPECT_EQ(a.pages[0].speed, 5);
    EXPECT_EQ(a.pages[0].holdTime, 6);
    EXPECT_EQ(a.pages[0].repeat, 2);
    EXPECT_EQ(p.durationMs, 30000) << "a play length in seconds decides the program's turn";
}

// The file carries no page kind: the rule of guessPageKind tells them apart.
TEST(ReadProgram, AnAreaMixingTextAndPixelPagesReadsEachAsItsKind)
{
    // The 300-byte text is there because the low byte of its length could pass for a page header;
    // the last pixel page is built without a picture and must still read as Pixels.
    const Bytes area = pictureTextArea(0, 0, 4, 16,
                                       {textPage(1, 0, 2, "Hi\r\n"), pixelPage(1, 0, 2, 1, 0, 32, 16, 2, kAllLit),
                                        textPage(2, 0, 2, std::string(300, 'x')),
                                        pixelPage(1, 0, 0, 1, 0, 32, 16, 2, nullptr)});
    std::vector<Problem> problems;
    const Program p = readProgram(programFile("P000", 0, 1, {area}, {}, 2), screen(64, 32, 2), problems);
    ASSERT_EQ(p.areas.size(), 1u);
    ASSERT_EQ(p.areas[0].pages.size(), 4u);
    const std::vector<Page>& pages = p.areas[0].pages;
    EXPECT_EQ(pages[0].kind, Page::Kind::Text);
    EXPECT_EQ(pages[0].text, U"Hi\r\n");
    EXPECT_EQ(pages[1].kind, Page::Kind::Pixels);
    EXPECT_EQ(pages[2].kind, Page::Kind::Text);
    EXPECT_EQ(pages[2].text.size(), 300u) << "a text of 300 bytes: its length's low byte is 44, not a page header";
    EXPECT_EQ(pages[3].kind, Page::Kind::Pixels);
    EXPECT_TRUE(problems.empty());
}

TEST(ReadProgram, PageKindRuleCases)
{
    // Each case pairs page bytes with an area height, because whether rendered bytes make whole
    // rows depends on it: a 32-pixel-wide page has 4 bytes a row, so its bytes fill 16 rows but no
    // whole number at height 15.
    struct Case {
        const char* what;
        Bytes bytes;
        int height;
        PageKindGuess kind;
    };
    const Case cases[] = {
        {"rendered, 16 rows of 4 bytes", pixelPage(1, 0, 0, 1, 0, 32, 16, 1, nullptr), 16, PageKindGuess::Pixels},
        {"rendered bytes that make no whole rows", pixelPage(1, 0, 0, 1, 0, 32, 16, 1, nullptr), 15, PageKindGuess::Neither},
        {"text", textPage(3, 0, 10, "abc"), 16, PageKindGuess::Text},
        {"text with hold 0 and speed 0", textPage(1, 0, 0, "0123456789"), 16, PageKindGuess::Text},
        {"a text whose length runs past the end", Bytes{1, 0, 0, 0, 9, 0, 0, 0, 'a'}, 16, PageKindGuess::Neither},
        {"three stray bytes", Bytes{1, 2, 3}, 16, PageKindGuess::Neither},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guessPageKind(c.bytes, c.height, 1), c.kind) << c.what;
}

TEST(ReadProgram, DamagedFilesAreReportedAndNeverReadPastTheirEnd)
{
    // A valid file with a text page, a pixel page, a temperature area and a border, so that the
    // cuts below land inside each part in turn.
    const Bytes good = programFile(
        "P000", 0, 1,
        {pictureTextArea(0, 0, 4, 16, {textPage(3, 1, 2, "Hello\r\n"), pixelPage(1, 0, 2, 1, 0, 32, 16, 1, kAllLit)}),
         temperatureArea({}, temperatureGlyphs())},
        BorderBytes{1, 0, 1, kAllLit});
    // Every proper prefix, from empty up to one byte short, must give at least one problem; the
    // frame rendered from each is thrown away, since only that rendering returns counts.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<Problem> problems;
        const Program p = readProgram(part, screen(), problems);
        EXPECT_FALSE(problems.empty()) << "cut at " << cut;
        (void)frameAt(showOf({part}), std::chrono::milliseconds(1234));
    }
    Bytes flipped = good;
    // Inverting every bit of one byte must be reported first as BadCrc, ahead of any complaint
    // about the field that byte belongs to.
    flipped[40] ^= 0xFF;
    std::vector<Problem> problems;
    (void)readProgram(flipped, screen(), problems);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().code, Problem::Code::BadCrc);
}

TEST(ReadProgram, AnUnknownEffectPlaysAsStaticAndIsReported)
{
    // Effect 9 is one the reader does not know: the page is kept and played as Static, and a
    // single UnknownEffect problem carries the 9.
    const Bytes area = pictureTextArea(0, 0, 4, 16, {pixelPage(9, 0, 2, 1, 0, 32, 16, 1, kAllLit)});
    const Show show = showOf({programFile("P000", 0, 1, {area})});
    ASSERT_EQ(show.problems.size(), 1u);
    EXPECT_EQ(show.problems[0].code, Problem::Code::UnknownEffect);
    EXPECT_EQ(show.problems[0].value, 9);
    EXPECT_EQ(show.programs[0].areas[0].pages[0].method, Method::Static);
    EXPECT_EQ(litCount(at(show, 0).leds), 32 * 16) << "shown at once, as Static";
}

TEST(ReadDynamicBlock, AreasOfTheBlockPlayOverTheProgramAndTheClearBlockHasNone)
{
    std::vector<Problem> problems;
    // A block with no areas reads as an empty list and is not reported as damage.
    EXPECT_TRUE(readDynamicBlock(Bytes{0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}, screen(), problems).empty());
    EXPECT_TRUE(problems.empty());

    // The area is written at 4 eight-pixel units (x 32), 2 units wide and 8 high; the page repeats
    // that box in pixels as 32, 16, 8.
    const Bytes block = dynamicBlock({pictureTextArea(4, 0, 2, 8, {pixelPage(1, 0, 2, 1, 32, 16, 8, 1, kAllLit)})});
    const std::vector<Area> areas = readDynamicBlock(block, screen(), problems);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(areas[0].kind, Area::Kind::Dynamic);
    EXPECT_EQ(areas[0].box.x, 32);

    const ByteView blockView(block);
    // The program has no areas, so every lit LED in the frame belongs to the dynamic area: 16 by 8
    // LEDs from (32,0) to (47,7).
    const Show show = loadShow(screen(), {{"P000", programFile("P000", 0, 1, {})}}, blockView);
    const Frame f = at(show, 100);
    EXPECT_EQ(litCount(f.leds), 16 * 8);
    EXPECT_EQ(f.leds.at(32, 0), 1);
    EXPECT_EQ(f.leds.at(47, 7), 1);
}

TEST(BitmapFontFile, HexLinesGiveGlyphsOfTheirWidth)
{
    // A glyph's width follows from the length of its hex: 32 digits give 16 rows of one byte
    // (width 8), 64 give 16 rows of two (width 16). One-byte rows sit in the high byte of a 16-bit
    // row, so row 4 of A reads 0x1800. The malformed third line is skipped without losing the
    // others.
    const BitmapFont font = BitmapFont::fromHex("0041:0000000018242442427E424242420000\n"
                                                "4E2D:01000100010001003FF8210821082108210821083FF821080100010001000100\n"
                                                "zz:broken\n");
    ASSERT_NE(font.find(U'A'), nullptr);
    EXPECT_EQ(font.find(U'A')->width, 8);
    EXPECT_EQ(font.find(U'A')->rows[4], 0x1800);
    ASSERT_NE(font.find(U'\u4E2D'), nullptr);
    EXPECT_EQ(font.find(U'\u4E2D')->width, 16);
    EXPECT_EQ(font.find(U'\u4E2D')->rows[4], 0x3FF8);
    EXPECT_EQ(font.find(U'B'), nullptr);
}

} // namespace
} // namespace lv::player::test

namespace lv::player::test {
namespace {

// Text bytes are read in the code page they were written in; "\C" chooses
// a colour; an unknown code page is said once and reads byte by byte.
TEST(TextPages, DecodedInTheProgramsCodePageWithTheirColours)
{
    // "中" in CP936 (D6 D0) and in UTF-8 (E4 B8 AD).
    const std::string gbk = "\xD6\xD0", utf8 = "\xE4\xB8\xAD";
    // Loads a one-page program with the given area encoding on a screen set to codePage, and
    // returns the decoded text with every problem the load reported.
    const auto decoded = [](const std::string& text, int encoding, const std::string& codePage) {
        ScreenSetup s = screen();
        s.codePage = codePage;
        const Show show = loadShow(s, {{"P000", programFile("P000", 0, 1, {pictureTextArea(0, 0, 4, 16, {textPage(1, 0, 2, text)}, encoding)})}});
        return std::make_pair(show.programs[0].areas[0].pages[0].text, show.problems);
    };
    EXPECT_EQ(decoded(gbk, 1, "CP936").first, U"\u4E2D");
    EXPECT_EQ(decoded(gbk, 1, "936").first, U"\u4E2D") << "a Windows number names the code page too";
    EXPECT_EQ(decoded(utf8, 2, "CP936").first, U"\u4E2D") << "Unicode areas read valid UTF-8 as UTF-8";
    EXPECT_EQ(decoded(gbk, 2, "CP936").first, U"\u4E2D") << "and anything else in the code page";
    // An unknown code page gives one UnknownCodePage problem and takes each byte as its own
    // character, so "ab" stays "ab".
    const auto unknown = decoded("ab", 1, "NO-SUCH-PAGE");
    EXPECT_EQ(unknown.first, U"ab");
    ASSERT_EQ(unknown.second.size(), 1u);
    EXPECT_EQ(unknown.second[0].code, Problem::Code::UnknownCodePage);

    // The line a missing file gives: font code skipped, colour 1 (red); then
    // "\C2" turns what follows green.
    const Show show = showOf({programFile("P000", 0, 1, {pictureTextArea(0, 0, 8, 16, {textPage(1, 0, 2, "\\FO000\\C1NU\\C2LL")})}, {}, 2)},
                             screen(64, 32, 2));
    // Characters here are eight pixels wide, so x / 8 names the character cell; each cell must
    // carry one colour, 1 for red or 2 for green.
    const Plane f = at(show, 0).leds;
    std::set<int> red, green;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            if (f.at(x, y) == 1)
                red.insert(x / 8);
            else if (f.at(x, y) == 2)
                green.insert(x / 8);
        }
    EXPECT_EQ(red, (std::set<int>{0, 1})) << "N and U";
    EXPECT_EQ(green, (std::set<int>{2, 3})) << "L and L";
}

} // namespace
} // namespace lv::player::test
