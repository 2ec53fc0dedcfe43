#include "compiler/pictures.h"

#include "compiler/areafile.h"
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"
#include "protocol/byteorder.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <bit>
#include <cstdint>

namespace lv::compiler {

namespace {

// Header fields, read once the header's size has been checked.
std::uint32_t le16(std::string_view b, std::size_t at)
{
    return protocol::loadLe16(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}

std::uint32_t le32(std::string_view b, std::size_t at)
{
    return protocol::loadLe32(reinterpret_cast<const std::uint8_t*>(b.data()) + at);
}

// The standard 16-colour palette of a Windows 16-colour bitmap.
constexpr std::array<QRgb, 16> kStandardPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// A colour field of a 16- or 32-bit pixel, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m >> shift);
        }
    }
    int value(std::uint32_t pixel) const
    {
        if (!bits)
            return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<int>(v >> (bits - 8));
        return static_cast<int>((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
    }
};

// Run-length pixel data (BI_RLE8 for 8 bits, BI_RLE4 for 4): pairs of a count
// and a colour index (for 4 bits two indexes taken in turn), or an escape: 0 0
// ends a row, 0 1 the picture, 0 2 dx dy jumps ahead, 0 n is n indexes as they
// are (padded to a whole 16-bit word). Rows go from the bottom up, as in any
// bottom-up bitmap. Pixels the data skips or does not reach stay black, and
// indexes beyond the row are dropped: the data may lie, the picture does not
// grow.
void decodeRunLengths(std::string_view b, std::size_t at, int bits, bool topDown, const std::array<QRgb, 256>& colours,
                      QImage& image)
{
    const int width = image.width(), height = image.height();
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
    std::int64_t x = 0, y = 0; // y counts rows from the first one stored
    const auto put = [&](int index) {
        if (x < width && y < height) {
            const std::int64_t row = topDown ? y : height - 1 - y;
            reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row)))[x] = colours[static_cast<std::size_t>(index)];
        }
        ++x;
    };
    while (at + 1 < b.size() && y < height) {
        const int count = byte(at), value = byte(at + 1);
        at += 2;
        if (count > 0) {
            // A run: the index (8 bits), or the two nibbles in turn (4 bits).
            for (int i = 0; i < count && x < width; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        switch (value) {
        case 0: // end of the row
            x = 0;
            ++y;
            break;
        case 1: // end of the picture
            return;
        case 2: // a jump ahead: dx to the right, dy rows up
            if (at + 1 >= b.size())
                return;
            x += byte(at);
            y += byte(at + 1);
            at += 2;
            break;
        default: { // value indexes as they are, the run padded to a whole word
            const std::size_t bytes = bits == 8 ? std::size_t(value) : (std::size_t(value) + 1) / 2;
            for (int i = 0; i < value && at + (bits == 8 ? std::size_t(i) : std::size_t(i) / 2) < b.size() && x < width;
                 ++i) {
                const int v = byte(at + (bits == 8 ? std::size_t(i) : std::size_t(i) / 2));
                put(bits == 8 ? v : (i % 2 == 0 ? v >> 4 : v & 0x0F));
            }
            at += (bytes + 1) / 2 * 2;
            break;
        }
        }
    }
}

} // namespace

