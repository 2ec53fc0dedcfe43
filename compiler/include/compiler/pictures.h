#pragma once

#include "compiler/pages.h"

#include <QImage>

#include <filesystem>
#include <string_view>

namespace lv::compiler {

// How a picture file's bytes were read.
enum class PictureStatus {
    Decoded,     // a picture came out (a truncated JPEG gives what it holds)
    OtherFormat, // neither BMP nor JPEG: the page stays black
    Broken,      // a BMP or JPEG that cannot be read: header lies, too large, no data
};

struct DecodedPicture {
    PictureStatus status = PictureStatus::OtherFormat;
    QImage image; // RGB32 when decoded
};

// A Windows bitmap ("BM", 14-byte file header, information header of 40 bytes
// or more): 1, 4, 8, 15/16, 24 and 32 bits per pixel, rows bottom-up (top-down
// when the height is negative) at a stride rounded up to 4 bytes, or in runs
// (run-length 8 and 4 bits, as Paint, GIMP and ImageMagick write them). Palette
// pictures take their colours from the file's colour table. Rows and pixels
// the file does not hold stay black. Pictures of more than kMaxPagePixels pixels are refused
// before anything is allocated.
DecodedPicture readBitmap(std::string_view bytes);

// A JPEG through libjpeg-turbo. The size in the header is checked against
// kMaxPagePixels before decoding; a picture larger than the page it fills is
// decoded at a reduced scale (1/2, 1/4 or 1/8) as long as it stays at least as
// large as that page. A truncated file gives the rows it holds.
DecodedPicture readJpeg(std::string_view bytes, int pageWidth = 0, int pageHeight = 0);

// The content decides, not the extension: "BM" is a bitmap, FF D8 a JPEG.
DecodedPicture readPicture(std::string_view bytes, int pageWidth = 0, int pageHeight = 0);

// Every pixel of an RGB32 picture replaced by its nearest colour of the
// standard 16-colour palette, the colours a page picture can hold.
void reduceToStandardPalette(QImage& image);

// The black w x h page a picture file gives: the picture stretched to fill it
// (the aspect ratio is not kept) and reduced to the standard palette; "NIL" in
// red for a missing, unreadable (not a regular file, larger than
// kMaxPictureFileBytes) or broken file, black for another format. problem,
// when given, is told why the page is not the picture (translated), or left
// empty.
QImage picturePage(const std::filesystem::path& path, int width, int height, std::string* problem = nullptr);

// A black page with "NIL" in red at the top left: the file is missing or cannot
// be read.
QImage nilPage(int width, int height);

// Picture pages (File_Style 7 and 8): one page each, with a warning when it is
// not the picture.
class PicturePageBuilder : public PageBuilder {
public:
    PageOutput build(const PageRequest& request) const override;
};

} // namespace lv::compiler
