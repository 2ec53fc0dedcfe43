#pragma once

// Colour codes: one byte with bit 0 red, bit 1 green and bit 2 blue. The
// controller's colour mask, the colours of sensor captions and area borders,
// and the LEDs a picture lights are all given this way. The one conversion
// of the codec, the compiler and the virtual controller.

#include <cstdint>

namespace lv::protocol {

// Codes outside 0-7 are red, the colour every screen has.
constexpr int ColorCodeOrRed(std::int64_t code) { return code >= 0 && code <= 7 ? static_cast<int>(code) : 1; }

// A colour code as 0x00RRGGBB.
constexpr std::uint32_t ColorCodeToRgb(int c)
{
    const int code = ColorCodeOrRed(c);
    return (code & 1 ? 0xFF0000u : 0u) | (code & 2 ? 0x00FF00u : 0u) | (code & 4 ? 0x0000FFu : 0u);
}

// The same with red in the low byte (0x00BBGGRR), the order of Windows
// drawing colours.
constexpr std::uint32_t ColorCodeToRGB(int code)
{
    const std::uint32_t rgb = ColorCodeToRgb(code);
    return (rgb & 0xFF0000u) >> 16 | (rgb & 0x00FF00u) | (rgb & 0x0000FFu) << 16;
}

// The colour of one LED plane, from the first: red, green, blue.
constexpr std::uint32_t PlaneRgb(int plane) { return ColorCodeToRgb(1 << plane); }

// Screen_color (the number of colour planes) to the controller's colour mask:
// 2 gives 3 (red, green), 3 gives 7 (red, green, blue), anything else 1.
constexpr int ColorModeToMask(int colorMode) { return colorMode == 2 ? 3 : colorMode == 3 ? 7 : 1; }

// And back, the number of planes a mask lights: 3 gives 2, 7 gives 3,
// anything else 1.
constexpr int ColorMaskToMode(int mask) { return mask == 3 ? 2 : mask == 7 ? 3 : 1; }

} // namespace lv::protocol
