#pragma once

#include <cstddef>
#include <cstdint>

namespace lv::compiler {

// What the compiler accepts. The file format has one-byte counts and 16-bit
// geometry; a value beyond them would be written as its low bytes, giving a
// file the controller reads as something else, so such programs are refused
// with a message instead. The size caps keep a damaged or hostile document
// from making the compiler allocate without bound.

// Area_X, Area_Y, Area_Width and Area_Height: 16-bit fields, never negative.
inline constexpr int kMaxAreaCoordinate = 65535;
// A page picture is drawn in memory at 4 bytes a pixel: at most 8 Mi pixels
// (32 MiB) per page, far beyond any panel these controllers drive.
inline constexpr std::int64_t kMaxPagePixels = std::int64_t(8) << 20;
// Counts stored in one byte.
inline constexpr int kMaxPeriods = 255;
inline constexpr int kMaxAreaEntries = 255;
inline constexpr int kMaxDynamicAreas = 255;
// Lengths stored in 16 bits in the dynamic data block.
inline constexpr std::size_t kMaxDynamicRecordBytes = 65535;
inline constexpr std::size_t kMaxDynamicBlockBytes = 65535 + 5;
// The border pattern is as high as the border is wide, a one-byte value.
inline constexpr int kMaxBorderWidth = 255;
// Screen_nPixType above 8 must be a multiple of 8 up to this.
inline constexpr int kMaxColumnAlignment = 256;
// A plain-text file larger than this is not a message for a LED screen.
inline constexpr std::uintmax_t kMaxTextFileBytes = std::uintmax_t(16) << 20;
// A whole program file; the controllers hold about a megabyte.
inline constexpr std::size_t kMaxProgramFileBytes = std::size_t(64) << 20;

} // namespace lv::compiler
