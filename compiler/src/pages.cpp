/*
 * Turns one page file of a program into the bytes a controller gets. A plain text file becomes a
 * four-byte header, a length and the text, with CR LF line ends in the system code page. Picture
 * and placeholder pages become a black 96-dpi picture packed into pixel planes behind a length and
 * a 13-byte header. PageBuilderSet maps each file style to the builder that does this. Header
 * values come from the file's JSON, except for placeholder pages, which use fixed values.
 */
#include "compiler/pages.h"

#include "bytewriter.h"
#include "compiler/areafile.h"
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/pictures.h"
#include "compiler/pixelplanes.h"
#include "compiler/richtext.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

#include <QPainter>
#include <QStringDecoder>
#include <QString>

namespace lv::compiler {

PageHeader pageHeaderFromFile(const doc::Json& file)
{
    PageHeader h;
    // The stored entry effect is written one higher, so File_Stunt 0 becomes 1; the cast to eight
    // bits turns 255 into 0.
    h.entryEffect = static_cast<std::uint8_t>(doc::readInt64(file, "File_Stunt") + 1);
    h.exitEffect = static_cast<std::uint8_t>(doc::readInt64(file, "File_OutsStunt"));
    h.speed = static_cast<std::uint8_t>(doc::readInt64(file, "File_Speed"));
    h.holdTime = static_cast<std::uint16_t>(doc::readInt64(file, "File_Showtime"));
    h.repeatCount = static_cast<std::uint8_t>(doc::readInt64(file, "File_ShowCount"));
    // Reads File_Reserved1 through File_Reserved6 into the six reserved bytes.
    for (int i = 0; i < 6; ++i)
        h.reserved[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(doc::readInt64(file, "File_Reserved" + std::to_string(i + 1)));
    return h;
}

PageHeader placeholderPageHeader()
{
    PageHeader h;
    h.entryEffect = 2;
    h.exitEffect = 2;
    h.speed = 1;
    h.holdTime = 50;
    h.repeatCount = 1;
    return h;
}

QImage newPagePicture(int width, int height)
{
    // A negative size is clamped to zero, which makes a null image, so callers check isNull before
    // painting.
    QImage image(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    image.fill(Qt::black);
    constexpr int kDotsPerMeterAt96Dpi = 3780;
    image.setDotsPerMeterX(kDotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(kDotsPerMeterAt96Dpi);
    return image;
}

Bytes renderedPageEntry(const PageHeader& header, const QImage& page, const ScreenParams& screen,
                        const AreaGeometry& area)
{
    const Bytes pixels = PackPixelPlanes(page, area.x, area.width, area.height, screen.alignment,
                                         screen.colors, screen.pixelOrder);
    Bytes out;
    out.reserve(4 + 13 + pixels.size());
    ByteWriter w(out);
    // The length counts the 13 header bytes and the pixels but not its own four bytes; 1000 pixel
    // bytes give 1013, in an entry of 1017 bytes.
    w.u32(static_cast<std::int64_t>(13 + pixels.size()));
    w.u8(0);
    w.u8(header.entryEffect);
    w.u8(header.exitEffect);
    w.u8(header.speed);
    w.u16(header.holdTime);
    w.u8(header.repeatCount);
    for (std::uint8_t b : header.reserved)
        w.u8(b);
    w.bytes(pixels);
    return out;
}

void PageBuilderSet::add(int fileStyle, std::shared_ptr<const PageBuilder> builder)
{
    // Adding a style a second time replaces its earlier builder.
    m_builders[fileStyle] = std::move(builder);
}

const PageBuilder* PageBuilderSet::find(int fileStyle) const
{
    const auto it = m_builders.find(fileStyle);
    // Returns null for a style with no builder; the set keeps ownership of the builder.
    return it == m_builders.end() ? nullptr : it->second.get();
}

const PageBuilderSet& PageBuilderSet::standard()
{
    // Built on the first call only; each later call returns the same set.
    static const PageBuilderSet set = [] {
        PageBuilderSet s;
        s.add(PlainTextFile, std::make_shared<TextPageBuilder>());
        const auto pictures = std::make_shared<PicturePageBuilder>();
        s.add(BitmapFile, pictures);
        s.add(JpegFile, pictures);
        const auto richText = std::make_shared<RichTextPageBuilder>();
        s.add(RichTextFile, richText);
        s.add(SingleLineTextFile, richText);
        s.add(RtfFile, richText);
        return s;
    }();
    return set;
}

namespace {

// Splits decoded text into lines at CR LF, LF or CR and ends each with CR LF.
// A last line without an end still counts; an empty text has no lines.
template <typename Char>
std::basic_string<Char> withCrLfLines(std::basic_string_view<Char> text)
{
    std::basic_string<Char> out;
    // Leaves room for about one added CR per 16 characters; the string still grows if a text has
    // more lines.
    out.reserve(text.size() + text.size() / 16 + 2);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n'))
            ++end;
        out.append(text.substr(i, end - i));
        out.push_back(Char('\r'));
        out.push_back(Char('\n'));
        // CR followed by LF is one line end, while a lone CR or LF is a line end by itself. So
        // "a\r\nb\rc" gives "a\r\nb\r\nc\r\n", and "\n\n" gives two empty lines.
        if (end < text.size() && text[end] == Char('\r') && end + 1 < text.size()
            && text[end + 1] == Char('\n'))
            ++end;
        i = end + 1;
    }
    return out;
}

std::string utf16ToAnsi(std::string_view bytes, bool bigEndian)
{
    // An odd last byte is dropped, because the size is rounded down to whole units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Little-endian bytes 41 00 and big-endian bytes 00 41 both give the unit 0x0041.
        units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    const std::u16string lines = withCrLfLines<char16_t>(units);
    // Not QString::fromUtf16: it would take a U+FFFE or U+FEFF after the mark for a
    // second mark and swap or drop text.
    const QByteArray utf8 =
        QString(reinterpret_cast<const QChar*>(lines.data()), static_cast<qsizetype>(lines.size())).toUtf8();
    // The text goes through UTF-8 into the system code page, so characters that code page lacks
    // are left to utf8ToAnsi.
    return platform::utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace

std::string controllerTextFromFile(std::string_view content)
{
    // The byte order mark is tested first and stripped; UTF-16 is decoded before its line ends are
    // changed, since its bytes may contain 0x0D or 0x0A.
    if (content.starts_with("\xFF\xFE"))
        return utf16ToAnsi(content.substr(2), false);
    if (content.starts_with("\xFE\xFF"))
        return utf16ToAnsi(content.substr(2), true);
    if (content.starts_with("\xEF\xBB\xBF"))
        return platform::utf8ToAnsi(withCrLfLines<char>(content.substr(3)));
    // Already in the system code page; its lead and trail bytes are never CR or LF.
    return withCrLfLines<char>(content);
}

QString textFileText(std::string_view content)
{
    if (content.starts_with("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(QByteArrayView(content.substr(2)));
    if (content.starts_with("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(QByteArrayView(content.substr(2)));
    if (content.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.substr(3));
    // Text without a mark is taken to be in the system code page.
    return QString::fromStdString(platform::ansiToUtf8(content));
}

PageOutput TextPageBuilder::build(const PageRequest& request) const
{
    const AreaFile file = findAreaFile(request.file, request.areaName);
    PageOutput out;
    std::string text;
    if (!file.exists) {
        // A missing file still gives a page, one line long, and only a warning; an existing file
        // that cannot be read throws and stops the compile.
        text = std::string(kMissingTextLine) + "\r\n";
        out.warnings.push_back(
            file.stored.empty()
                ? formatText(tr("A file of area \"%1\" names no file: the controller shows NULL."), {request.areaName})
                : formatText(tr("%1 is missing: the controller shows NULL."), {file.stored}));
    } else {
        std::string content, error;
        if (!readRegularFile(file.path, kMaxTextFileBytes, content, error))
            throw CompileError(formatText(tr("The text file %1 cannot be used: %2"), {file.stored, error}));
        text = controllerTextFromFile(content);
    }

    out.pages = 1;
    ByteWriter w(out.bytes);
    const PageHeader h = pageHeaderFromFile(request.file);
    w.u8(h.entryEffect);
    w.u8(h.exitEffect);
    w.u8(h.speed);
    w.u8(h.holdTime); // the text page keeps only the low byte
    // Unlike renderedPageEntry, this entry has no leading total length: four header bytes, then
    // the text's length, then the text.
    w.u32(static_cast<std::int64_t>(text.size()));
    w.text(text);
    return out;
}

QImage placeholderPicture(int width, int height, const std::string& areaName)
{
    QImage page = newPagePicture(width, height);
    if (!page.isNull()) {
        QPainter painter(&page);
        // The area's name is drawn in red at the top left as a single line, so a placeholder shows
        // which area it stands for.
        painter.setFont(ledFont(QStringLiteral("Tahoma"), 10));
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromStdString(areaName));
    }
    return page;
}

PageOutput placeholderPage(const ScreenParams& screen, const AreaGeometry& area,
                           const std::string& areaName)
{
    // One page with the fixed placeholder header and no warnings.
    return {renderedPageEntry(placeholderPageHeader(), placeholderPicture(area.width, area.height, areaName), screen,
                              area),
            1,
            {}};
}

} // namespace lv::compiler
