#pragma once

#include "compiler/limits.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lv::auxview {

// What a preview is asked for: a file shown in a w x h area of a screen with
// 1, 2 or 3 colours. effect is the file's display method (File_Stunt), which
// decides how text is laid out, as it does for the pages the program file gets.
struct PreviewRequest {
    std::filesystem::path file;
    int width = 0;
    int height = 0;
    bool singleLine = false;
    int colors = 1;
    int pixelOrder = 1; // two colours: 1 red first, 2 green first
    int effect = 0;
    // How long decoding a GIF may take before the preview shows NIL: the
    // time a rich-text file has.
    std::chrono::milliseconds timeBudget = compiler::kRichTextTimeBudget;
};

// The kinds of file a preview can be made of, by extension (in any case).
enum class PreviewKind {
    None,      // no preview: the caller keeps what it shows
    PlainText, // .TXT
    RichText,  // .RTF, and .TXTF/.TXTS (Qt rich text) as the pages they compile to
    Picture,   // .BMP, .JPG, .JPEG: by content, as the compiler's picture pages
    Gif,       // .GIF: its first frame
    Flash,     // .SWF: a placeholder with the file name
    Video,     // .AVI, .MPG, .MPEG, .MOV, .RM, .RMVB, .FLV, .WMV, .MP4: the first frame
};
PreviewKind previewKindOf(const std::filesystem::path& file);

// The preview of every kind but video, made at once: a 24-bit (RGB888) picture
// of exactly the requested size in the screen's colours. Nothing when there is
// no preview: a missing file, a size of nothing or beyond the page limit, an
// unknown extension, a .GIF that does not start with "GIF", an .RTF that does
// not start with "{\rtf", and video (see PreviewService).
// warning (if given) is told why the preview is not the file's picture (a GIF
// past its time), translated, or left as it is.
std::optional<QImage> stillPreview(const PreviewRequest& request, std::string* warning = nullptr);

// A picture stretched to w x h (the aspect ratio is not kept, pixels are
// repeated or dropped, not blended) and shown in the screen's colours, as a
// 24-bit picture. A null picture gives a black preview.
QImage finishPreview(const QImage& picture, int width, int height, int colors, int pixelOrder);

// The text of a .TXT file as the preview shows it. Bytes that are valid UTF-8
// are UTF-8 (a leading EF BB BF dropped) and pass through the system code page,
// so that a character the controller cannot hold shows as '?'; otherwise a
// leading FF FE is UTF-16 little-endian and FE FF big-endian; anything else is
// in the system code page. Line ends (CR LF, LF, CR) become '\n'; with
// singleLine they are removed and the text is one line.
QString previewText(std::string_view bytes, bool singleLine);

// The first frame of a GIF picture at its own size on black (RGB32), or a
// null picture when the bytes do not start with "GIF", cannot be read, the
// picture is larger than the page limit, or decoding takes longer than budget
// (then overtime is set). The preview gives a GIF the time rich text has
// (compiler::kRichTextTimeBudget) and shows NIL after it.
struct GifFrame {
    QImage image;
    bool overtime = false;
};
GifFrame gifFirstFrame(std::string_view bytes, std::chrono::milliseconds budget);
// The warning for a GIF whose first frame took longer than budget (translated).
std::string gifOvertimeText(const std::filesystem::path& file, std::chrono::milliseconds budget);

} // namespace lv::auxview
