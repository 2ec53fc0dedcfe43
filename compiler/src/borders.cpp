/*
 * Builds the program border. BorderSettings::fromProgram reads the first frame setting.
 * sourcePicture picks the picture: a user file, a built-in single- or multi-colour pattern, or a
 * red-and-black fallback. stretched scales it to the size wanted. borderPatternPicture gives the
 * 32-pixel-wide strip used for compiling, and borderPreview tiles that strip and three turned
 * copies round a black screen. packAreaBorder and unpackAreaBorder map an area border to and from
 * one byte.
 */
#include "compiler/borders.h"

#include "platform/storedpath.h"
#include "protocol/colorcode.h"

#include <QImageReader>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

// Kept outside the namespace, because Qt's Q_INIT_RESOURCE cannot be used inside one.
static void initPatternResources()
{
    Q_INIT_RESOURCE(lv_compiler_patterns);
}

namespace lv::compiler {

BorderSettings BorderSettings::fromProgram(const doc::Json& program)
{
    BorderSettings s;
    const doc::Json* frames = doc::readArray(program, "Pro_tagFrameSetting");
    // Only the first entry counts; a missing or empty list leaves every setting at its default.
    if (!frames || frames->empty())
        return s;
    const doc::Json& f = (*frames)[0];
    s.flag = doc::readInt(f, "Pro_Frame_DispFlag");
    s.mode = doc::readInt(f, "Pro_Frame_DispMode");
    s.line = doc::readInt(f, "Pro_Frame_DispLine");
    s.color = doc::readInt(f, "Pro_Frame_DispColor");
    s.width = doc::readInt(f, "Pro_Frame_DispWidth");
    s.style = doc::readInt(f, "Pro_Frame_DispStype");
    s.speed = doc::readInt(f, "Pro_Frame_DispSpeed");
    s.moveStep = doc::readInt(f, "Pro_Frame_MoveStep");
    s.otherFile = doc::readString(f, "Pro_Frame_DispOtherFile");
    return s;
}

namespace {

std::vector<QImage> loadPatterns(const char* prefix, int count)
{
    initPatternResources();
    std::vector<QImage> list;
    list.reserve(static_cast<std::size_t>(count));
    // Files are numbered from 1, so list index 0 holds SingleColor_1.bmp; a resource that fails to
    // load leaves a null picture at its index.
    for (int i = 1; i <= count; ++i) {
        QImage image(QStringLiteral(":/lumivarta/patterns/%1_%2.bmp").arg(QLatin1String(prefix)).arg(i));
        list.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return list;
}

constexpr int kPatternWidth = 32;
// A "Manual" border picture is the user's file; a picture of a border is never
// large, and a hostile file must not make us allocate much.
constexpr int kMaxManualPictureBytes = 16 << 20;

int clampWidth(int width)
{
    return std::clamp(width, 0, 255);
}

// Red in columns 0 to 15 and black in 16 to 31: what a pattern number that is
// not in its list draws, so that the operator sees something is amiss.
QImage fallbackPattern(int height)
{
    QImage image(kPatternWidth, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

QImage readManualPicture(const std::string& stored)
{
    std::error_code ec;
    const std::filesystem::path path = platform::storedPathToNative(stored);
    if (stored.empty() || !std::filesystem::is_regular_file(path, ec))
        return {};
    QImageReader reader(QString::fromStdString(platform::nativePathToStored(path)));
    // The allocation limit is given in megabytes: 16 << 20 bytes shifted back gives 16.
    reader.setAllocationLimit(kMaxManualPictureBytes >> 20);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Single-colour patterns are drawn red; the chosen colour replaces every pixel
// that is red enough to light.
void repaint(QImage& image, int colorCode)
{
    const QRgb colour = colorFromCode(colorCode).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(line[x]) >= 128)
                line[x] = colour;
    }
}

enum class Use { Compile, Preview };

// The picture the pattern is stretched from. Empty: nothing to draw (a missing
// pattern in the preview).
std::optional<QImage> sourcePicture(const BorderSettings& s, Use use)
{
    const int width = clampWidth(s.width);
    // Mode 2 is the user's picture. An unreadable one becomes a black strip 32 wide and as high as
    // the border, in compile and preview alike.
    if (s.mode == 2) {
        QImage picture = readManualPicture(s.otherFile);
        if (picture.isNull()) {
            QImage black(kPatternWidth, width, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }
        return picture;
    }
    const std::vector<QImage>& list = s.mode == 1 ? multiColorPatterns() : singleColorPatterns();
    QImage picture;
    if (s.line >= 0 && static_cast<std::size_t>(s.line) < list.size())
        picture = list[static_cast<std::size_t>(s.line)].copy();
    // Some line numbers fall outside the list, and some patterns fail to load. Either way the
    // preview draws nothing, while the compile draws the fallback. Unless the mode is 1, the
    // fallback's red half is then repainted in the chosen colour, like any single-colour pattern.
    if (picture.isNull()) {
        if (use == Use::Preview)
            return std::nullopt;
        picture = fallbackPattern(width);
    }
    if (s.mode != 1)
        repaint(picture, s.color);
    return picture;
}

QImage stretched(const QImage& source, int width, int height)
{
    // A zero or negative size gives an empty image. A positive size with an empty source gives an
    // all-black image.
    if (width <= 0 || height <= 0)
        return QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    if (source.isNull() || source.width() == 0 || source.height() == 0) {
        QImage black(width, height, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

const std::vector<QImage>& singleColorPatterns()
{
    static const std::vector<QImage> list = loadPatterns("SingleColor", kSingleColorPatternCount);
    return list;
}

const std::vector<QImage>& multiColorPatterns()
{
    static const std::vector<QImage> list = loadPatterns("MuliColor", kMultiColorPatternCount);
    return list;
}

QColor colorFromCode(int code)
{
    return QColor(static_cast<QRgb>(protocol::ColorCodeToRgb(code)));
}

QImage borderPatternPicture(const BorderSettings& settings)
{
    const std::optional<QImage> source = sourcePicture(settings, Use::Compile);
    // The strip is always 32 wide and as high as the clamped width setting: a width of 300 gives
    // 255 rows.
    return stretched(source ? *source : QImage(), kPatternWidth, clampWidth(settings.width));
}

QImage borderPreview(const BorderSettings& settings, int screenWidth, int screenHeight)
{
    const int wd = std::clamp(screenWidth, 0, 65535);
    const int ht = std::clamp(screenHeight, 0, 65535);
    QImage screen(wd, ht, QImage::Format_RGB32);
    screen.fill(Qt::black);
    if (settings.flag != 1 || screen.isNull())
        return screen;
    const std::optional<QImage> source = sourcePicture(settings, Use::Preview);
    if (!source)
        return screen;
    // The preview border is as thick as the source picture's height, at most 8 rows; the width
    // setting does not stretch it here.
    const int w = std::min(source->height(), 8);
    if (w <= 0)
        return screen;
    const QImage p = stretched(*source, kPatternWidth, w);

    // The three turned copies, so that the pattern's top row lies on the outer edge
    // of every side and the pattern runs clockwise.
    QImage right(w, kPatternWidth, QImage::Format_RGB32), bottom(kPatternWidth, w, QImage::Format_RGB32),
        left(w, kPatternWidth, QImage::Format_RGB32);
    // Each strip pixel (i, j) is copied so that row 0 lands on the outer edge: the right copy's
    // column w-1, the bottom copy's row w-1 and the left copy's column 0.
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < kPatternWidth; ++i) {
            const QRgb c = p.pixel(i, j);
            right.setPixel(w - 1 - j, i, c);
            bottom.setPixel(kPatternWidth - 1 - i, w - 1 - j, c);
            left.setPixel(j, kPatternWidth - 1 - i, c);
        }

    QPainter painter(&screen);
    // Tiles repeat every 32 pixels, and the painter clips the last tile at the edge. Later sides
    // draw over the corners of earlier ones, so the left side wins both left corners.
    for (int x = 0; x < wd; x += kPatternWidth)
        painter.drawImage(x, 0, p);
    for (int y = 0; y < ht; y += kPatternWidth)
        painter.drawImage(wd - w, y, right);
    for (int x = 0; x < wd; x += kPatternWidth)
        painter.drawImage(x, ht - w, bottom);
    for (int y = 0; y < ht; y += kPatternWidth)
        painter.drawImage(0, y, left);
    return screen;
}

std::uint8_t packAreaBorder(const AreaBorder& border)
{
    // Bit 7 is on, bits 3 to 6 hold the width and bits 0 to 2 the colour. On, width 2, colour 5
    // gives 0x95. A width of 17 keeps only its low four bits and reads back as 1.
    return static_cast<std::uint8_t>((border.on ? 0x80 : 0) | ((border.width & 0x0F) << 3) | (border.color & 0x07));
}

AreaBorder unpackAreaBorder(std::uint8_t value)
{
    return {(value & 0x80) != 0, (value >> 3) & 0x0F, value & 0x07};
}

} // namespace lv::compiler
