#pragma once

#include "protocol/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lv::sim {

class VirtualController;

// What the screen shows of a program file: one value 0x00RRGGBB per LED,
// row by row. Each picture area shows its first page, and the border its
// pattern all around; text pages (drawn by the controller's own fonts) and
// sensor areas show as a dim outline of their area.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> leds;
    int areasDrawn = 0; // areas whose first page was a picture
    bool border = false;
};

// colorCode: 1 one colour (red), 3 red and green, 7 red, green and blue.
// Any bytes are taken: what cannot be read is left black.
ScreenPicture renderProgram(protocol::ByteView programFile, int width, int height, int colorCode);

// Writes the picture as a PNG, each LED a dot of `scale` pixels (less a
// one-pixel gap) so that the matrix can be seen; unlit LEDs are dark grey.
bool writeScreenPng(const ScreenPicture& picture, const std::string& path, int scale = 4);

// What a controller's screen shows now, as a picture: its shown program,
// or a dark screen when it has none.
ScreenPicture renderScreen(const VirtualController& controller);

} // namespace lv::sim
