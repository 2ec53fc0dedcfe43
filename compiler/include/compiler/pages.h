#pragma once

#include "compiler/bytes.h"
#include "compiler/screenparams.h"
#include "document/json.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lv::compiler {

// The 13 bytes in front of every rendered page: how the controller brings the
// page in, how long it holds it and how often it repeats it.
struct PageHeader {
    std::uint8_t entryEffect = 0;
    std::uint8_t exitEffect = 0;
    std::uint8_t speed = 0;
    std::uint16_t holdTime = 0; // in half seconds
    std::uint8_t repeatCount = 0;
    std::array<std::uint8_t, 6> reserved{};
};

// From a file record: entry effect File_Stunt + 1 (the controller counts its
// effects from 1), File_OutsStunt, File_Speed, File_Showtime, File_ShowCount and
// File_Reserved1 to 6, each cut to its field.
PageHeader pageHeaderFromFile(const doc::Json& file);

// The header of the page an area without files shows: direct show in and out,
// speed 1, five seconds, once.
PageHeader placeholderPageHeader();

// A black page picture of the given size, in the format PackPixelPlanes reads,
// at 96 dots per inch so that font sizes in points give the pixel sizes the
// controllers' fonts were designed at.
QImage newPagePicture(int width, int height);

// One rendered page entry: the u32 length of what follows, the page header and
// the page picture packed at the area's X.
Bytes renderedPageEntry(const PageHeader& header, const QImage& page, const ScreenParams& screen,
                        const AreaGeometry& area);

// What a page builder is given: the screen, the area and one file record.
struct PageRequest {
    const ScreenParams& screen;
    const AreaGeometry& area;
    const doc::Json& file;
    std::string areaName;
};

// Page entries of one file, back to back, and how many pages they are.
struct PageOutput {
    Bytes bytes;
    int pages = 0;
    // Translated notes for the operator, each naming the file: a marker page
    // shown instead of the file, parts of it left out.
    std::vector<std::string> warnings;
};

// Turns one file of a picture-text or dynamic area into page entries. One
// builder per kind of file; the compiler picks it by File_Style. Each looks its
// file up with findAreaFile (areafile.h) before opening it, so that a name that
// is not a regular file stops the compile. Builders throw CompileError for a
// file that stops the compile; a missing file is not such a file (each builder
// shows a marker page instead, with a warning).
class PageBuilder {
public:
    virtual ~PageBuilder() = default;
    virtual PageOutput build(const PageRequest& request) const = 0;
};

// The builders by File_Style. A style without a builder gives no pages.
class PageBuilderSet {
public:
    void add(int fileStyle, std::shared_ptr<const PageBuilder> builder);
    const PageBuilder* find(int fileStyle) const;

    // Every builder this program has: plain text (5), pictures (7, 8) and rich
    // text (2, 3, 6). ".GIF" and ".JPEG" files give no pages.
    static const PageBuilderSet& standard();

private:
    std::map<int, std::shared_ptr<const PageBuilder>> m_builders;
};

// File kinds by File_Style.
enum FileStyle {
    RichTextFile = 2,       // .TXTF
    SingleLineTextFile = 3, // .TXTS
    PlainTextFile = 5,      // .TXT
    RtfFile = 6,            // .RTF
    BitmapFile = 7,         // .BMP
    JpegFile = 8,           // .JPG
};

// Plain text pages (File_Style 5): the text passes to the controller as it is,
// which renders it with its own fonts. A file larger than kMaxTextFileBytes
// stops the compile.
class TextPageBuilder : public PageBuilder {
public:
    PageOutput build(const PageRequest& request) const override;
};

// The text a TXT file gives the controller: its lines, each ended by CR LF, in
// the system code page. A leading FF FE marks UTF-16 little-endian, FE FF
// big-endian, EF BB BF UTF-8; those are converted. A file without a mark is in
// the system code page already and its bytes pass through, only the line ends
// made CR LF. Lines end at CR LF, LF or CR.
std::string controllerTextFromFile(std::string_view content);

// A TXT file's text as the operator wrote it, for showing and checking it:
// FF FE is UTF-16 little-endian, FE FF big-endian, EF BB BF UTF-8 (the marks
// dropped); a file without a mark is in the system code page.
QString textFileText(std::string_view content);

// The line a missing TXT file gives, so that the controller shows "NULL".
inline constexpr std::string_view kMissingTextLine = "\\FO000\\C1NULL";

// The page an area without files shows: its name in red at the top left.
QImage placeholderPicture(int width, int height, const std::string& areaName);
PageOutput placeholderPage(const ScreenParams& screen, const AreaGeometry& area,
                           const std::string& areaName);

} // namespace lv::compiler
