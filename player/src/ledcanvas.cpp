/*
 * Draws a grid of LEDs into a Qt painter, scaled by a whole-pixel pitch, with each LED drawn round
 * once the pitch reaches three pixels. setBrightness turns the eight plane combinations into
 * palette colours. setLeds copies the planes, and redrawColours maps them through that palette
 * into an image with one pixel per LED. paint stretches that image over the target and lays a
 * cached black mask on top, whose transparent discs let the colours through; the mask is rebuilt
 * only inside paint.
 */
#include "player/ledcanvas.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lv::player {

namespace {

// kUnlit colours an LED whose planes give no RGB, and the whole image when there are no LEDs; kGap
// is what shows between round LEDs.
constexpr QRgb kUnlit = qRgb(0x20, 0x20, 0x20);
constexpr QRgb kGap = qRgb(0, 0, 0);
// Below this many pixels an LED is a square: a hole would leave nothing lit.
constexpr int kSmallestRoundPitch = 3;

} // namespace

// The palette depends on the screen, so it is rebuilt at the current brightness, which also
// recolours any picture already drawn.
void LedCanvas::setScreen(const ScreenSetup& screen)
{
    m_screen = screen;
    setBrightness(m_brightness);
}

void LedCanvas::setBrightness(double level)
{
    m_brightness = std::clamp(level, 0.0, 1.0);
    for (std::uint8_t planes = 0; planes < 8; ++planes) {
        const std::uint32_t rgb = ledRgb(planes, m_screen);
        if (!rgb) {
            m_palette[planes] = kUnlit;
            continue;
        }
        // A dimmed LED never falls below the unlit grey, so that it still reads as lit.
        const auto channel = [&](int shift) {
            const int full = static_cast<int>((rgb >> shift) & 0xFFu);
            // A full 0xFF channel at brightness 0.1 gives lround(25.5) = 26, which is raised to
            // 0x30; a channel that is zero stays zero, so the hue does not shift.
            return full ? std::max(0x30, static_cast<int>(std::lround(full * m_brightness))) : 0;
        };
        m_palette[planes] = qRgb(channel(16), channel(8), channel(0));
    }
    if (!m_colours.isNull())
        redrawColours();
}

// Returns false without doing anything when the size and every LED match what is already drawn;
// otherwise it copies, redraws and returns true.
bool LedCanvas::setLeds(const Plane& leds)
{
    if (leds.width == m_leds.width && leds.height == m_leds.height && leds.leds == m_leds.leds && !m_colours.isNull())
        return false;
    m_leds.width = leds.width;
    m_leds.height = leds.height;
    m_leds.leds.assign(leds.leds.begin(), leds.leds.end());
    redrawColours();
    return true;
}

void LedCanvas::redrawColours()
{
    // The image is at least 1 x 1, so it is never null after the first draw, and paint relies on
    // that.
    if (m_colours.width() != m_leds.width || m_colours.height() != m_leds.height)
        m_colours = QImage(std::max(m_leds.width, 1), std::max(m_leds.height, 1), QImage::Format_RGB32);
    if (m_leds.width <= 0 || m_leds.height <= 0) {
        m_colours.fill(kUnlit);
        return;
    }
    for (int y = 0; y < m_leds.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_colours.scanLine(y));
        const std::uint8_t* in = m_leds.leds.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_leds.width);
        for (int x = 0; x < m_leds.width; ++x)
            row[x] = m_palette[in[x] & 7];
    }
}

QRect LedCanvas::placement(const QSize& size) const
{
    const int w = std::max(m_leds.width, 1), h = std::max(m_leds.height, 1);
    // Largest whole pitch that fits both ways, at least 1, centred: 64 x 16 LEDs in 800 x 300
    // gives min(12, 18) = 12, a 768 x 192 rect at (16, 54).
    const int pitch = std::max(1, std::min(size.width() / w, size.height() / h));
    return QRect((size.width() - w * pitch) / 2, (size.height() - h * pitch) / 2, w * pitch, h * pitch);
}

void LedCanvas::redrawMask(int pitch)
{
    m_maskPitch = pitch;
    m_maskLeds = QSize(m_leds.width, m_leds.height);
    // Pitch and LED count are recorded even when no mask is made, so paint does not try to rebuild
    // it on every frame.
    if (pitch < kSmallestRoundPitch) {
        m_mask = QImage();
        return;
    }
    // One LED's mask: the gap colour all round a transparent disc (a
    // one-pixel gap between neighbours), then the tile repeated.
    QImage tile(pitch, pitch, QImage::Format_ARGB32_Premultiplied);
    tile.fill(kGap);
    {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double d = pitch - 1.0;
        p.drawEllipse(QRectF(0.5, 0.5, d, d).adjusted(0, 0, -0.5, -0.5));
    }
    m_mask = QImage(m_leds.width * pitch, m_leds.height * pitch, QImage::Format_ARGB32_Premultiplied);
    m_mask.fill(Qt::transparent);
    QPainter p(&m_mask);
    // Source copies the tile's alpha as it is, so the cleared discs stay transparent instead of
    // blending with the fill.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawTiledPixmap(m_mask.rect(), QPixmap::fromImage(tile));
}

void LedCanvas::paint(QPainter& painter, const QRect& target)
{
    if (m_colours.isNull())
        return;
    const int pitch = std::max(1, std::min(target.width() / std::max(m_leds.width, 1),
                                           target.height() / std::max(m_leds.height, 1)));
    const QRect place(target.x() + (target.width() - m_colours.width() * pitch) / 2,
                      target.y() + (target.height() - m_colours.height() * pitch) / 2, m_colours.width() * pitch,
                      m_colours.height() * pitch);
    if (pitch != m_maskPitch || m_maskLeds != QSize(m_leds.width, m_leds.height))
        redrawMask(pitch);
    painter.save();
    // Smoothing is off so each LED scales to a hard-edged block; the mask is drawn unscaled
    // because it is already pitch-sized.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(place, m_colours);
    if (!m_mask.isNull())
        painter.drawImage(place.topLeft(), m_mask);
    painter.restore();
}

} // namespace lv::player
