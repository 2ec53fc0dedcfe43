/*
 * Reads a text font in which each line is a hex code point, a colon and 32 or 64 hex digits,
 * giving 16 rows of an 8- or 16-LED-wide glyph. Glyphs sit in a vector and a map from code point
 * to position finds them. standard() reads the font once, from the path standardPath() picks, and
 * every later call returns that same font. missing() is a fixed outlined box for characters the
 * font lacks.
 */
#include "player/bitmapfont.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace lv::player {

namespace {

// The value of one hex digit of either case, or -1 for any other character, which callers use to
// reject the line.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

BitmapFont BitmapFont::fromHex(std::string_view text)
{
    BitmapFont font;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        // A code of more than six digits is skipped, so the 32-bit accumulator below cannot
        // overflow.
        if (colon == std::string_view::npos || colon == 0 || colon > 6)
            continue;
        std::uint32_t code = 0;
        bool ok = true;
        // A bad digit only clears ok and is counted as 0, so the whole code is read before the
        // line is dropped.
        for (char c : line.substr(0, colon)) {
            const int d = hexDigit(c);
            ok = ok && d >= 0;
            code = code * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        const std::string_view bits = line.substr(colon + 1);
        if (!ok || code > 0x10FFFF || (bits.size() != 32 && bits.size() != 64))
            continue;
        Glyph g;
        g.width = bits.size() == 32 ? 8 : 16;
        // 32 digits give 2 per row (8 LEDs wide), 64 give 4 per row (16 wide).
        const std::size_t digitsPerRow = bits.size() / 16;
        for (std::size_t row = 0; row < 16 && ok; ++row) {
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < digitsPerRow; ++k) {
                const int d = hexDigit(bits[row * digitsPerRow + k]);
                ok = ok && d >= 0;
                v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            // Eight-wide rows are moved to the high byte so bit 15 is always the leftmost column:
            // row digits "3C" become 0x3C00.
            g.rows[row] = static_cast<std::uint16_t>(g.width == 8 ? v << 8 : v);
        }
        if (!ok)
            continue;
        // A code seen again replaces the earlier glyph in its slot, so the last line for a code
        // wins.
        const auto [it, added] = font.m_index.emplace(static_cast<char32_t>(code), static_cast<std::uint32_t>(font.m_glyphs.size()));
        if (added)
            font.m_glyphs.push_back(g);
        else
            font.m_glyphs[it->second] = g;
    }
    return font;
}

std::string BitmapFont::standardPath()
{
    if (const char* path = std::getenv("LUMIVARTA_BITMAP_FONT"); path && *path)
        return path;
    return "/usr/share/unifont/unifont.hex";
}

const BitmapFont& BitmapFont::standard()
{
    // Built on the first call only; a file that cannot be read yields an empty text and so a font
    // with no glyphs.
    static const BitmapFont font = [] {
        std::ifstream in(standardPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return fromHex(text.str());
    }();
    return font;
}

const BitmapFont::Glyph* BitmapFont::find(char32_t c) const
{
    const auto it = m_index.find(c);
    return it == m_index.end() ? nullptr : &m_glyphs[it->second];
}

const BitmapFont::Glyph& BitmapFont::missing()
{
    // An 8-wide outline: rows 2 and 13 light columns 1 to 6 (0x7E00), rows 3 to 12 light columns 1
    // and 6 (0x4200).
    static const Glyph box = [] {
        Glyph g;
        g.width = 8;
        g.rows[2] = g.rows[13] = 0x7E00;
        for (int r = 3; r < 13; ++r)
            g.rows[static_cast<std::size_t>(r)] = 0x4200;
        return g;
    }();
    return box;
}

} // namespace lv::player
