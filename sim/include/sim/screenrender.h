#pragma once

#include "player/frame.h"
#include "player/schedule.h"
#include "player/show.h"
#include "protocol/bytes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::sim {

class VirtualController;

// What the screen shows, drawn by the player from the files the controller
// holds: one value 0x00RRGGBB per LED, row by row.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> leds;
    int areasDrawn = 0; // picture/text and dynamic areas that showed a page
    bool border = false;
    std::string description; // the player's line: program, areas, pages, methods
    player::Plane planes;     // the same LEDs as the player gives them, for its pictures
    player::ScreenSetup screen;
};

// What a controller plays: its locked program alone, else every program file
// ("P" files in name order, then "B" files), with its dynamic data block.
// colorCode: 1 one colour (red), 3 red and green, 7 red, green and blue.
player::ScreenSetup screenSetupOf(int width, int height, int colorCode, int pixelOrder = 1);
player::Show showOf(const VirtualController& controller, int pixelOrder = 1, const std::string& codePage = "CP936");

// One program file on a screen of that size, every area's first page fully
// shown. Any bytes are taken: what cannot be read is left dark.
ScreenPicture renderProgram(protocol::ByteView programFile, int width, int height, int colorCode);

// The program the screen shows (shownProgram), every area's first page fully
// shown and the border at rest.
ScreenPicture renderScreen(const VirtualController& controller, const player::Readings& readings = {});

// The screen at a moment of its play, t from when it started playing.
ScreenPicture renderScreenAt(const VirtualController& controller, std::chrono::milliseconds t,
                             const player::Readings& readings = {});

// What the controller was told besides its programs: the power command, the
// switch timer and the brightness plan, as the schedule reads them.
player::ScreenControl controlOf(const VirtualController& controller);

// The screen at a moment of the controller's clock: the program the schedule
// plays then, dark when the screen is off, dimmed to its brightness.
ScreenPicture renderScreenAtClock(const VirtualController& controller, player::WallClock at,
                                  const player::Readings& readings = {});

// LED colours of a frame; a frame switched off is dark, a dimmed one darker
// in proportion to its brightness.
ScreenPicture pictureOf(const player::Frame& frame, const player::Show& show);

// Writes the picture as a PNG, each LED a dot of `scale` pixels (less a
// one-pixel gap) so that the matrix can be seen; unlit LEDs are dark grey.
bool writeScreenPng(const ScreenPicture& picture, const std::string& path, int scale = 4);

} // namespace lv::sim
