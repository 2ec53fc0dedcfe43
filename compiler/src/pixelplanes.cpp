/*
 * Turns a picture into the controller's packed bit planes, and shows a picture the way such a
 * screen would. AlignedRowWidth widens a span of columns to whole alignment units. PackPixelPlanes
 * uses that width to place each picture row inside a black row, then hands the row to packRow,
 * which keeps one bit per channel and inverts it so that a lit channel is 0. showInScreenColors
 * applies the same 128 threshold and the same red/green exchange for green-first two-colour
 * screens to an image in place, so a preview matches what the packing would light.
 */
#include "compiler/pixelplanes.h"

#include <algorithm>
#include <utility>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv::compiler {

// Widens w columns starting at x so that they start and end on alignment boundaries. With x = 5, w
// = 10 and alignment = 8, leading is 5 and rest is 15 % 8 = 7, so trailing is 1 and the result is
// 16 columns. For a non-negative x the result is the aligned end minus the aligned start, so it is
// a multiple of alignment.
int AlignedRowWidth(int x, int w, int alignment)
{
    const int leading = x % alignment;
    const int rest = (x + w) % alignment;
    const int trailing = rest != 0 ? alignment - rest : 0;
    return w + leading + trailing;
}

namespace {

// One packed row: 8 pixels make one byte per plane, brightest bit first, a lit
// channel a 0 bit. Shifts bring each plane's channel bit 7 down to bit 0.
template <int Planes>
void packRow(const std::uint32_t* pixels, std::size_t rowBytes, const std::array<int, 3>& shifts,
             std::uint8_t* out)
{
    // Planes bytes are written for each group of 8 pixels, so the planes are interleaved byte by
    // byte within a row: planes 0, 1 and 2 of the first 8 pixels come first, then those of the
    // next 8.
    for (std::size_t b = 0; b < rowBytes; ++b, pixels += 8, out += Planes) {
        std::uint32_t bits[3] = {0, 0, 0};
        // Each pixel shifts the earlier ones up, so pixels[0] ends in bit 7 and pixels[7] in bit
        // 0.
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t p = pixels[k];
            for (int plane = 0; plane < Planes; ++plane)
                bits[plane] = (bits[plane] << 1) | ((p >> shifts[static_cast<std::size_t>(plane)]) & 1u);
        }
        // The inversion also sets the upper bits of the 32-bit value; the byte cast keeps only the
        // 8 pixel bits.
        for (int plane = 0; plane < Planes; ++plane)
            out[plane] = static_cast<std::uint8_t>(~bits[plane]);
    }
}

} // namespace

Bytes PackPixelPlanes(const QImage& picture, int x, int w, int h, int alignment, int colors,
                      int pixelOrder)
{
    // Bad arguments give an empty result rather than a buffer of the wrong size. The alignment
    // must be a multiple of 8 so that the aligned row width divides into whole bytes.
    if (x < 0 || w < 0 || h < 0 || alignment <= 0 || alignment % 8 != 0 || colors < 1 || colors > 3)
        return {};

    // Where the "128 or more" bit of each channel sits in a 0xAARRGGBB pixel.
    constexpr int kRed = 23, kGreen = 15, kBlue = 7;
    std::array<int, 3> shifts{kRed, kGreen, kBlue};
    // On a two-colour screen that is not red first, plane 0 carries green and plane 1 carries red.
    if (colors == 2 && pixelOrder != RedFirst)
        shifts = {kGreen, kRed, kBlue};

    const int lead = x % alignment;
    const int rowColumns = AlignedRowWidth(x, w, alignment);
    const std::size_t rowBytes = static_cast<std::size_t>(rowColumns) / 8;
    const std::size_t planes = static_cast<std::size_t>(colors);
    // 0xFF everywhere is an unlit screen, since a lit channel is a 0 bit. Rows the picture does
    // not reach are never packed, so they stay unlit.
    Bytes out(rowBytes * planes * static_cast<std::size_t>(h), 0xFF);
    // A null picture still yields a full-size unlit block, so the block's length does not depend
    // on the picture.
    if (picture.isNull() || out.empty())
        return out;

    QImage image = picture;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    // Picture column 0 lands at packed column lead, not at column x. A picture wider or taller
    // than w by h is cut to that size.
    const int columns = std::min(w, image.width());
    const int rows = std::min(h, image.height());

    // Each row is laid into a black row of the packed width first, so that the
    // packing loop never asks whether a column is inside the picture.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(rowColumns), 0u);
    for (int r = 0; r < rows; ++r) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(r));
        // The same columns are overwritten in every row, so the black margins set when the vector
        // is built stay black, and pack as unlit, in every row.
        std::copy(line, line + columns, row.begin() + lead);
        // Each packed row takes rowBytes * planes bytes; for example, 16 columns with 2 colours
        // give 4 bytes per row.
        std::uint8_t* rowOut = out.data() + static_cast<std::size_t>(r) * rowBytes * planes;
        switch (colors) {
        case 1: packRow<1>(row.data(), rowBytes, shifts, rowOut); break;
        case 2: packRow<2>(row.data(), rowBytes, shifts, rowOut); break;
        default: packRow<3>(row.data(), rowBytes, shifts, rowOut); break;
        }
    }
    return out;
}

void showInScreenColors(QImage& picture, int colors, int pixelOrder)
{
    // The conversion lets each scanline be read and written as QRgb values.
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // A colour count outside 1 to 3 matches no screen and is shown as all black.
    if (colors < 1 || colors > 3) {
        picture.fill(Qt::black);
        return;
    }
    const bool exchange = colors == 2 && pixelOrder != RedFirst;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = line[x];
            int r = qRed(p) >= 128 ? 255 : 0, g = qGreen(p) >= 128 ? 255 : 0, b = qBlue(p) >= 128 ? 255 : 0;
            // The swap comes before any channel is dropped, so on a green-first two-colour screen
            // a pixel lit only in red shows as green.
            if (exchange)
                std::swap(r, g);
            if (colors < 3)
                b = 0;
            if (colors < 2)
                g = 0;
            line[x] = qRgb(r, g, b);
        }
    }
}

} // namespace lv::compiler
