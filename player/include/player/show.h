#pragma once

// What a controller holds, read once from the bytes it received: its program
// files and its dynamic data block, checked field by field. Reading never
// throws and never trusts a length: what cannot be read is left out and said
// in the problems, and the rest still plays.

#include "protocol/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::player {

using protocol::Bytes;
using protocol::ByteView;

// The panel the files play on: what the screen parameters say of it.
struct ScreenSetup {
    int width = 128;
    int height = 32;
    int colors = 1;     // colour planes: 1, 2 or 3
    int pixelOrder = 1; // two colours: 1 red in plane 1, 2 green in plane 1
    // The code page text pages were written in: an iconv name or a Windows
    // number ("CP936", "936", "CP1252").
    std::string codePage = "CP936";
};

// The readings the controller's sensors give.
struct Readings {
    double temperature = 25.0; // degrees Celsius
    double humidity = 50.0;    // percent relative humidity
};

// LEDs: one byte per LED, row by row, the planes lit (bit 0 the first plane,
// bit 1 the second, bit 2 the third). Which colour a plane shows is the
// panel's wiring (ScreenSetup::pixelOrder), so colours stay plane bits until
// they are shown.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> leds;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), leds(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
    std::uint8_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return leds[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    void set(int x, int y, std::uint8_t v)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            leds[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
    }
};

// The six display methods, as the entry effect byte numbers them (1 to 6).
enum class Method { Static, DirectShow, MoveLeft, MoveRight, MoveUp, MoveDown };
const char* methodName(Method m);

// A rectangle in LEDs on the screen.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Page {
    enum class Kind { Pixels, Text };
    Kind kind = Kind::Pixels;
    int entryEffect = 1; // as the file says
    int exitEffect = 0;
    int speed = 0;       // 0 fastest to 23 slowest (larger bytes are played as 23)
    int holdTime = 0;    // half-seconds
    int repeat = 1;      // plays of the page in a row (rendered pages say; 0 plays once)
    Method method = Method::Static;

    // The window the page shows in: the area's box for text, the packed
    // rows for pixel pages (the box's left edge, as wide as the rows).
    Box window;
    // What the page shows, laid out: `content` is drawn at (contentX,
    // contentY) of an extent of extentWidth x extentHeight (at least the
    // window), the rest dark.
    Plane content;
    int contentX = 0, contentY = 0;
    int extentWidth = 0, extentHeight = 0;
    std::u32string text; // a text page's characters, decoded

    // Timing, worked out when read: the screens the page is played as (the
    // bands a move carries, the window-sized parts Direct show shows), the
    // steps of each and its length.
    int screens = 1;
    std::int64_t stepMs = 0;
    std::int64_t steps = 0;
    std::int64_t screenMs = 0;
    std::int64_t totalMs = 0; // repeat x screens x screenMs
};

// A sensor glyph: lit LEDs of one character or text of the glyph table.
struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> lit; // width x height, 1 lit
};

struct Sensor {
    int sensorType = 0;
    int unit = 0;           // temperature: 0 Celsius, 1 Fahrenheit
    int mode = 0;           // 0 whole numbers, 1 one decimal
    int correctionTenths = 0; // signed, in tenths of the unit
    int threshold = 0;
    bool thresholdAbove = false; // the threshold colour when the value is above it (else below)
    std::uint8_t colour = 1;     // controller colour codes: plane bits
    std::uint8_t thresholdColour = 1;
    bool caption = false;
    std::vector<Glyph> glyphs;
    std::uint8_t rims[4] = {0, 0, 0, 0}; // left, right, top, bottom
};

struct Area {
    enum class Kind { PictureText, Temperature, Humidity, Dynamic };
    Kind kind = Kind::PictureText;
    Box box;
    int encoding = 1, singleLine = 2, newLine = 2;
    int sequence = 0; // dynamic areas: their number in the block
    std::vector<Page> pages;
    std::vector<std::int64_t> pageEnds; // running sum of the pages' totalMs
    std::int64_t cycleMs = 0;           // one play of every page
    Sensor sensor;
};

struct Border {
    bool on = false;
    int style = 7; // the style byte: 7 static
    int speed = 0;
    int width = 0;
    Plane pattern; // 32 x width
};

