#pragma once

// The font text pages are drawn in: GNU Unifont, read from its ".hex" file
// (Debian package "unifont", /usr/share/unifont/unifont.hex) the first time a
// text is drawn. Each line of that file is "XXXX:" and the glyph's rows, 32
// hex digits for a glyph 8 wide or 64 for one 16 wide, 16 rows.
// LUMIVARTA_BITMAP_FONT names another file of the same form.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lv::player {

class BitmapFont {
public:
    static constexpr int kHeight = 16;
    struct Glyph {
        int width = 8;                       // 8 or 16
        std::array<std::uint16_t, 16> rows{}; // leftmost LED in bit 15
    };

    // Reads a font in the hex form; lines that are not in it are skipped.
    static BitmapFont fromHex(std::string_view text);
    // The process's font, read once; empty when the file cannot be read.
    static const BitmapFont& standard();
    static std::string standardPath();

    bool empty() const { return m_index.empty(); }
    // The glyph of a character, or nullptr when the font has none.
    const Glyph* find(char32_t c) const;
    // The glyph drawn for a character the font lacks: an outlined box.
    static const Glyph& missing();

private:
    std::unordered_map<char32_t, std::uint32_t> m_index;
    std::vector<Glyph> m_glyphs;
};

} // namespace lv::player
