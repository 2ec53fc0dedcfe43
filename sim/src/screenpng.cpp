#include "sim/screenrender.h"

#include <QImage>
#include <QString>

namespace lv::sim {

bool writeScreenPng(const ScreenPicture& picture, const std::string& path, int scale)
{
    scale = std::max(scale, 1);
    QImage image(std::max(picture.width, 1) * scale, std::max(picture.height, 1) * scale, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    const int dot = scale > 2 ? scale - 1 : scale;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t rgb = picture.leds[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width)
                                                   + static_cast<std::size_t>(x)];
            const QRgb colour = 0xFF000000u | (rgb ? rgb : 0x202020u);
            for (int dy = 0; dy < dot; ++dy)
                for (int dx = 0; dx < dot; ++dx)
                    image.setPixel(x * scale + dx, y * scale + dy, colour);
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

} // namespace lv::sim
