/*
 * Reads a screen record's colour count, pixel order and column alignment into a ScreenParams, and
 * an area's position and size into an AreaGeometry, throwing CompileError with a translated
 * message when a value is out of range.
 */
#include "compiler/screenparams.h"

#include "compiler/limits.h"
#include "i18n/translate.h"

namespace lv::compiler {

ScreenParams readScreenParams(const doc::Json& screen)
{
    ScreenParams p;
    const std::int64_t colors = doc::readInt64(screen, "Screen_color");
    if (colors < 0 || colors > 3)
        throw CompileError(formatText(tr("The screen's colour count must be 1, 2 or 3 (it is %1)."),
                                      {std::to_string(colors)}));
    // A stored 0 is taken as one colour, and with one colour the pixel order is always 1 whatever
    // the record says.
    p.colors = colors == 0 ? 1 : static_cast<int>(colors);
    p.pixelOrder = p.colors == 1 || doc::readInt64(screen, "Screen_pixels") == 1 ? 1 : 2;

    const std::int64_t alignment = doc::readInt64(screen, "Screen_nPixType");
    if (alignment > 8 && (alignment % 8 != 0 || alignment > kMaxColumnAlignment))
        throw CompileError(formatText(
            tr("The screen's column alignment must be a multiple of 8 up to 256 (it is %1)."),
            {std::to_string(alignment)}));
    // Any value up to 8, negatives included, becomes 8; above 8 it must be a multiple of 8 within
    // the limit, so 24 is kept and 20 is refused.
    p.alignment = alignment <= 8 ? 8 : static_cast<int>(alignment);
    return p;
}

AreaGeometry readAreaGeometry(const doc::Json& area)
{
    const char* keys[] = {"Area_X", "Area_Y", "Area_Width", "Area_Height"};
    std::int64_t v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = doc::readInt64(area, keys[i]);
        if (v[i] < 0 || v[i] > kMaxAreaCoordinate)
            throw CompileError(formatText(
                tr("Area \"%1\": %2 is %3, outside 0 to 65535."),
                {doc::readString(area, "Area_Name"), keys[i], std::to_string(v[i])}));
    }
    // Both sides were bounded in the loop, so their product is taken in 64 bits before the
    // page-size check.
    if (v[2] * v[3] > kMaxPagePixels)
        throw CompileError(formatText(tr("Area \"%1\" is too large to draw: %2 x %3 pixels."),
                                      {doc::readString(area, "Area_Name"), std::to_string(v[2]),
                                       std::to_string(v[3])}));
    return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
}

} // namespace lv::compiler
