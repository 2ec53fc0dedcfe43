#include "sim/screenrender.h"

#include "sim/virtualcontroller.h"

#include "protocol/byteorder.h"
#include "protocol/colorcode.h"

#include <algorithm>
#include <optional>

namespace lv::sim {

namespace {

// Packed pixel data starts every row at a multiple of 8 columns.
constexpr int kAlignment = 8;
constexpr std::uint32_t kOutline = 0x303030;

class Reader {
public:
    explicit Reader(protocol::ByteView bytes) : m_bytes(bytes) {}
    std::optional<std::uint32_t> u8()
    {
        const auto b = take(1);
        return b ? std::optional<std::uint32_t>((*b)[0]) : std::nullopt;
    }
    std::optional<std::uint32_t> u16() { return advance(protocol::readLe16(m_bytes, m_at), 2); }
    std::optional<std::uint32_t> u32() { return advance(protocol::readLe32(m_bytes, m_at), 4); }
    bool skip(std::size_t n)
    {
        if (n > m_bytes.size() - m_at)
            return false;
        m_at += n;
        return true;
    }
    std::optional<protocol::ByteView> take(std::size_t n)
    {
        if (n > m_bytes.size() - m_at)
            return std::nullopt;
        const auto part = m_bytes.subspan(m_at, n);
        m_at += n;
        return part;
    }

private:
    std::optional<std::uint32_t> advance(std::optional<std::uint32_t> value, std::size_t n)
    {
        if (value)
            m_at += n;
        return value;
    }
    protocol::ByteView m_bytes;
    std::size_t m_at = 0;
};

// Pixel data: the planes interleaved byte by byte, one bit per LED, 0 lit.
struct Planes {
    protocol::ByteView data;
    int rowWidth = 0; // packed columns per row
    int planes = 1;
    std::uint32_t led(int column, int row) const
    {
        const std::size_t bit = static_cast<std::size_t>(row) * static_cast<std::size_t>(rowWidth) + static_cast<std::size_t>(column);
        std::uint32_t rgb = 0;
        for (int p = 0; p < planes; ++p) {
            const std::size_t at = (bit / 8) * static_cast<std::size_t>(planes) + static_cast<std::size_t>(p);
            if (at < data.size() && !(data[at] & (0x80 >> (bit % 8))))
                rgb |= protocol::PlaneRgb(p);
        }
        return rgb;
    }
};

void put(ScreenPicture& s, int x, int y, std::uint32_t rgb)
{
    if (x >= 0 && y >= 0 && x < s.width && y < s.height)
        s.leds[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x)] = rgb;
}

void outline(ScreenPicture& s, int x, int y, int w, int h)
{
    for (int i = 0; i < w; ++i) {
        put(s, x + i, y, kOutline);
        put(s, x + i, y + h - 1, kOutline);
    }
    for (int j = 0; j < h; ++j) {
        put(s, x, y + j, kOutline);
        put(s, x + w - 1, y + j, kOutline);
    }
}

// The first page of a picture-text area: a rendered page (length, a header
// starting 0x00, pixel data of whole packed rows) when the bytes fit one.
void drawArea(ScreenPicture& s, protocol::ByteView record, int planes)
{
    Reader r(record);
    const auto type = r.u8();
    const auto x8 = r.u16();
    const auto y = r.u16();
    const auto w8 = r.u16();
    const auto h = r.u16();
    if (!h || !r.skip(10))
        return;
    const int x = static_cast<int>(*x8) * 8;
    const int w = static_cast<int>(*w8) * 8;
    outline(s, x, static_cast<int>(*y), w, static_cast<int>(*h));
    if (*type != 0 || *h == 0)
        return;
    const auto length = r.u32();
    const auto page = length && *length >= 13 ? r.take(*length) : std::nullopt;
    if (!page || (*page)[0] != 0x00)
        return;
    const std::size_t pixels = page->size() - 13;
    const std::size_t perRow = static_cast<std::size_t>(*h) * static_cast<std::size_t>(planes);
    if (pixels == 0 || (pixels * 8) % perRow != 0)
        return;
    const std::size_t rowWidth = pixels * 8 / perRow;
    if (rowWidth % kAlignment != 0 || rowWidth < static_cast<std::size_t>(w))
        return;
    const Planes data{page->subspan(13), static_cast<int>(rowWidth), planes};
    for (int row = 0; row < static_cast<int>(*h); ++row)
        for (int col = 0; col < static_cast<int>(rowWidth); ++col)
            put(s, x + col, static_cast<int>(*y) + row, data.led(col, row));
    ++s.areasDrawn;
}

} // namespace

ScreenPicture renderProgram(protocol::ByteView file, int width, int height, int colorCode)
{
    ScreenPicture s;
    s.width = std::clamp(width, 0, 4096);
    s.height = std::clamp(height, 0, 4096);
    s.leds.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), 0);
    const int planes = protocol::ColorMaskToMode(colorCode);

    // Name, length, schedule: nothing the picture needs.
    Reader r(file);
    if (!r.skip(22))
        return s;
    const auto periods = r.u8();
    if (!periods || (*periods == 1 && !r.skip(6 * r.u8().value_or(0))))
        return s;

    const auto borderFlag = r.u8();
    if (!borderFlag)
        return s;
    if (*borderFlag == 1) {
        r.skip(2); // style, speed
        const auto borderWidth = r.u8();
        const std::size_t patternBytes = 32 / 8 * borderWidth.value_or(0) * static_cast<std::size_t>(planes);
        const auto pattern = borderWidth ? r.take(patternBytes) : std::nullopt;
        if (!pattern)
            return s;
        // The pattern runs along the top and bottom and, turned, down the sides.
        const Planes p{*pattern, 32, planes};
        const int bw = static_cast<int>(*borderWidth);
        for (int i = 0; i < bw; ++i) {
            for (int x = 0; x < s.width; ++x) {
                put(s, x, i, p.led(x % 32, i));
                put(s, x, s.height - 1 - i, p.led(x % 32, i));
            }
            for (int y = 0; y < s.height; ++y) {
                put(s, i, y, p.led(y % 32, i));
                put(s, s.width - 1 - i, y, p.led(y % 32, i));
            }
        }
        s.border = bw > 0;
    }

    const auto areas = r.u8();
    for (std::uint32_t a = 0; areas && a < *areas; ++a) {
        const auto length = r.u32();
        const auto record = length ? r.take(*length) : std::nullopt;
        if (!record)
            break;
        drawArea(s, *record, planes);
    }
    return s;
}

ScreenPicture renderScreen(const VirtualController& controller)
{
    const ControllerConfig& c = controller.config();
    const std::string shown = controller.shownProgram();
    if (shown.empty())
        return renderProgram({}, c.width, c.height, c.colorCode);
    return renderProgram(controller.state().files.at(shown).data, c.width, c.height, c.colorCode);
}

} // namespace lv::sim
