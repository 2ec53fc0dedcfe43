/*
 * Writes program files byte by byte. programFile lays out the header, the schedule, an optional
 * border and the area records, each with its length in front. It then patches the total size and
 * appends the CRC. pictureTextArea holds pixelPage or textPage entries, and temperatureArea
 * carries a glyphTable; both build records that go into programFile. pack turns a Picture into bit
 * planes for pixel pages and borders, and dynamicBlock wraps picture/text records again as type 6.
 */
#include "programbytes.h"

#include "protocol/byteorder.h"
#include "protocol/crc16.h"

namespace lv::player::test {

using namespace protocol;

namespace {

// Packed planes as the compiler packs them: rows from the alignment boundary
// at or left of x, one bit per LED (0 lit), planes interleaved byte by byte.
Bytes pack(int x, int w, int h, int colors, const Picture& picture)
{
    // Rows start at the 8-column boundary at or left of x and end on the next one. For x 13 and w
    // 20: lead 5, rest 33 % 8 = 1, row = 20 + 5 + 7 = 32 columns, so 4 bytes a plane.
    const int lead = x % 8;
    const int rest = (x + w) % 8;
    const int row = w + lead + (rest ? 8 - rest : 0);
    Bytes out;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < row / 8; ++b)
            for (int p = 0; p < colors; ++p) {
                // Every bit starts at 1 (unlit), and a lit LED clears its bit. So the lead and
                // padding columns, which map outside 0..w-1, stay unlit, as does everything when
                // picture is empty.
                std::uint8_t byte = 0xFF;
                for (int k = 0; k < 8; ++k) {
                    const int column = b * 8 + k - lead;
                    // Bit p of the picture's value selects plane p: a value of 3 lights the LED in
                    // both planes of a two-colour file.
                    if (column >= 0 && column < w && picture && (picture(column, y) >> p & 1))
                        byte &= static_cast<std::uint8_t>(~(0x80 >> k));
                }
                out.push_back(byte);
            }
    return out;
}

} // namespace

Bytes programFile(const std::string& name, int playLength, int playTimes, const std::vector<Bytes>& areas,
                  const BorderBytes& border, int colors, const ScheduleBytes& schedule)
{
    Bytes out;
    // Keeps two decimal digits as BCD: 25 gives 0x25. Values of 100 or more lose their hundreds.
    const auto bcd = [](int v) { return ((v / 10) % 10) * 16 + v % 10; };
    const auto date = [&](int y, int m, int d) {
        // A year is stored as its last two digits, then its century: 2024 gives 0x24 then 0x20.
        // 65535 gives 0xFF 0xFF, which means no limit.
        if (y == 65535)
            put8(out, 0xFF), put8(out, 0xFF);
        else
            put8(out, bcd(y % 100)), put8(out, bcd(y / 100));
        put8(out, m == 255 ? 0xFF : bcd(m));
        put8(out, d == 255 ? 0xFF : bcd(d));
    };
    put8(out, 0);
    putName(out, name);
    // A size placeholder that setLe32 below rewrites at offset 5, once the whole file is known.
    putLe32(out, 0);
    put8(out, 0xFF);
    putLe16(out, playLength);
    put8(out, playTimes);
    date(schedule.startYear, schedule.startMonth, schedule.startDay);
    date(schedule.endYear, schedule.endMonth, schedule.endDay);
    put8(out, schedule.week);
    // A flag byte 0 when there are no periods. Otherwise 1, the count, and six BCD values per
    // period.
    if (schedule.periods.empty()) {
        put8(out, 0);
    } else {
        put8(out, 1);
        put8(out, schedule.periods.size());
        for (const auto& period : schedule.periods)
            for (const int v : period)
                put8(out, bcd(v));
    }
    // Border patterns are always packed 32 columns wide from column 0: 4 bytes per plane for each
    // of its width rows.
    if (border.width > 0) {
        put8(out, 1);
        put8(out, border.style);
        put8(out, border.speed);
        put8(out, border.width);
        putBytes(out, pack(0, 32, border.width, colors, border.pattern));
    } else {
        put8(out, 0);
    }
    // The area count takes one byte, and each area is preceded by its 32-bit length.
    put8(out, areas.size());
    for (const Bytes& area : areas) {
        putLe32(out, area.size());
        putBytes(out, area);
    }
    // The size counts the 2 CRC bytes still to come. It is written before appendCrc, so the CRC
    // covers it.
    setLe32(out.data() + 5, out.size() + 2);
    appendCrc(out);
    return out;
}

Bytes pictureTextArea(int x8, int y, int w8, int h, const std::vector<Bytes>& pages, int encoding, int singleLine,
                      int newLine)
{
    Bytes out;
    // Type 0 marks a picture/text record; dynamicBlock rewrites it to 6.
    put8(out, 0);
    putLe16(out, x8);
    putLe16(out, y);
    putLe16(out, w8);
    putLe16(out, h);
    // These seven 0xFF bytes start at offset 9, the byte dynamicBlock overwrites with the sequence
    // number.
    for (int k = 0; k < 7; ++k)
        put8(out, 0xFF);
    put8(out, encoding);
    put8(out, singleLine);
    put8(out, newLine);
    for (const Bytes& page : pages)
        putBytes(out, page);
    return out;
}