// A window of the day in seconds after midnight, as a program period or a
// timer group carries it: [from, to), 86400 the end of the day. A window
// whose end is before its start runs across midnight; one whose end equals
// its start is empty.
struct DayWindow {
    int from = 0;
    int to = 0;
    bool contains(int second) const
    {
        if (from <= to)
            return second >= from && second < to;
        return second >= from || second < to;
    }
    bool empty() const { return from == to; }
};

// A date as the file carries it. Fields are kept as read (a damaged file may
// say month 15), so dates compare field by field.
struct FileDate {
    int year = 0, month = 0, day = 0;
    std::int64_t key() const { return std::int64_t(year) * 1000000 + month * 1000 + day; }
};

// When a program may play, as its file says.
struct PlayRules {
    std::optional<FileDate> startDate; // none: no limit (the year 65535)
    std::optional<FileDate> endDate;
    std::uint8_t weekdays = 0x7F;      // bit 0 Monday to bit 6 Sunday
    std::vector<DayWindow> windows;    // none: all day
};

struct Program {
    std::string name;     // "P000"
    PlayRules rules;
    int playLength = 0;   // seconds; 0 plays by count
    int playTimes = 1;    // plays when playLength is 0
    Border border;
    std::vector<Area> areas;
    int areaCount = 0;     // as the file says
    std::int64_t playMs = 0;     // one play: the longest area's cycle
    std::int64_t durationMs = 0; // the program's turn
};

// Something in the bytes that could not be read, or that plays otherwise
// than it says. English text from describe(); front ends that show it to
// operators translate by code.
struct Problem {
    enum class Code {
        BadCrc,             // the file does not end with its CRC (played all the same)
        LengthMismatch,     // the length field says `value` bytes
        Truncated,          // the file or record ends inside a field: the rest is left out
        AreaCountMismatch,  // the area count says `value`, fewer entries were there
        UnknownAreaType,    // an area record of type `value`: left out
        UnreadablePage,     // a page entry that is neither kind: the area's later pages are left out
        UnknownEffect,      // entry effect `value`: played as Static
        SpeedBeyondList,    // speed byte `value`: played at the slowest
        TextCut,            // a text page longer than the player lays out: cut
        GlyphTableDamaged,  // a sensor's glyph table: the glyphs it lacks are not shown
        UnknownBorderStyle, // border style `value`: shown still
        FontMissing,        // the bitmap font file `file` cannot be read: text shows as boxes
        UnknownCodePage,    // code page `file` is unknown: text bytes read one character each
        NotAFile,           // a file name that is not a program's: left out
    };
    Code code = Code::Truncated;
    std::string file; // "P000", "dynamic data", or what the code says
    int area = -1;    // from 0; -1 for the file itself
    int page = -1;    // from 0
    long long value = 0;

    std::string describe() const;
};

// A received file by its controller name ("P000", "B001").
struct NamedFile {
    std::string name;
    Bytes bytes;
};

struct Show {
    ScreenSetup screen;
    std::vector<Program> programs;     // in the order they play
    std::vector<Area> dynamicAreas;    // from the dynamic data block
    std::int64_t cycleMs = 0;          // every program once
    std::vector<Problem> problems;     // what could not be read, or plays otherwise than it says
};

// One program file.
Program readProgram(ByteView file, const ScreenSetup& screen, std::vector<Problem>& problems);

// The areas of a dynamic data block (none for the clear-all block).
std::vector<Area> readDynamicBlock(ByteView block, const ScreenSetup& screen, std::vector<Problem>& problems);

// Everything a controller holds. Programs play in the order given; files
// whose names do not begin with "P" or "B" are not programs and are left out.
Show loadShow(const ScreenSetup& screen, const std::vector<NamedFile>& files,
              std::optional<ByteView> dynamicBlock = std::nullopt);

// How a page is told from another kind, at the start of a page entry:
// a rendered page is a 32-bit length n of at least 13 that fits in what is
// left, followed by a header whose first byte is 0, and n - 13 bytes of
// pixel data that make whole rows of whole bytes per plane for the area's
// height; anything else that holds the four header bytes, a 32-bit length
// and that many bytes is a text page.
enum class PageKindGuess { Pixels, Text, Neither };
PageKindGuess guessPageKind(ByteView rest, int areaHeight, int colors);

} // namespace lv::player
