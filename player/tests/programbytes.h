#pragma once

// Program files made by hand, byte by byte, the way the compiler lays them
// out: the player's tests never go through the compiler.

#include "protocol/bytes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lv::player::test {

using protocol::Bytes;

// Plane bits of the LED at (x, y) of a picture.
using Picture = std::function<std::uint8_t(int x, int y)>;

struct BorderBytes {
    int style = 7, speed = 0, width = 0;
    Picture pattern; // 32 x width
};

// When a program plays, in the values the editor keeps: a year 65535 is no
// limit, week the byte as written (0xFF every day, else bit 1 Monday to bit 7
// the day after Saturday), periods start and end as hour, minute, second.
struct ScheduleBytes {
    int startYear = 65535, startMonth = 255, startDay = 255;
    int endYear = 65535, endMonth = 255, endDay = 255;
    int week = 0xFF;
    std::vector<std::array<int, 6>> periods;
};

// A whole program file, CRC included. No border when border.width is 0.
Bytes programFile(const std::string& name, int playLength, int playTimes, const std::vector<Bytes>& areas,
                  const BorderBytes& border = {}, int colors = 1, const ScheduleBytes& schedule = {});

// A picture/text area record: X and width in units of 8 LEDs.
Bytes pictureTextArea(int x8, int y, int w8, int h, const std::vector<Bytes>& pages, int encoding = 1,
                      int singleLine = 2, int newLine = 2);

// A rendered page entry: rows packed from column x of a picture w x h.
Bytes pixelPage(int effect, int speed, int hold, int repeat, int x, int w, int h, int colors, const Picture& picture);

// A text page entry.
Bytes textPage(int effect, int speed, int hold, const std::string& text);

// A glyph: its rows as strings, '#' lit.
using GlyphRows = std::vector<std::string>;
Bytes glyphTable(const std::vector<GlyphRows>& glyphs);

// Digits 0-9 as 3 x 5 glyphs, then "." , "+", "-", the unit and the caption.
std::vector<GlyphRows> temperatureGlyphs();

struct SensorBytes {
    int x = 0, y = 0, width = 32, height = 16;
    std::uint8_t rims[4] = {0, 0, 0, 0};
    int unit = 0, mode = 0, correctionPolarity = 1, correctionTenths = 0;
    int flags = 0, threshold = 0;
    int colour = 1, thresholdColour = 2;
    bool caption = false;
};
Bytes temperatureArea(const SensorBytes& s, const std::vector<GlyphRows>& glyphs);

// The dynamic data block of dynamic area records (type 6 instead of 0).
Bytes dynamicBlock(const std::vector<Bytes>& pictureTextRecords);

} // namespace lv::player::test
