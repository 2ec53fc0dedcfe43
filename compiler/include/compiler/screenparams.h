#pragma once

#include "i18n/translate.h"

#include "document/json.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace lv::compiler {

// Why a compile stopped: a translated text for the operator. Page and record
// builders throw it; the compile entries catch it and return it as their error.
class CompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The screen parameters that shape the packed pixel data, normalised.
struct ScreenParams {
    int colors = 1;     // planes: 1, 2 or 3
    int pixelOrder = 1; // 1 red in plane 1, 2 green in plane 1 (two colours only)
    int alignment = 8;  // column alignment of packed rows
};

// Reads Screen_color (0 means 1), Screen_pixels (always 1 on a one-colour
// screen) and Screen_nPixType (8 or less means 8). Throws CompileError for a
// colour count other than 0 to 3 or an alignment that is not a multiple of 8 up
// to kMaxColumnAlignment.
ScreenParams readScreenParams(const doc::Json& screen);

// An area's place and size in pixels, checked to fit the file's 16-bit fields.
struct AreaGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Reads Area_X, Area_Y, Area_Width and Area_Height. Throws CompileError when
// one is negative or above kMaxAreaCoordinate, or when the area has more than
// kMaxPagePixels pixels.
AreaGeometry readAreaGeometry(const doc::Json& area);

using lv::formatText;

} // namespace lv::compiler