Bytes pixelPage(int effect, int speed, int hold, int repeat, int x, int w, int h, int colors, const Picture& picture)
{
    const Bytes pixels = pack(x, w, h, colors, picture);
    Bytes out;
    // The length counts the 13 header bytes after this 4-byte field, plus the pixels.
    putLe32(out, 13 + pixels.size());
    put8(out, 0);
    put8(out, effect);
    put8(out, 0);
    put8(out, speed);
    putLe16(out, hold);
    put8(out, repeat);
    for (int k = 0; k < 6; ++k)
        put8(out, 0);
    putBytes(out, pixels);
    return out;
}

Bytes textPage(int effect, int speed, int hold, const std::string& text)
{
    Bytes out;
    put8(out, effect);
    put8(out, 0);
    put8(out, speed);
    // Unlike pixelPage's 16-bit hold, a text page's hold is one byte.
    put8(out, hold);
    putLe32(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes glyphTable(const std::vector<GlyphRows>& glyphs)
{
    Bytes offsets, records;
    for (const GlyphRows& rows : glyphs) {
        // Each offset is relative to the start of the records, not of the table.
        putLe32(offsets, records.size());
        // Width comes from the first row; an empty glyph counts as 8 wide. padded is bytes per
        // row: width 5 gives 1, width 9 gives 2.
        const int width = rows.empty() ? 8 : static_cast<int>(rows[0].size());
        const int padded = (width + 7) / 8;
        put8(records, padded);
        put8(records, width);
        put8(records, rows.size());
        for (const std::string& row : rows)
            for (int b = 0; b < padded; ++b) {
                std::uint8_t byte = 0xFF;
                for (int k = 0; k < 8; ++k) {
                    const std::size_t column = static_cast<std::size_t>(b * 8 + k);
                    if (column < row.size() && row[column] == '#')
                        byte &= static_cast<std::uint8_t>(~(0x80 >> k));
                }
                put8(records, byte);
            }
    }
    Bytes out;
    put8(out, glyphs.size());
    put8(out, 0);
    putBytes(out, offsets);
    putBytes(out, records);
    return out;
}

// Indices used by the tests: 0 to 9 digits, 10 point, 11 plus, 12 minus, 13 unit, 14 caption.
std::vector<GlyphRows> temperatureGlyphs()
{
    // 3 x 5 digits, a 1-wide point, signs, " C" as a 4-wide mark, a caption "T:".
    return {
        {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
        {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
        {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"},
        {"###", "#.#", "###", "..#", "###"}, {".", ".", ".", ".", "#"},           {"...", ".#.", "###", ".#.", "..."},
        {"...", "...", "###", "...", "..."}, {"..##", "..#.", "..#.", "..#.", "..##"}, {"#####", "..#..", "..#..", "..#..", "..#.#"},
    };
}

Bytes temperatureArea(const SensorBytes& s, const std::vector<GlyphRows>& glyphs)
{
    Bytes out;
    // Type 3; x and width stay in pixels here, not in 8-column units as in pictureTextArea.
    put8(out, 3);
    putLe16(out, s.x);
    putLe16(out, s.y);
    putLe16(out, s.width);
    putLe16(out, s.height);
    for (std::uint8_t rim : s.rims)
        put8(out, rim);
    put8(out, 0);
    put8(out, s.unit);
    put8(out, s.mode);
    put8(out, s.correctionPolarity);
    put8(out, s.correctionTenths);
    put8(out, s.flags);
    put8(out, s.threshold);
    put8(out, s.colour);
    put8(out, s.thresholdColour);
    put8(out, s.caption ? 1 : 0);
    const Bytes table = glyphTable(glyphs);
    putLe32(out, table.size());
    putBytes(out, table);
    return out;
}

Bytes dynamicBlock(const std::vector<Bytes>& records)
{
    // Bytes 3 and 4 hold the size, patched at the end; the record count follows at offset 6.
    Bytes out{0xA3, 0x06, 0x01, 0, 0, 0x00};
    put8(out, records.size());
    int sequence = 0;
    // Records are taken by value, so the caller's copies keep type 0.
    for (Bytes record : records) {
        record[0] = 0x06;
        // The sequence number takes the first of the seven 0xFF bytes.
        record[9] = static_cast<std::uint8_t>(sequence++);
        putLe16(out, record.size());
        putBytes(out, record);
    }
    // The size counts every byte from offset 5 on, after the size field itself.
    setLe16(out.data() + 3, out.size() - 5);
    return out;
}

} // namespace lv::player::test
