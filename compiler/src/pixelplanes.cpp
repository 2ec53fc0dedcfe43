#include "compiler/pixelplanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace lv::compiler {

int AlignedRowWidth(int x, int w, int alignment)
{
    const int leading = x % alignment;
    const int rest = (x + w) % alignment;
    const int trailing = rest != 0 ? alignment - rest : 0;
    return w + leading + trailing;
}

Bytes PackPixelPlanes(const QImage& picture, int x, int w, int h, int alignment, int colors,
                      int pixelOrder)
{
    if (x < 0 || w < 0 || h < 0 || alignment <= 0 || alignment % 8 != 0 || colors < 1 || colors > 3)
        return {};

    // The bit of a 0xAARRGGBB pixel that says its channel is 128 or more.
    constexpr std::uint32_t kRed = 0x00800000u, kGreen = 0x00008000u, kBlue = 0x00000080u;
    std::array<std::uint32_t, 3> masks{kRed, kGreen, kBlue};
    if (colors == 2 && pixelOrder != RedFirst)
        masks = {kGreen, kRed, 0};

    const int lead = x % alignment;
    const std::size_t rowBytes = static_cast<std::size_t>(AlignedRowWidth(x, w, alignment)) / 8;
    const std::size_t planes = static_cast<std::size_t>(colors);
    Bytes out(rowBytes * planes * static_cast<std::size_t>(h), 0xFF);
    if (picture.isNull() || out.empty())
        return out;

    QImage image = picture;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int columns = std::min(w, image.width());
    const int rows = std::min(h, image.height());

    for (int r = 0; r < rows; ++r) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(r));
        std::uint8_t* rowOut = out.data() + static_cast<std::size_t>(r) * rowBytes * planes;
        for (int i = 0; i < columns; ++i) {
            const std::uint32_t pixel = line[i];
            const int column = lead + i;
            std::uint8_t* cell = rowOut + static_cast<std::size_t>(column >> 3) * planes;
            const auto clear = static_cast<std::uint8_t>(~(0x80u >> (column & 7)));
            for (std::size_t p = 0; p < planes; ++p)
                if (pixel & masks[p])
                    cell[p] &= clear;
        }
    }
    return out;
}

} // namespace lv::compiler
