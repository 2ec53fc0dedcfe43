#pragma once

// Media files made on the spot for the auxview tests and benchmarks.

#include <QColor>
#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lv::auxview::test {

// Creates the QGuiApplication (offscreen) once, with the program's font aliases.
void ensureGuiApp();

// A fresh, empty folder under the system temporary folder.
std::filesystem::path freshFolder(const std::string& name);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A w x h picture in four quadrants: red top left, green top right, blue
// bottom left, yellow bottom right.
QImage quadrants(int width, int height);

// Writes a video with the FFmpeg libraries: muxer and encoder by their FFmpeg
// names ("avi" and "mpeg4", "mpeg" and "mpeg1video", ...), frame n drawn by
// frameAt(n), at fps frames a second with no B frames. False when the
// libraries lack the muxer or encoder or writing fails.
bool writeVideo(const std::filesystem::path& path, const std::string& muxer, const std::string& encoder, int width,
                int height, int frames, int fps, const std::function<QImage(int)>& frameAt);

// A GIF89a of one w x h frame per entry, each pixel an index into the palette
// (at most four colours), written byte by byte.
std::string gif(int width, int height, const std::vector<QColor>& palette,
                const std::vector<std::vector<int>>& frames);
// A GIF whose one side x side frame is an LZW bomb: a few kilobytes of codes
// that each stand for about 4000 pixels, then longestCodes more of them
// (1.5 bytes each).
std::string gifBomb(int side, std::size_t longestCodes);

} // namespace lv::auxview::test
