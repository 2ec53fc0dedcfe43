/*
 * Turns encoded text into positioned coloured pixels and timing for a page. Bytes are decoded to
 * code points, as UTF-8 when allowed and valid, otherwise through iconv with the named code page.
 * The code points are split into coloured lines with the \C escapes applied, then joined or
 * wrapped and drawn with the standard bitmap font into page.content, with the total LED count
 * capped. planPage then derives step time, screen count and durations from the extent, so
 * layoutText must have set extentWidth and extentHeight before it runs.
 */
#include "internal.h"

#include "player/bitmapfont.h"
#include "player/model.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lv::player::detail {

namespace {

// Strict UTF-8: false for anything but well-formed text.
bool decodeUtf8(ByteView bytes, std::u32string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        // Enough bytes must follow the lead byte. A two-byte lead in the last position leaves size
        // - i = 1, which is not more than extra, so the text is rejected.
        if (bytes.size() - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const std::uint8_t t = bytes[i + static_cast<std::size_t>(k)];
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
        // surrogate code points.
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A code page written only in digits, such as "1252", becomes "CP1252". Any other name is passed
// to iconv unchanged.
std::string iconvName(const std::string& codePage)
{
    const bool digits = !codePage.empty() && std::all_of(codePage.begin(), codePage.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? "CP" + codePage : codePage;
}

} // namespace

// Uses the low three bits of the colour code. On a two-colour screen with pixelOrder 2, bits 0 and
// 1 are swapped, so 1 becomes 2, 2 becomes 1 and 3 stays. The result is then masked to the
// screen's planes.
std::uint8_t colourToPlanes(int code, const ScreenSetup& screen)
{
    int c = code & 7;
    if (screen.colors == 2 && screen.pixelOrder == 2)
        c = (c & 4) | ((c & 1) << 1) | ((c & 2) >> 1);
    return static_cast<std::uint8_t>(c & planeMask(screen.colors));
}

// unknownCodePage is only ever set to true here, never cleared, so the caller must reset it.
std::u32string decodeText(ByteView bytes, const std::string& codePage, bool utf8First, bool& unknownCodePage)
{
    std::u32string out;
    // Malformed UTF-8 falls through to the code page, and `out` is cleared of any partial
    // decoding.
    if (utf8First && decodeUtf8(bytes, out))
        return out;
    out.clear();
    // UTF-32LE output puts one code point in every four bytes, which the loop below assembles by
    // hand.
    iconv_t cd = iconv_open("UTF-32LE", iconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        unknownCodePage = true;
        out.assign(bytes.begin(), bytes.end()); // each byte its own character
        return out;
    }
    out.reserve(bytes.size());
    auto* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    // Converts through a 4096-byte buffer. E2BIG only means the buffer filled up; its contents are
    // drained before the call is repeated.
    while (inLeft > 0) {
        char* outAt = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &outAt, &outLeft);
        const std::size_t made = sizeof buffer - outLeft;
        for (std::size_t k = 0; k + 4 <= made; k += 4) {
            const auto* u = reinterpret_cast<const std::uint8_t*>(buffer + k);
            const std::uint32_t c = std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
            out.push_back(static_cast<char32_t>(c));
        }
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A byte the code page does not take, or a sequence cut at the end.
            out.push_back(U'\uFFFD');
            // The bad byte is skipped and the converter's shift state reset, so conversion resumes
            // at the next byte.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

namespace {

struct Cell {
    char32_t c;
    std::uint8_t colour;
};

// Characters the font lacks use the missing glyph, so every character has a width and a shape.
const BitmapFont::Glyph& glyphOf(char32_t c)
{
    const BitmapFont::Glyph* g = BitmapFont::standard().find(c);
    return g ? *g : BitmapFont::missing();
}

int advance(char32_t c) { return glyphOf(c).width; }

// The characters of the text with their colours, line by line. "\C" and a
// digit chooses the colour of what follows, "\FO" and three digits a font of
// the controller's (the player has one): the compiler writes the line of a
// missing file this way.
std::vector<std::vector<Cell>> cellLines(const std::u32string& text, std::uint8_t mask, bool& cut)
{
    std::vector<std::vector<Cell>> lines(1);
    std::uint8_t colour = model::kTextColour;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\\' && i + 2 < text.size() && text[i + 1] == U'C' && text[i + 2] >= U'0' && text[i + 2] <= U'7') {
            colour = static_cast<std::uint8_t>(text[i + 2] - U'0');
            i += 2;
            continue;
        }
        if (c == U'\\' && i + 5 < text.size() && text[i + 1] == U'F' && text[i + 2] == U'O'
            && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 3, text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                           [](char32_t d) { return d >= U'0' && d <= U'9'; })) {
            i += 5;
            continue;
        }
        if (c == U'\r' || c == U'\n') {
            // CR, LF and CR LF each end one line.
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            lines.emplace_back();
            continue;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            continue;
        if (++characters > model::kMaxTextCharacters) {
            cut = true;
            break;
        }
        // The colour is masked with `mask` before it is stored.
        lines.back().push_back({c == U'\t' ? U' ' : c, static_cast<std::uint8_t>(colour & mask)});
    }
    // Every line ends with a line break; the empty line after the last is none.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The sum of glyph widths, with no extra spacing between characters.
int lineWidth(const std::vector<Cell>& line)
{
    int w = 0;
    for (const Cell& cell : line)
        w += advance(cell.c);
    return w;
}

// Wraps one line at width (at the last space that fits, else before the
// character that does not).
void wrapInto(std::vector<std::vector<Cell>>& out, const std::vector<Cell>& line, int width)
{
    std::vector<Cell> current;
    int used = 0;
    for (const Cell& cell : line) {
        const int w = advance(cell.c);
        if (used + w > width && !current.empty()) {
            std::size_t space = current.size();
            for (std::size_t k = current.size(); k-- > 0;)
                if (current[k].c == U' ') {
                    space = k;
                    break;
                }
            std::vector<Cell> rest;
            if (space < current.size()) {
                rest.assign(current.begin() + static_cast<std::ptrdiff_t>(space) + 1, current.end());
                current.resize(space);
            }
            out.push_back(std::move(current));
            current = std::move(rest);
            used = lineWidth(current);
            // A space that would begin the carried-over line is dropped.
            if (cell.c == U' ' && current.empty())
                continue;
        }
        current.push_back(cell);
        used += w;
    }
    out.push_back(std::move(current));
}

// Colour 0 draws nothing, but the caller still advances by the glyph width. Column k is bit 0x8000
// >> k of a row, which allows glyphs up to 16 pixels wide.
void drawCell(Plane& plane, int x, int y, const Cell& cell)
{
    const BitmapFont::Glyph& g = glyphOf(cell.c);
    if (cell.colour == 0)
        return;
    for (int r = 0; r < BitmapFont::kHeight; ++r) {
        const std::uint16_t bits = g.rows[static_cast<std::size_t>(r)];
        if (!bits)
            continue;
        for (int k = 0; k < g.width; ++k)
            if (bits & (0x8000 >> k))
                plane.set(x + k, y + r, cell.colour);
    }
}

} // namespace

// Returns false when characters, columns or lines had to be dropped.
bool layoutText(Page& page, const Area& area)
{
    bool cut = false;
    const std::uint8_t mask = 7; // masked to the screen's planes by the reader
    std::vector<std::vector<Cell>> lines = cellLines(page.text, mask, cut);
    const int boxWidth = page.window.width;
    // In single-line mode, lines are joined with a colour-0 space, which is blank but still takes
    // up width.
    if (area.singleLine == model::kSingleLine) {
        std::vector<Cell> one;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k > 0)
                one.push_back({U' ', 0}); // the break: a gap as wide as a space
            one.insert(one.end(), lines[k].begin(), lines[k].end());
        }
        lines.assign(1, std::move(one));
    } else if (area.newLine == model::kAutomaticNewLine && boxWidth > 0) {
        std::vector<std::vector<Cell>> wrapped;
        for (const auto& line : lines)
            wrapInto(wrapped, line, boxWidth);
        lines = std::move(wrapped);
    }

    std::int64_t width = 0;
    for (const auto& line : lines)
        width = std::max<std::int64_t>(width, lineWidth(line));
    std::int64_t rows = static_cast<std::int64_t>(lines.size());
    // At most kMaxTextLeds: lines beyond are dropped, a line beyond is cut.
    if (width > model::kMaxTextLeds / model::kTextLineHeight) {
        width = model::kMaxTextLeds / model::kTextLineHeight;
        cut = true;
    }
    if (width > 0 && rows * model::kTextLineHeight * width > model::kMaxTextLeds) {
        rows = model::kMaxTextLeds / (model::kTextLineHeight * width);
        lines.resize(static_cast<std::size_t>(rows));
        cut = true;
    }
    page.content = Plane(static_cast<int>(width), static_cast<int>(rows) * model::kTextLineHeight);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        int x = 0;
        for (const Cell& cell : lines[k]) {
            // Cells past the capped width are not drawn.
            if (x >= width)
                break;
            drawCell(page.content, x, static_cast<int>(k) * model::kTextLineHeight, cell);
            x += advance(cell.c);
        }
    }
    // The extent is never smaller than the window, so the page's movement covers at least one
    // window.
    page.extentWidth = std::max(page.window.width, page.content.width);
    page.contentX = 0;
    if (lines.size() <= 1) {
        // One line stands centred in the window, cut equally at the top and
        // bottom when the window is lower than the font, as rendered pages are.
        page.extentHeight = page.window.height;
        page.contentY = (page.window.height - page.content.height) / 2;
    } else {
        page.extentHeight = std::max(page.window.height, page.content.height);
        page.contentY = page.content.height < page.window.height ? (page.window.height - page.content.height) / 2 : 0;
    }
    return !cut;
}

