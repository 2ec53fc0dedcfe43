// Reading what a controller receives. Layouts as the compiler writes them:
//
// Program file: 0x00, name (4), total length (u32), 0xFF, play length (u16),
// play count (1), start and end dates (4 + 4), week byte, periods (0x00, or
// 0x01, a count and 6 bytes each), border (flag; when 1: style, speed, width
// W and a 32 x W pattern of packed planes), area count, then per area a u32
// length and the record; the CRC-16 last.
//
// Picture/text record: 0x00, X / 8 (u16), Y (u16), width / 8 (u16), height
// (u16), 7 x 0xFF, encoding, single line, new line, then the pages. A dynamic
// area record is the same with 0x06 first and its sequence number at 9.
// Sensor records: type 3 or 4, X, Y, width, height in LEDs, four rim bytes,
// the settings and a glyph table.

#include "internal.h"

#include "player/bitmapfont.h"
#include "player/model.h"

#include "protocol/byteorder.h"
#include "protocol/crc16.h"

#include <algorithm>
#include <cmath>

namespace lv::player {

using namespace detail;

namespace {

// Bounds-checked reading from a byte view.
class Reader {
public:
    // Each failed read sets a sticky flag and yields 0 or an empty view, so callers read a run of
    // fields and check failed() once. has() cannot underflow because m_at never passes the end.
    explicit Reader(ByteView bytes) : m_bytes(bytes) {}
    bool has(std::size_t n) const { return n <= m_bytes.size() - m_at; }
    std::size_t left() const { return m_bytes.size() - m_at; }
    std::size_t at() const { return m_at; }
    int u8()
    {
        if (!has(1)) {
            m_failed = true;
            return 0;
        }
        return m_bytes[m_at++];
    }
    int u16()
    {
        if (!has(2)) {
            m_failed = true;
            return 0;
        }
        const auto v = protocol::loadLe16(m_bytes.data() + m_at);
        m_at += 2;
        return static_cast<int>(v);
    }
    std::uint32_t u32()
    {
        if (!has(4)) {
            m_failed = true;
            return 0;
        }
        const auto v = protocol::loadLe32(m_bytes.data() + m_at);
        m_at += 4;
        return v;
    }
    ByteView take(std::size_t n)
    {
        if (!has(n)) {
            m_failed = true;
            // A failed take jumps to the end, so left() becomes 0 and loops that run while bytes
            // are left stop.
            m_at = m_bytes.size();
            return {};
        }
        const ByteView part = m_bytes.subspan(m_at, n);
        m_at += n;
        return part;
    }
    bool failed() const { return m_failed; }

private:
    ByteView m_bytes;
    std::size_t m_at = 0;
    bool m_failed = false;
};

// Two-digit BCD as written; a nibble above 9 still counts by its place, so
// that a damaged byte reads as some number rather than stopping the read.
int bcd(int byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// Start and end dates (year as two BCD bytes, last two digits first, 0xFF
// 0xFF for no limit; month; day), the week byte and the period block.
PlayRules readPlayRules(Reader& r)
{
    // Fields past the end of the bytes read as 0; the caller sees r.failed() afterwards.
    PlayRules rules;
    const auto date = [&r]() -> std::optional<FileDate> {
        const int low = r.u8(), high = r.u8(), month = r.u8(), day = r.u8();
        // When both year bytes are 0xFF there is no limit; otherwise the second byte gives the
        // hundreds, bcd(high) * 100 + bcd(low).
        if (low == 0xFF && high == 0xFF)
            return std::nullopt;
        return FileDate{bcd(high) * 100 + bcd(low), bcd(month), bcd(day)};
    };
    rules.startDate = date();
    rules.endDate = date();
    // Week byte 0x06 sets bits 1 and 2 and so gives 0x03, Monday and Tuesday, with Monday in bit 0
    // of weekdays.
    const int week = r.u8();
    // 0xFF is every day; otherwise bit 1 is Monday to bit 7 the day after
    // Saturday, and bit 0 means nothing.
    rules.weekdays = week == 0xFF ? 0x7F : static_cast<std::uint8_t>((week >> 1) & 0x7F);
    // Period block flag: only 1 is followed by a count and windows; any other value means there
    // are none.
    if (r.u8() == 1) {
        const int count = r.u8();
        const auto second = [&r]() {
            const int h = bcd(r.u8()), m = bcd(r.u8()), s = bcd(r.u8());
            // Seconds into the day, capped at 86400: 0x23 0x59 0x59 gives 86399, and a damaged
            // 0x99 0x99 0x99 is held at 86400.
            return std::min(h * 3600 + m * 60 + s, 86400);
        };
        for (int i = 0; i < count && !r.failed(); ++i) {
            DayWindow w;
            w.from = second();
            w.to = second();
            // A window cut off by the end of the bytes is dropped rather than kept half read.
            if (!r.failed())
                rules.windows.push_back(w);
        }
    }
    return rules;
}

// Packed planes (one bit per LED, 0 lit, planes interleaved byte by byte) of
// rows rowWidth wide into plane bits.
Plane unpackPlanes(ByteView data, int rowWidth, int rows, int colors)
{
    // Byte b of plane p in row y is at y * bytesPerRow * planes + b * planes + p. With two planes
    // and 16 LEDs a row, row y starts at 4y and holds plane 0 then plane 1 for LEDs 0-7, then the
    // same for LEDs 8-15.
    Plane out(rowWidth, rows);
    const std::size_t bytesPerRow = static_cast<std::size_t>(rowWidth) / 8;
    const auto planes = static_cast<std::size_t>(colors);
    for (int y = 0; y < rows; ++y) {
        const std::size_t rowAt = static_cast<std::size_t>(y) * bytesPerRow * planes;
        std::uint8_t* line = out.leds.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowWidth);
        for (std::size_t b = 0; b < bytesPerRow; ++b)
            for (std::size_t p = 0; p < planes; ++p) {
                const std::size_t at = rowAt + b * planes + p;
                // Bytes past the end of the data leave their LEDs unlit instead of failing.
                if (at >= data.size())
                    continue;
                // Inverted because a 0 bit is lit. Bit 7 is the leftmost of the eight LEDs, and
                // plane p sets bit p, so 0x7F in plane 1 gives LED 0 the value 2.
                const std::uint8_t lit = static_cast<std::uint8_t>(~data[at]);
                if (!lit)
                    continue;
                for (int k = 0; k < 8; ++k)
                    if (lit & (0x80 >> k))
                        line[b * 8 + static_cast<std::size_t>(k)] |= static_cast<std::uint8_t>(1u << p);
            }
    }
    return out;
}

// Entry effect n becomes the Method whose value is n - 1; finishPage calls this only for 1 to 6.
Method methodOf(int entryEffect) { return static_cast<Method>(entryEffect - 1); }

void finishPage(Page& page, const std::string& file, int area, int index, std::vector<Problem>& problems)
{
    if (page.entryEffect < 1 || page.entryEffect > 6) {
        problems.push_back({Problem::Code::UnknownEffect, file, area, index, page.entryEffect});
        page.method = Method::Static;
    } else {
        page.method = methodOf(page.entryEffect);
    }
    // An out-of-range speed is only reported here; the page keeps its speed.
    if (page.speed >= static_cast<int>(model::kStepMs.size()))
        problems.push_back({Problem::Code::SpeedBeyondList, file, area, index, page.speed});
    // planPage reads the method set above, so it must come after it.
    planPage(page);
}

void readPages(Area& area, ByteView rest, const ScreenSetup& screen, const std::string& file, int areaIndex,
               std::vector<Problem>& problems)
{
    const int colors = std::clamp(screen.colors, 1, 3);
    const std::uint8_t mask = planeMask(colors);
    Reader r(rest);
    // Each pass reads one page at the reader's position; the loop ends when the bytes run out or
    // when a failed take moves the reader to the end.
    while (r.left() > 0) {
        const ByteView here = rest.subspan(r.at());
        const int index = static_cast<int>(area.pages.size());
        Page page;
        // No kind byte is read: the guess looks at the bytes ahead and checks whether either
        // layout's stated length fits.
        switch (guessPageKind(here, area.box.height, colors)) {
        case PageKindGuess::Pixels: {
            const std::uint32_t n = r.u32();
            r.u8(); // 0x00
            page.kind = Page::Kind::Pixels;
            page.entryEffect = r.u8();
            page.exitEffect = r.u8();
            page.speed = r.u8();
            page.holdTime = r.u16();
            page.repeat = std::max(1, r.u8());
            r.take(6); // reserved
            // n counts the 13 bytes after itself (0x00, entry, exit, speed, u16 hold, repeat, 6
            // reserved), so the rest is pixels; guessPageKind has already checked that n >= 13 and
            // that it fits.
            const ByteView pixels = r.take(n - 13);
            const std::size_t perRow = static_cast<std::size_t>(area.box.height) * static_cast<std::size_t>(colors);
            // Each group of eight columns takes height * colors bytes: a 16-high two-colour page
            // with 128 pixel bytes is 128 / 32 * 8 = 32 LEDs wide. A zero height gives no content
            // and keeps the box width.
            const int rowWidth = perRow ? static_cast<int>(pixels.size() / perRow * 8) : 0;
            // The rows start at the box's left edge, as wide as the data makes them.
            page.window = {area.box.x, area.box.y, perRow ? rowWidth : area.box.width, area.box.height};
            page.content = unpackPlanes(pixels, rowWidth, perRow ? area.box.height : 0, colors);
            page.extentWidth = page.window.width;
            page.extentHeight = page.window.height;
            break;
        }
        case PageKindGuess::Text: {
            page.kind = Page::Kind::Text;
            page.entryEffect = r.u8();
            page.exitEffect = r.u8();
            page.speed = r.u8();
            // Unlike a pixel page's, a text page's hold time is a single byte, and its length
            // comes after the settings.
            page.holdTime = r.u8();
            const std::uint32_t n = r.u32();
            const ByteView bytes = r.take(n);
            bool unknownCodePage = false;
            page.text = decodeText(bytes, screen.codePage, area.encoding == model::kEncodingUtf8, unknownCodePage);
            // Said once: every text page would say the same.
            if (unknownCodePage
                && std::none_of(problems.begin(), problems.end(),
                                [](const Problem& p) { return p.code == Problem::Code::UnknownCodePage; }))
                problems.push_back({Problem::Code::UnknownCodePage, screen.codePage, -1, -1, 0});
            page.window = area.box;
            if (!layoutText(page, area))
                problems.push_back({Problem::Code::TextCut, file, areaIndex, index, 0});
            // Keeps only the planes the screen has: with one colour, only bit 0 is left.
            for (std::uint8_t& led : page.content.leds)
                led &= mask;
            break;
        }
        case PageKindGuess::Neither:
            // Without the page's length the next page cannot be found, so the area's remaining
            // bytes are given up.
            problems.push_back({Problem::Code::UnreadablePage, file, areaIndex, index, 0});
            return;
        }
        finishPage(page, file, areaIndex, index, problems);
        area.pages.push_back(std::move(page));
    }
}

// pageEnds holds each page's end time within the cycle: pages of 3000 and 5000 ms give 3000 and
// 8000, and a cycle of 8000 ms. The sums saturate at kForever.
void planArea(Area& area)
{
    area.pageEnds.clear();
    std::int64_t sum = 0;
    for (const Page& page : area.pages) {
        sum = addMs(sum, page.totalMs);
        area.pageEnds.push_back(sum);
    }
    area.cycleMs = sum;
}

// A picture/text record (type 0) or a dynamic area record (type 6).
Area readPagedArea(ByteView record, const ScreenSetup& screen, const std::string& file, int areaIndex,
                   std::vector<Problem>& problems)
{
    Reader r(record);
    Area area;
    const int type = r.u8();
    area.kind = type == 6 ? Area::Kind::Dynamic : Area::Kind::PictureText;
    // X and width are stored in units of eight LEDs; Y and height are stored in LEDs.
    area.box.x = r.u16() * 8;
    area.box.y = r.u16();
    area.box.width = r.u16() * 8;
    area.box.height = r.u16();
    area.sequence = type == 6 ? r.u8() : 0;
    // A dynamic record spends one of the seven reserved bytes on its sequence number, so both
    // kinds reach the encoding byte at offset 16.
    r.take(type == 6 ? 6 : 7);
    area.encoding = r.u8();
    area.singleLine = r.u8();
    area.newLine = r.u8();
    // A short header leaves the area with no pages and without planArea run.
    if (r.failed()) {
        problems.push_back({Problem::Code::Truncated, file, areaIndex, -1, 0});
        return area;
    }
    readPages(area, record.subspan(r.at()), screen, file, areaIndex, problems);
    planArea(area);
    return area;
}

void readGlyphs(Sensor& sensor, ByteView table, int expected, const std::string& file, int areaIndex,
                std::vector<Problem>& problems)
{
    // Table: glyph count, one skipped byte, then a u32 offset per glyph, each counted from the
    // first byte after the offsets. A glyph is bytes per row, width and height, then its rows,
    // with 0 bits lit and bit 7 leftmost.
    Reader r(table);
    const int count = r.u8();
    r.u8();
    std::vector<std::uint32_t> offsets;
    for (int g = 0; g < count && !r.failed(); ++g)
        offsets.push_back(r.u32());
    const std::size_t base = r.at();
    // Fewer glyphs than the sensor needs (15 for temperature, 13 for humidity) also counts as
    // damage.
    bool damaged = r.failed() || count < expected;
    for (const std::uint32_t offset : offsets) {
        Glyph glyph;
        // Checked as differences so that a huge offset cannot wrap; at least the three header
        // bytes must follow it.
        if (offset < table.size() - base && table.size() - base - offset >= 3) {
            const std::uint8_t* g = table.data() + base + offset;
            const int padded = g[0], width = g[1], height = g[2];
            const std::size_t bytes = static_cast<std::size_t>(padded) * static_cast<std::size_t>(height);
            if (bytes <= table.size() - base - offset - 3) {
                // Width is capped to the bits the stored rows hold, so reading never goes past
                // padded bytes in a row.
                glyph.width = std::min(width, padded * 8);
                glyph.height = height;
                glyph.lit.assign(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(height), 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < glyph.width; ++x)
                        if (!(g[3 + static_cast<std::size_t>(y * padded + x / 8)] & (0x80 >> (x % 8))))
                            glyph.lit[static_cast<std::size_t>(y * glyph.width + x)] = 1;
            } else {
                damaged = true;
            }
        } else {
            damaged = true;
        }
        // A glyph that fails the checks is still added, empty, so glyph k stays at index k.
        sensor.glyphs.push_back(std::move(glyph));
    }
    if (damaged)
        problems.push_back({Problem::Code::GlyphTableDamaged, file, areaIndex, -1, 0});
}

Area readSensorArea(ByteView record, const ScreenSetup& screen, const std::string& file, int areaIndex,
                    std::vector<Problem>& problems)
{
    Reader r(record);
    Area area;
    const int type = r.u8();
    area.kind = type == 3 ? Area::Kind::Temperature : Area::Kind::Humidity;
    // Unlike paged areas, sensor boxes are stored in LEDs, not in eights.
    area.box = {r.u16(), r.u16(), r.u16(), r.u16()};
    Sensor& s = area.sensor;
    for (std::uint8_t& rim : s.rims)
        rim = static_cast<std::uint8_t>(r.u8());
    s.sensorType = r.u8();
    const std::uint8_t mask = planeMask(screen.colors);
    if (type == 3) {
        s.unit = r.u8();
        s.mode = r.u8();
        const int polarity = r.u8();
        // A polarity byte of 0 keeps the correction positive; any other value negates it.
        s.correctionTenths = r.u8() * (polarity == 0 ? 1 : -1);
        const int flags = r.u8();
        const int threshold = r.u8();
        // Flag bit 0 makes the threshold negative in two's complement: 0xF6 with the flag is -10.
        // Flag bit 1 sets thresholdAbove.
        s.threshold = flags & 1 ? threshold - 256 : threshold;
        s.thresholdAbove = flags & 2;
    } else {
        s.mode = r.u8();
        const int polarity = r.u8();
        s.correctionTenths = r.u8() * (polarity == 0 ? 1 : -1);
        const int threshold = r.u8();
        // Humidity packs the threshold into the low seven bits and its direction into bit 7: 0xD0
        // is 80 with thresholdAbove set.
        s.threshold = threshold & 0x7F;
        s.thresholdAbove = threshold & 0x80;
    }
    // Colours are cut to the planes the screen has.
    s.colour = static_cast<std::uint8_t>(r.u8() & mask);
    s.thresholdColour = static_cast<std::uint8_t>(r.u8() & mask);
    s.caption = r.u8() != 0;
    const std::uint32_t n = r.u32();
    const ByteView table = r.take(n);
    // A truncated record keeps the settings read so far but gets no glyphs.
    if (r.failed()) {
        problems.push_back({Problem::Code::Truncated, file, areaIndex, -1, 0});
        return area;
    }
    readGlyphs(s, table, type == 3 ? 15 : 13, file, areaIndex, problems);
    return area;
}

} // namespace

PageKindGuess guessPageKind(ByteView rest, int areaHeight, int colors)
{
    // A pixel page needs its u32 length, a 0x00, and a whole number of height * colors byte groups
    // after the 13 header bytes. This test runs first, so it wins when both layouts fit.
    if (rest.size() >= 17) {
        const std::uint32_t n = protocol::loadLe32(rest.data());
        if (n >= 13 && n <= rest.size() - 4 && rest[4] == 0x00) {
            const std::size_t pixels = n - 13;
            const std::size_t perRow = static_cast<std::size_t>(std::max(areaHeight, 0)) * static_cast<std::size_t>(colors);
            if (perRow == 0 ? pixels == 0 : pixels % perRow == 0)
                return PageKindGuess::Pixels;
        }
    }
    // A text page's u32 length sits after four setting bytes. Leading bytes 01 01 02 03 read as a
    // pixel length of 0x03020101, which fails the pixel test unless that many bytes follow, so
    // such a page ends up here.
    if (rest.size() >= 8) {
        const std::uint32_t n = protocol::loadLe32(rest.data() + 4);
        if (n <= rest.size() - 8)
            return PageKindGuess::Text;
    }
    return PageKindGuess::Neither;
}

Program readProgram(ByteView file, const ScreenSetup& screen, std::vector<Problem>& problems)
{
    Program program;
    const int colors = std::clamp(screen.colors, 1, 3);
    // The four name bytes after the 0x00; each one outside printable ASCII becomes '?', and a file
    // shorter than five bytes is named "?".
    program.name = file.size() >= 5 ? std::string(file.begin() + 1, file.begin() + 5) : std::string("?");
    for (char& c : program.name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    const std::string& name = program.name;

    // A bad CRC or length is only reported; reading goes on either way.
    if (!protocol::EndsWithItsCrc(file))
        problems.push_back({Problem::Code::BadCrc, name, -1, -1, 0});
    if (const auto stated = protocol::readLe32(file, 5); stated && *stated != file.size())
        problems.push_back({Problem::Code::LengthMismatch, name, -1, -1, static_cast<long long>(*stated)});
    // Everything before the CRC.
    Reader r(file.size() >= 2 ? file.first(file.size() - 2) : file);
    // Skips 0x00, the name, the total length and 0xFF: 1 + 4 + 4 + 1 bytes. The reader stops short
    // of the two CRC bytes.
    r.take(10);
    program.playLength = r.u16();
    program.playTimes = r.u8();
    program.rules = readPlayRules(r);
    Border& border = program.border;
    border.on = r.u8() == 1;
    if (border.on) {
        border.style = r.u8();
        border.speed = r.u8();
        border.width = r.u8();
        // The pattern is 32 LEDs wide, four bytes per plane in each row: width 2 on a three-colour
        // screen is 2 * 4 * 3 = 24 bytes.
        const ByteView pattern = r.take(static_cast<std::size_t>(border.width) * 4 * static_cast<std::size_t>(colors));
        border.pattern = unpackPlanes(pattern, 32, border.width, colors);
        // Styles 0 to 7 are known, except 6.
        if (border.style < 0 || border.style > 7 || border.style == 6)
            problems.push_back({Problem::Code::UnknownBorderStyle, name, -1, -1, border.style});
    }
    program.areaCount = r.u8();
    if (r.failed()) {
        problems.push_back({Problem::Code::Truncated, name, -1, -1, 0});
        border.on = border.on && border.pattern.height == border.width;
    }
    // Areas are read only if the header read cleanly; each is a u32 length followed by that many
    // bytes.
    for (int a = 0; a < program.areaCount && !r.failed(); ++a) {
        const std::uint32_t length = r.u32();
        const ByteView record = r.take(length);
        if (r.failed() || record.empty()) {
            problems.push_back({Problem::Code::AreaCountMismatch, name, a, -1, program.areaCount});
            break;
        }
        switch (record[0]) {
        case 0: program.areas.push_back(readPagedArea(record, screen, name, a, problems)); break;
        case 3:
        case 4: program.areas.push_back(readSensorArea(record, screen, name, a, problems)); break;
        // Unknown types, type 6 among them here, are skipped, so later areas sit one place earlier
        // in areas than in the file.
        default: problems.push_back({Problem::Code::UnknownAreaType, name, a, -1, record[0]}); break;
        }
    }

    // The play length is the longest area cycle, or kIdleProgramMs when no area has one.
    for (const Area& area : program.areas)
        program.playMs = std::max(program.playMs, area.cycleMs);
    if (program.playMs == 0)
        program.playMs = model::kIdleProgramMs;
    // A stated play length counts seconds. Without one, the program plays its longest cycle
    // playTimes times (at least once): 3 times an 8000 ms cycle is 24000 ms.
    program.durationMs = program.playLength > 0 ? mulMs(program.playLength, 1000)
                                                : mulMs(std::max(program.playTimes, 1), program.playMs);
    return program;
}

std::vector<Area> readDynamicBlock(ByteView block, const ScreenSetup& screen, std::vector<Problem>& problems)
{
    static const std::string kName = "dynamic data";
    std::vector<Area> areas;
    Reader r(block);
    r.take(3); // A3 06 01
    // The u16 length counts what follows the five head bytes, so it should equal the block size
    // less 5.
    const int length = r.u16();
    if (!r.failed() && static_cast<std::size_t>(length) + 5 != block.size())
        problems.push_back({Problem::Code::LengthMismatch, kName, -1, -1, length + 5});
    const int form = r.u8();
    const int count = r.u8();
    if (r.failed()) {
        problems.push_back({Problem::Code::Truncated, kName, -1, -1, 0});
        return areas;
    }
    if (form == 0xFF) // clear all
        return areas;
    for (int a = 0; a < count; ++a) {
        // Records here carry a u16 length rather than a program file's u32, and only type 6 is
        // read; other types are reported and stepped over.
        const int recordLength = r.u16();
        const ByteView record = r.take(static_cast<std::size_t>(recordLength));
        if (r.failed() || record.empty()) {
            problems.push_back({Problem::Code::AreaCountMismatch, kName, a, -1, count});
            break;
        }
        if (record[0] != 6) {
            problems.push_back({Problem::Code::UnknownAreaType, kName, a, -1, record[0]});
            continue;
        }
        areas.push_back(readPagedArea(record, screen, kName, a, problems));
    }
    return areas;
}

Show loadShow(const ScreenSetup& screen, const std::vector<NamedFile>& files, std::optional<ByteView> dynamicBlock)
{
    Show show;
    show.screen = screen;
    // Screen values are held in range once here, and this copy is what every reader below uses.
    show.screen.colors = std::clamp(screen.colors, 1, 3);
    show.screen.width = std::clamp(screen.width, 0, 1 << 14);
    show.screen.height = std::clamp(screen.height, 0, 1 << 14);
    for (const NamedFile& file : files) {
        // Only names starting with P or B are read as programs; others are reported and left out.
        if (file.name.empty() || (file.name[0] != 'P' && file.name[0] != 'B')) {
            show.problems.push_back({Problem::Code::NotAFile, file.name, -1, -1, 0});
            continue;
        }
        show.programs.push_back(readProgram(file.bytes, show.screen, show.problems));
    }
    if (dynamicBlock)
        show.dynamicAreas = readDynamicBlock(*dynamicBlock, show.screen, show.problems);
    // The show's cycle is the saturating sum of program durations, in the order the files were
    // given.
    for (const Program& p : show.programs)
        show.cycleMs = addMs(show.cycleMs, p.durationMs);
    bool text = false;
    for (const Program& p : show.programs)
        for (const Area& a : p.areas)
            for (const Page& page : a.pages)
                text = text || page.kind == Page::Kind::Text;
    for (const Area& a : show.dynamicAreas)
        for (const Page& page : a.pages)
            text = text || page.kind == Page::Kind::Text;
    // The font is checked only when some page is text, and it is reported once for the whole show.
    if (text && BitmapFont::standard().empty())
        show.problems.push_back({Problem::Code::FontMissing, BitmapFont::standardPath(), -1, -1, 0});
    return show;
}

const char* methodName(Method m)
{
    switch (m) {
    case Method::Static: return "Static";
    case Method::DirectShow: return "Direct show";
    case Method::MoveLeft: return "Move Left";
    case Method::MoveRight: return "Move Right";
    case Method::MoveUp: return "Move Up";
    case Method::MoveDown: return "Move Down";
    }
    // Reached only for a value outside the enum's named cases.
    return "Static";
}

std::string Problem::describe() const
{
    // Area and page count from 1 and are left out when negative: file "AB12", area 0, page 2 reads
    // "AB12, area 1, page 3: ...".
    std::string where = file;
    if (area >= 0)
        where += ", area " + std::to_string(area + 1);
    if (page >= 0)
        where += ", page " + std::to_string(page + 1);
    const std::string v = std::to_string(value);
    switch (code) {
    case Code::BadCrc: return where + ": the file does not end with its CRC";
    case Code::LengthMismatch: return where + ": the length field says " + v + " bytes";
    case Code::Truncated: return where + ": the bytes end inside a field; the rest is left out";
    case Code::AreaCountMismatch: return where + ": the area count says " + v + ", fewer areas are there";
    case Code::UnknownAreaType: return where + ": area type " + v + " is not known; left out";
    case Code::UnreadablePage: return where + ": not a page; the area's later pages are left out";
    case Code::UnknownEffect: return where + ": display method " + v + " is not known; played as Static";
    case Code::SpeedBeyondList: return where + ": speed " + v + " is beyond the list; played at the slowest";
    case Code::TextCut: return where + ": the text is longer than a page can show; cut";
    case Code::GlyphTableDamaged: return where + ": the glyph table is damaged; missing glyphs are not shown";
    case Code::UnknownBorderStyle: return where + ": border style " + v + " is not known; shown still";
    // These two codes carry a path or a code page in file and give no area or page.
    case Code::FontMissing: return "the bitmap font " + file + " cannot be read; text shows as boxes";
    case Code::UnknownCodePage: return "code page " + file + " is not known; text bytes are read one character each";
    case Code::NotAFile: return file + ": not a program file; left out";
    }
    return where;
}

} // namespace lv::player
