#pragma once

#include <chrono>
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

// Pictures larger than this are not LED pictures; the cap keeps a hostile file
// from being read into memory whole.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t(64) << 20;

// Rich text. Qt's HTML reader and text layout do work that grows faster than
// the file (with the square of the element nesting, with rows x columns of a
// table whatever its spans, twice per level of tables within tables), so a
// file of a few hundred bytes can take hours or gigabytes. These bounds are
// checked before Qt reads or lays anything out; a file beyond one shows "NIL"
// and a warning. Each is far beyond any message an LED screen shows.

// An RTF file (its pictures are skipped, so it may be larger than its text).
inline constexpr std::uintmax_t kMaxRtfFileBytes = std::uintmax_t(16) << 20;
// A .TXTF/.TXTS file of Qt rich-text HTML.
inline constexpr std::uintmax_t kMaxRichTextHtmlBytes = std::uintmax_t(4) << 20;
// HTML elements (start tags) in one file, and how deep they may nest.
inline constexpr std::int64_t kMaxHtmlElements = 131072;
inline constexpr int kMaxHtmlNesting = 64;
// Table cells of one file, rows x columns of every table with its spans.
inline constexpr std::int64_t kMaxHtmlTableCells = 65536;
// Tables within tables.
inline constexpr int kMaxTableNesting = 8;
// The text of one file: characters, where a character inside n tables within
// each other counts 3^n times (Qt lays out each level of a nested table about
// twice), and paragraphs (table cells included).
inline constexpr std::int64_t kMaxRichTextCharacters = std::int64_t(1) << 20;
inline constexpr int kMaxRichTextParagraphs = 65536;
// Different fonts (family, size, weight, style) in one file: each one is looked
// up and loaded before the first line is laid out.
inline constexpr int kMaxRichTextFonts = 256;
// Font sizes, and lengths (indents, margins, spacing, picture sizes): far
// beyond any LED screen, yet values Qt still lays out.
inline constexpr double kMaxRichTextFontPoints = 1000;
inline constexpr double kMaxRichTextLength = 9600; // 100 inches at 96 dots per inch
// Pictures shown inside one rich-text file, all together.
inline constexpr std::uintmax_t kMaxRichTextPictureBytes = kMaxPictureFileBytes;
inline constexpr std::int64_t kMaxRichTextPicturePixels = kMaxPagePixels;
// A run of this many characters without a place to break a line gets a line
// separator (Qt's line breaking looks at the whole of such a run for every line
// it makes), and so does a paragraph of a single-line file this long (drawing
// any stretch of a line walks all of it).
inline constexpr int kMaxUnbreakableRun = 1000;
// Reading, laying out and drawing the pages of one rich-text file.
inline constexpr std::chrono::seconds kRichTextTimeBudget{10};

} // namespace lv::compiler