DecodedPicture readBitmap(std::string_view b)
{
    DecodedPicture out;
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
        return out;
    out.status = PictureStatus::Broken;
    if (b.size() < 54)
        return out;
    const std::uint32_t dataOffset = le32(b, 10);
    const std::uint32_t infoSize = le32(b, 14);
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(le32(b, 22));
    const int bits = static_cast<int>(le16(b, 28));
    const std::uint32_t compression = le32(b, 30);
    const std::uint32_t coloursUsed = le32(b, 46);
    if (infoSize < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || dataOffset >= b.size())
        return out;
    // A negative height marks rows stored top-down.
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t(rawHeight) : rawHeight;
    if (std::int64_t(width) * height > kMaxPagePixels)
        return out;

    std::int64_t rowBytes = 0;
    switch (bits) {
    case 1: rowBytes = (std::int64_t(width) + 7) / 8; break;
    case 4: rowBytes = (std::int64_t(width) + 1) / 2; break;
    case 8: rowBytes = width; break;
    case 15:
    case 16: rowBytes = 2 * std::int64_t(width); break;
    case 24: rowBytes = 3 * std::int64_t(width); break;
    case 32: rowBytes = 4 * std::int64_t(width); break;
    default: rowBytes = 0; break; // no rows: the picture stays black
    }
    // Run-length data (Paint, GIMP and ImageMagick write it) is decoded by its
    // runs. Embedded JPEG/PNG data is not rows; reading it as rows would only
    // show noise, so such a picture stays black.
    constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
    const bool runLengths = (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4);
    if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
        rowBytes = 0;
    const std::int64_t stride = (rowBytes + 3) / 4 * 4;

    // Palette pictures: colours from the table after the information header,
    // the defaults Windows gives a bitmap without one where it is missing.
    std::array<QRgb, 256> colours{};
    if (bits <= 8 && (rowBytes > 0 || runLengths)) {
        const int entries = 1 << bits;
        for (int i = 0; i < entries; ++i) {
            if (bits == 1)
                colours[i] = i ? 0xFFFFFFFF : 0xFF000000;
            else if (bits == 4)
                colours[i] = kStandardPalette[i];
            else
                colours[i] = qRgb(i, i, i);
        }
        const std::uint64_t tableAt = 14 + std::uint64_t(infoSize);
        std::uint64_t count = coloursUsed == 0 || coloursUsed > std::uint32_t(entries) ? entries : coloursUsed;
        // The table ends where the pixel data begins.
        if (dataOffset > tableAt)
            count = std::min<std::uint64_t>(count, (dataOffset - tableAt) / 4);
        else
            count = 0;
        for (std::uint64_t i = 0; i < count && tableAt + 4 * i + 3 < b.size(); ++i) {
            const std::size_t at = static_cast<std::size_t>(tableAt + 4 * i);
            colours[i] = qRgb(static_cast<std::uint8_t>(b[at + 2]), static_cast<std::uint8_t>(b[at + 1]),
                              static_cast<std::uint8_t>(b[at]));
        }
    }
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    if (compression == kBitFields && b.size() >= 54 + 12) {
        // The three masks follow a 40-byte header, or sit inside a longer one.
        for (int i = 0; i < 3; ++i)
            masks[i] = le32(b, 54 + 4 * static_cast<std::size_t>(i));
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    QImage image(width, static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull())
        return out;
    image.fill(Qt::black);
    if (runLengths)
        decodeRunLengths(b, dataOffset, bits, topDown, colours, image);
    for (int r = 0; r < height && rowBytes > 0; ++r) {
        const std::int64_t fileRow = topDown ? r : height - 1 - r;
        const std::uint64_t at = dataOffset + std::uint64_t(stride) * std::uint64_t(fileRow);
        if (at + std::uint64_t(rowBytes) > b.size())
            continue; // the file ends before this row
        const auto* src = reinterpret_cast<const std::uint8_t*>(b.data() + at);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 1: dst[x] = colours[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: dst[x] = colours[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F]; break;
            case 8: dst[x] = colours[src[x]]; break;
            case 15:
            case 16: {
                const std::uint32_t p = protocol::loadLe16(src + 2 * x);
                dst[x] = qRgb(red.value(p), green.value(p), blue.value(p));
                break;
            }
            case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            case 32: {
                const std::uint32_t p = protocol::loadLe32(src + 4 * x);
                dst[x] = qRgb(red.value(p), green.value(p), blue.value(p));
                break;
            }
            }
        }
    }
    out.status = PictureStatus::Decoded;
    out.image = std::move(image);
    return out;
}

DecodedPicture readPicture(std::string_view bytes, int pageWidth, int pageHeight)
{
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return readBitmap(bytes);
    if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xD8)
        return readJpeg(bytes, pageWidth, pageHeight);
    return {};
}

