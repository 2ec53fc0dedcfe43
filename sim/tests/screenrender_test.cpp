// A program compiled by the real compiler, received by kvsim, drawn as its
// screen would show it.
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include "compiler/program.h"
#include "document/templates.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/screenpayloads.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

using namespace lv::sim;
using namespace lv::protocol;

namespace {

// Screen size shared by compiledProgram and the checks; a picture of it holds kWidth * kHeight
// LEDs.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// A one-colour 64 x 32 screen, one program with a red border one LED wide
// and one picture-text area without files: the compiler gives it a page with
// the area's name in red.
Bytes compiledProgram()
{
    lv::doc::CreationContext context;
    lv::doc::Json screen = lv::doc::newScreenRecord(context, 1);
    screen["Screen_color"] = 1;
    screen["Screen_nPixType"] = 8;
    screen["Screen_Width"] = kWidth;
    screen["Screen_Height"] = kHeight;
    lv::doc::Json program = lv::doc::newProgramRecord(context, 0, 1, kHeight);
    // The program's first border setting is switched on: one LED wide in colour 1, which on this
    // one-colour screen is drawn red.
    lv::doc::Json& border = program["Pro_tagFrameSetting"][0];
    border["Pro_Frame_DispFlag"] = 1;
    border["Pro_Frame_DispMode"] = 0;
    border["Pro_Frame_DispLine"] = 0;
    border["Pro_Frame_DispColor"] = 1;
    border["Pro_Frame_DispWidth"] = 1;
    lv::doc::Json area = lv::doc::newAreaRecord(context, lv::doc::PictureTextArea, 0, program, kWidth, kHeight);
    // The area covers x 8 to 55 and y 8 to 23, leaving a 7-LED unlit gap inside the border on
    // every side, so the area and the border never touch.
    area["Area_X"] = 8;
    area["Area_Y"] = 8;
    area["Area_Width"] = 48;
    area["Area_Height"] = 16;
    area["Area_Name"] = "HI";
    area["Area_lstfile"] = lv::doc::Json::array();
    program["Pro_lstArea"] = lv::doc::Json::array({area});
    const auto compiled = lv::compiler::compileProgramRecord(screen, program, 0, lv::doc::NormalProgram);
    // A failed compile is reported here but still returns its bytes, so the callers' empty checks
    // stop the test.
    EXPECT_TRUE(compiled.ok()) << compiled.error;
    return compiled.bytes;
}

// LEDs are stored row by row, so (x, y) sits at index y * width + x; e.g. (3, 2) on a 64-wide
// picture is index 131.
std::uint32_t at(const ScreenPicture& p, int x, int y) { return p.leds[static_cast<std::size_t>(y * p.width + x)]; }

} // namespace

TEST(ScreenPicture, AReceivedProgramShowsItsAreaAndBorder)
{
    const Bytes program = compiledProgram();
    ASSERT_FALSE(program.empty());

    VirtualController kv(ControllerConfig{.width = kWidth, .height = kHeight});
    tagFrameHead head;
    // Frames go straight to answer with no link in between, so the program arrives in one begin
    // and one block that is also the last.
    kv.answer(PackFrame(head, buildBeginFileWrite("P000", static_cast<std::uint32_t>(program.size()))));
    kv.answer(PackFrame(head, buildWriteFileBlock("P000", true, 0, 0, program)));
    // Receiving the file makes the controller show it at once.
    ASSERT_EQ(kv.shownProgram(), "P000");

    const ScreenPicture screen = renderScreen(kv);
    EXPECT_EQ(screen.areasDrawn, 1);
    EXPECT_TRUE(screen.border);
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // inArea matches the area set in compiledProgram, and onEdge is the one-LED border on
            // the screen's outer rows and columns.
            const bool inArea = x >= 8 && x < 56 && y >= 8 && y < 24;
            const bool onEdge = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
            if (at(screen, x, y) == 0)
                continue;
            EXPECT_TRUE(inArea || onEdge) << "lit outside the area and the border: " << x << "," << y;
            // Every lit LED, in the area or on the border, holds full red 0xFF0000.
            EXPECT_EQ(at(screen, x, y), 0xFF0000u) << "one colour: red";
            // Only LEDs inside the area are counted, so the border alone cannot meet the bound
            // below.
            lit += inArea;
        }
    }
    EXPECT_GT(lit, 10) << "the area's name";

    const auto png = std::filesystem::temp_directory_path() / ("kvsim_screen_" + std::to_string(::getpid()) + ".png");
    // A scale of 4 draws each LED as a 4 x 4 square, so the image is 256 x 128.
    ASSERT_TRUE(writeScreenPng(screen, png.string(), 4));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.width(), kWidth * 4);
    EXPECT_EQ(image.height(), kHeight * 4);
    std::filesystem::remove(png);
}

TEST(ScreenPicture, AnyBytesGiveAPictureOfTheScreenSize)
{
    const Bytes program = compiledProgram();
    // Each prefix of the compiled program, growing 7 bytes at a time from empty, must still give
    // one LED for each position of a 16 x 8 screen.
    for (std::size_t cut = 0; cut < program.size(); cut += 7) {
        const ScreenPicture p = renderProgram(ByteView(program).first(cut), 16, 8, 1);
        EXPECT_EQ(p.leds.size(), 16u * 8u);
    }
    // With a negative height the picture holds no LEDs, instead of a negative or huge buffer.
    EXPECT_EQ(renderProgram({}, 100000, -3, 7).leds.size(), 0u);
}

