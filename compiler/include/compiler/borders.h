#pragma once

#include "document/json.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace lv::compiler {

// The border of a program, from the first record of its Pro_tagFrameSetting.
struct BorderSettings {
    int flag = 0;      // Pro_Frame_DispFlag: 1 draws the border
    int mode = 0;      // Pro_Frame_DispMode: 0 single colour, 1 multi colour ("Suit"), 2 the user's BMP
    int line = 0;      // Pro_Frame_DispLine: pattern position in its list, from 0
    int color = 1;     // Pro_Frame_DispColor: colour code of a single-colour pattern
    int width = 0;     // Pro_Frame_DispWidth: border width = pattern height
    int style = 0;     // Pro_Frame_DispStype: display method
    int speed = 0;     // Pro_Frame_DispSpeed
    int moveStep = 1;  // Pro_Frame_MoveStep (kept by the editor, not compiled)
    std::string otherFile; // Pro_Frame_DispOtherFile

    // An absent or empty Pro_tagFrameSetting reads as no border.
    static BorderSettings fromProgram(const doc::Json& program);
};

// The built-in patterns: 23 single-colour and 47 multi-colour pictures, 32
// pixels wide, as high as the border they give. Position k holds pattern k + 1.
// Loaded from the embedded resources on first use; never changed afterwards.
const std::vector<QImage>& singleColorPatterns();
const std::vector<QImage>& multiColorPatterns();
inline constexpr int kSingleColorPatternCount = 23;
inline constexpr int kMultiColorPatternCount = 47;

// Colour codes (bit 0 red, bit 1 green, bit 2 blue) as drawing colours; any
// code outside 0 to 7 draws red.
QColor colorFromCode(int code);

// The pattern picture the controller repeats along the edges: 32 pixels wide
// and settings.width high (clamped to 0..255). A pattern number outside its
// list gives the fallback: red in columns 0 to 15, black in 16 to 31.
QImage borderPatternPicture(const BorderSettings& settings);

// The border as the editor previews it on a screen of the given size: the
// pattern repeated clockwise along the four edges, its top row outermost.
// Black when the border is off; sizes are clamped to 0..65535 a side.
QImage borderPreview(const BorderSettings& settings, int screenWidth, int screenHeight);

// The per-side area border byte: bit 7 on, bits 3 to 6 the width, bits 0 to 2
// the colour code. A width above 15 or a code above 7 keeps its low bits.
struct AreaBorder {
    bool on = false;
    int width = 0;
    int color = 0;
};
std::uint8_t packAreaBorder(const AreaBorder& border);
AreaBorder unpackAreaBorder(std::uint8_t value);

} // namespace lv::compiler