namespace {

// The first palette entry nearest to a colour (squared distance in RGB).
int nearestStandardColour(int r, int g, int b)
{
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = r - qRed(kStandardPalette[i]);
        const int dg = g - qGreen(kStandardPalette[i]);
        const int db = b - qBlue(kStandardPalette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The colours of each 4 x 4 x 4 cube of the RGB space that all have the same
// nearest entry: that entry, or kMixed. The colours an entry is nearest to
// form a convex region (ties go to the first entry, which keeps it so), so a
// cube whose eight corners share an entry lies wholly inside its region. A
// photograph's pixels are nearly all found here without measuring sixteen
// distances. Cubes are worked out when first met; any thread may do it, and
// they all find the same.
constexpr std::uint8_t kMixed = 0xFF, kUnknown = 0xFE;
constexpr int kCubeBits = 6; // 64 cubes a side

std::atomic<std::uint8_t>* paletteCubes()
{
    static std::atomic<std::uint8_t> cubes[1 << (3 * kCubeBits)];
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (std::atomic<std::uint8_t>& cube : cubes)
            cube.store(kUnknown, std::memory_order_relaxed);
    });
    return cubes;
}

int standardEntry(std::atomic<std::uint8_t>* cubes, int r, int g, int b)
{
    constexpr int shift = 8 - kCubeBits, side = 1 << shift;
    const int cr = r >> shift, cg = g >> shift, cb = b >> shift;
    std::atomic<std::uint8_t>& cube = cubes[(cr << (2 * kCubeBits)) | (cg << kCubeBits) | cb];
    int entry = cube.load(std::memory_order_relaxed);
    if (entry == kUnknown) {
        entry = -1;
        for (int corner = 0; corner < 8 && entry != kMixed; ++corner) {
            const int n = nearestStandardColour(cr * side + (corner & 1 ? side - 1 : 0),
                                               cg * side + (corner & 2 ? side - 1 : 0),
                                               cb * side + (corner & 4 ? side - 1 : 0));
            entry = entry < 0 || entry == n ? n : kMixed;
        }
        cube.store(static_cast<std::uint8_t>(entry), std::memory_order_relaxed);
    }
    return entry == kMixed ? nearestStandardColour(r, g, b) : entry;
}

} // namespace

void reduceToStandardPalette(QImage& image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    std::atomic<std::uint8_t>* cubes = paletteCubes();
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        QRgb last = 0xFF000000, lastNearest = 0xFF000000;
        for (int x = 0; x < width; ++x) {
            const QRgb c = line[x] | 0xFF000000;
            if (c != last) {
                last = c;
                lastNearest = kStandardPalette[static_cast<size_t>(standardEntry(cubes, qRed(c), qGreen(c), qBlue(c)))];
            }
            line[x] = lastNearest;
        }
    }
}

QImage nilPage(int width, int height)
{
    QImage page = newPagePicture(width, height);
    if (!page.isNull()) {
        QPainter painter(&page);
        painter.setFont(ledFont(QStringLiteral("Tahoma"), 9));
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QStringLiteral("NIL"));
    }
    return page;
}

QImage picturePage(const std::filesystem::path& path, int width, int height, std::string* problem)
{
    std::string bytes, error;
    if (path.empty() || !readRegularFile(path, kMaxPictureFileBytes, bytes, error)) {
        if (problem)
            *problem = path.empty() ? tr("the file is missing") : error;
        return nilPage(width, height);
    }
    DecodedPicture picture = readPicture(bytes, width, height);
    if (picture.status == PictureStatus::Broken) {
        if (problem)
            *problem = formatText(tr("it is damaged or larger than %1 pixels"), {std::to_string(kMaxPagePixels)});
        return nilPage(width, height);
    }
    if (picture.status == PictureStatus::OtherFormat && problem)
        *problem = tr("it is neither a BMP nor a JPEG picture");
    if (picture.status == PictureStatus::Decoded && picture.image.size() == QSize(width, height)
        && picture.image.format() == QImage::Format_RGB32) {
        // Already the page's size: nothing to stretch.
        QImage page = std::move(picture.image);
        const QImage resolution = newPagePicture(1, 1);
        page.setDotsPerMeterX(resolution.dotsPerMeterX());
        page.setDotsPerMeterY(resolution.dotsPerMeterY());
        reduceToStandardPalette(page);
        return page;
    }
    QImage page = newPagePicture(width, height);
    if (picture.status == PictureStatus::Decoded && !page.isNull() && !picture.image.isNull()) {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, width, height), picture.image);
        painter.end();
        reduceToStandardPalette(page);
    }
    return page;
}

PageOutput PicturePageBuilder::build(const PageRequest& request) const
{
    const AreaFile file = findAreaFile(request.file, request.areaName);
    std::string problem;
    const QImage page = picturePage(file.exists ? file.path : std::filesystem::path(), request.area.width,
                                    request.area.height, &problem);
    PageOutput out{renderedPageEntry(pageHeaderFromFile(request.file), page, request.screen, request.area), 1, {}};
    if (file.stored.empty())
        out.warnings.push_back(
            formatText(tr("A file of area \"%1\" names no file: its page shows NIL."), {request.areaName}));
    else if (!problem.empty())
        out.warnings.push_back(formatText(tr("The picture %1 is not shown (%2)."), {file.stored, problem}));
    return out;
}

} // namespace lv::compiler
