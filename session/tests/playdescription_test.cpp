// The player's moment and notes put into words (English: no catalogue).
#include "session/playdescription.h"

#include <gtest/gtest.h>

namespace lv::session {
namespace {

// A default frame has no program. In the full line, times are in seconds with one decimal, so 3500
// ms reads 3.5 s. Area, page and part numbers read one above the stored index: page 0 of 2 is page
// 1/2, and screen 1 of 3 is part 2/3. The temperature area shows only its kind.
TEST(PlayDescription, AMomentInOneLine)
{
    player::Frame frame;
    EXPECT_EQ(describeFrame(frame), "No program plays.");

    frame.program = 1;
    frame.programName = "P001";
    frame.programElapsedMs = 3500;
    frame.programRemainingMs = 4000;
    player::AreaState moving;
    moving.area = 0;
    moving.page = 0;
    moving.pageCount = 2;
    moving.method = player::Method::MoveLeft;
    moving.entering = true;
    moving.remainingMs = 1200;
    player::AreaState sensor;
    sensor.area = 1;
    sensor.kind = player::Area::Kind::Temperature;
    player::AreaState parts;
    parts.area = 0;
    parts.dynamic = true;
    parts.kind = player::Area::Kind::Dynamic;
    parts.page = 0;
    parts.pageCount = 1;
    parts.screen = 1;
    parts.screens = 3;
    parts.method = player::Method::DirectShow;
    parts.remainingMs = 500;
    // Areas are described in list order, and the dynamic one is counted on its own, as dynamic
    // area 1.
    frame.areas = {moving, sensor, parts};
    EXPECT_EQ(describeFrame(frame), "P001 3.5 s, 4.0 s left | area 1: page 1/2, Move Left, entering, 1.2 s left | "
                                    "area 2: Temperature | dynamic area 1: page 1/1, part 2/3, Direct show, 0.5 s left");
}

// The first case's 1 and 2 show as area 2 and page 3; -1 in both leaves only the file name as the
// place.
TEST(PlayDescription, NotesNameTheirPlace)
{
    const struct {
        player::Problem problem;
        const char* text;
    } cases[] = {
        {{player::Problem::Code::UnknownEffect, "P000", 1, 2, 9},
         "P000, area 2, page 3: display method 9 is not known; played as Static."},
        {{player::Problem::Code::BadCrc, "P003", -1, -1, 0}, "P003: the file does not end with its CRC."},
        {{player::Problem::Code::NotAFile, "X001", -1, -1, 0}, "X001 is not a program file; left out."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerProblemText(c.problem), c.text);
}

} // namespace
} // namespace lv::session