// What the issue of a blank text page and a sensor area off the screen was
// about: a text file's page and a temperature area whose X is not a multiple
// of 8, compiled by the real compiler, both lit where the editor put them.
TEST(ScreenPicture, TextPagesAndSensorAreasAreDrawnWhereTheFilePutsThem)
{
    // The text file lives in a folder of its own named by the process id; the folder is removed
    // right after compiling, so the compiled bytes must carry the text.
    const auto folder = std::filesystem::temp_directory_path() / ("kvsim_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto text = folder / "hello.txt";
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // One line of text ending in CR LF.
        std::fputs("Hello\r\n", f);
        std::fclose(f);
    }
    lv::doc::CreationContext context;
    lv::doc::Json screen = lv::doc::newScreenRecord(context, 1);
    screen["Screen_color"] = 2;
    screen["Screen_Width"] = 128;
    screen["Screen_Height"] = 32;
    lv::doc::Json program = lv::doc::newProgramRecord(context, 0, 2, 32);
    lv::doc::Json words = lv::doc::newAreaRecord(context, lv::doc::PictureTextArea, 0, program, 128, 32);
    words["Area_X"] = 0;
    words["Area_Y"] = 0;
    words["Area_Width"] = 64;
    words["Area_Height"] = 16;
    words["Area_lstfile"] = lv::doc::Json::array({lv::doc::newFileRecord(text.string(), true)});
    lv::doc::Json sensor = lv::doc::newAreaRecord(context, lv::doc::TemperatureArea, 1, program, 128, 32);
    // X 93 is not a multiple of 8, and with width 35 the area ends at x 127, the screen's last
    // column.
    sensor["Area_X"] = 93;
    sensor["Area_Y"] = 16;
    sensor["Area_Width"] = 35;
    sensor["Area_Height"] = 16;
    program["Pro_lstArea"] = lv::doc::Json::array({words, sensor});
    const auto compiled = lv::compiler::compileProgramRecord(screen, program, 0, lv::doc::NormalProgram);
    ASSERT_TRUE(compiled.ok()) << compiled.error;
    std::filesystem::remove_all(folder);

    const ScreenPicture shown = renderProgram(compiled.bytes, 128, 32, 3);
    int inWords = 0, inSensor = 0, elsewhere = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            if (!at(shown, x, y))
                continue;
            // Lit LEDs are sorted into the two areas' rectangles; the sensor area reaches the
            // screen's right and bottom edges, so x >= 93 and y >= 16 covers all of it.
            if (x < 64 && y < 16)
                ++inWords;
            else if (x >= 93 && y >= 16)
                ++inSensor;
            else
                ++elsewhere;
        }
    EXPECT_GT(inWords, 30) << "Hello";
    EXPECT_GT(inSensor, 20) << "25 and its unit";
    // Both areas must be lit and nothing else may be; e.g. a sensor reading drawn from x 88 would
    // be counted here.
    EXPECT_EQ(elsewhere, 0);
    EXPECT_NE(shown.description.find("temperature"), std::string::npos) << shown.description;
}

// The screen on the controller's clock: the switch timer and the brightness
// it was sent decide whether and how brightly the program shows.
TEST(ScreenPicture, OnTheClockTheTimerAndBrightnessItWasSentApply)
{
    const Bytes program = compiledProgram();
    VirtualController kv(ControllerConfig{.width = kWidth, .height = kHeight});
    tagFrameHead head;
    kv.answer(PackFrame(head, buildBeginFileWrite("P000", static_cast<std::uint32_t>(program.size()))));
    kv.answer(PackFrame(head, buildWriteFileBlock("P000", true, 0, 0, program)));
    TimerPlan timer;
    // The one period runs from minute 360 to minute 1320 of the day, 06:00 to 22:00.
    timer.periods = {{6 * 60, 22 * 60}};
    ASSERT_TRUE(kv.answer(PackFrame(head, buildTimerOnOff(timer))));
    BrightnessPlan brightness;
    // Level 7 is the eighth of 16 steps, 8/16 of full light, so full red 0xFF becomes 0x7F.
    brightness.manualLevel = 7; // half light
    ASSERT_TRUE(kv.answer(PackFrame(head, buildBrightness(brightness))));

    // parseWallClock gives an optional, and value() turns a text that does not parse into an
    // exception that fails the test.
    const auto clock = [](const char* text) { return lv::player::parseWallClock(text).value(); };
    const ScreenPicture noon = renderScreenAtClock(kv, clock("2026-12-15 12:00"));
    EXPECT_EQ(at(noon, 0, 0), 0x7F0000u) << "the border at half light";
    // rfind at position 0 checks that the description starts with the program's name.
    EXPECT_EQ(noon.description.rfind("P000", 0), 0u) << noon.description;
    const ScreenPicture night = renderScreenAtClock(kv, clock("2026-12-15 23:00"));
    // 23:00 lies outside 06:00 to 22:00, so every one of the 64 x 32 LEDs is 0.
    EXPECT_EQ(std::count(night.leds.begin(), night.leds.end(), 0u), kWidth * kHeight);
    EXPECT_EQ(night.description, "screen off");

    ASSERT_TRUE(kv.answer(PackFrame(head, buildCancelTimer())));
    // With the timer cancelled, 23:00 shows the program again at half light.
    EXPECT_EQ(at(renderScreenAtClock(kv, clock("2026-12-15 23:00")), 0, 0), 0x7F0000u);
    ASSERT_TRUE(kv.answer(PackFrame(head, buildScreenPower(2))));
    // Power command 2 switches the screen off at any hour, even at noon.
    EXPECT_EQ(renderScreenAtClock(kv, clock("2026-12-15 12:00")).description, "screen off");
}