// The speed is clamped to a valid kStepMs index. `parts` is the rounded-up number of window-sized
// pieces in an extent, at least 1: an extent of 300 over a size of 128 gives 3.
void planPage(Page& page)
{
    const int speed = std::clamp(page.speed, 0, static_cast<int>(model::kStepMs.size()) - 1);
    page.stepMs = model::kStepMs[static_cast<std::size_t>(speed)];
    const std::int64_t w = page.window.width, h = page.window.height;
    const std::int64_t ew = page.extentWidth, eh = page.extentHeight;
    const auto parts = [](std::int64_t extent, std::int64_t size) { return size > 0 ? std::max<std::int64_t>(1, (extent + size - 1) / size) : 1; };
    std::int64_t screens = 1;
    switch (page.method) {
    case Method::Static: page.steps = 0; break;
    case Method::DirectShow:
        page.steps = 0;
        // DirectShow shows the extent as a grid of screens, across times down.
        screens = parts(ew, w) * parts(eh, h);
        break;
    case Method::MoveLeft:
    case Method::MoveRight:
        // A horizontal move takes one step per column of the extent. The screens count the
        // window-high pieces stacked vertically; vertical moves below mirror this.
        page.steps = ew;
        screens = parts(eh, h);
        break;
    case Method::MoveUp:
    case Method::MoveDown:
        page.steps = eh;
        screens = parts(ew, w);
        break;
    }
    page.screens = static_cast<int>(std::min<std::int64_t>(screens, std::numeric_limits<int>::max()));
    const std::int64_t shown = addMs(mulMs(page.steps, page.stepMs), mulMs(page.holdTime, model::kHoldUnitMs));
    // Each screen lasts at least kMinStepsShown steps, even for a static page with no hold time.
    page.screenMs = std::max<std::int64_t>(shown, model::kMinStepsShown * page.stepMs);
    // A repeat below 1 counts as one pass.
    page.totalMs = mulMs(mulMs(std::max(page.repeat, 1), page.screens), page.screenMs);
}

} // namespace lv::player::detail
