#pragma once

// Media files the rendering and preview benchmarks share.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace lv::bench {

// 30 paragraphs, each one line of 12-pixel text in a 128-wide area with a
// little colour and weight, so that paged mode gives about 30 pages of 32 rows
// when every paragraph carries space after it.
inline std::filesystem::path writeThirtyPageRtf(const std::filesystem::path& folder)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Tahoma;}}"
                      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;}"
                      "\\viewkind4\\uc1\\pard\\sa300\\f0\\fs18 ";
    for (int i = 1; i <= 30; ++i)
        rtf += "\\cf" + std::to_string(i % 3 + 1) + (i % 2 ? "\\b " : "\\b0 ") + "Offer " + std::to_string(i)
               + " \\cf0 today\\par\r\n";
    rtf += "}";
    const std::filesystem::path path = folder / "thirty.rtf";
    std::ofstream(path, std::ios::binary) << rtf;
    return path;
}

// A camera-sized 1920 x 1080 photo-like picture (gradients and waves) as a JPEG.
inline std::filesystem::path writePhotoJpeg(const std::filesystem::path& folder)
{
    QImage photo(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            photo.setPixel(x, y, qRgb((x * 255) / 1920, (y * 255) / 1080, int(127 + 127 * std::sin((x + y) / 40.0))));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 85);
    const std::filesystem::path path = folder / "photo.jpg";
    std::ofstream(path, std::ios::binary).write(data.constData(), data.size());
    return path;
}

} // namespace lv::bench
