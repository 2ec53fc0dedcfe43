// JPEG pictures through libjpeg-turbo. libjpeg reports fatal errors through a
// callback that must not return, so the decoder longjmps out of it; nothing
// with a destructor lives between the setjmp and the longjmp.
#include "compiler/limits.h"
#include "compiler/pictures.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace lv::compiler {

namespace {

// A progressive JPEG may hold any number of scans, each a pass over the whole
// picture; a few hundred tiny scans make a small file cost minutes. Real
// encoders write about ten.
constexpr int kMaxJpegScans = 256;
// libjpeg's own working memory (coefficient buffers of progressive pictures).
constexpr long kMaxJpegWorkingMemory = 256L << 20;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {} // warnings about damaged data: the rows still come

void onProgress(j_common_ptr info)
{
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxJpegScans)
        onError(info);
}

// Adobe writes CMYK inverted, which is what nearly every CMYK JPEG is.
QRgb fromCmyk(const JSAMPLE* p, bool inverted)
{
    int c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

// The decoding proper; separate so that the QImage lives outside the jump.
bool decode(jpeg_decompress_struct& info, ErrorManager& errors, std::string_view bytes, int pageWidth,
            int pageHeight, QImage& image)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.image_width == 0 || info.image_height == 0
        || std::int64_t(info.image_width) * info.image_height > kMaxPagePixels)
        return false;

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    // The page is stretched from whatever comes out: decode no larger than needed.
    info.scale_num = 1;
    info.scale_denom = 1;
    for (unsigned d : {8u, 4u, 2u}) {
        if (pageWidth > 0 && pageHeight > 0 && info.image_width / d >= unsigned(pageWidth)
            && info.image_height / d >= unsigned(pageHeight)) {
            info.scale_denom = d;
            break;
        }
    }
    info.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    jpeg_calc_output_dimensions(&info);
    if (!jpeg_start_decompress(&info))
        return false;
    if (info.output_width > 65535 || info.output_height > 65535)
        return false;
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    image.fill(Qt::black);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = image.scanLine(y);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (cmyk) {
            // Four bytes a pixel either way: converted in place.
            auto* dst = reinterpret_cast<QRgb*>(row);
            for (unsigned x = 0; x < info.output_width; ++x)
                dst[x] = fromCmyk(row + 4 * x, info.saw_Adobe_marker);
        }
    }
    // Ending a truncated picture may report the damage; the rows read so far stand.
    if (setjmp(errors.jump) == 0)
        jpeg_finish_decompress(&info);
    return true;
}

} // namespace

DecodedPicture readJpeg(std::string_view bytes, int pageWidth, int pageHeight)
{
    DecodedPicture out;
    out.status = PictureStatus::Broken;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    jpeg_create_decompress(&info);
    info.progress = &progress;
    QImage image;
    const bool ok = decode(info, errors, bytes, pageWidth, pageHeight, image);
    jpeg_destroy_decompress(&info);
    if (ok) {
        out.status = PictureStatus::Decoded;
        out.image = std::move(image);
    }
    return out;
}

} // namespace lv::compiler
