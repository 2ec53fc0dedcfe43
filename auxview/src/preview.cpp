#include "auxview/preview.h"

#include "compiler/areafile.h"
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/pages.h"
#include "compiler/pictures.h"
#include "compiler/pixelplanes.h"
#include "compiler/richtext.h"
#include "document/json.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace lv::auxview {

namespace {

using namespace lv::compiler;

std::string upperExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return ext;
}

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// The first bytes of a file, for its signature.
std::string leadingBytes(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return bytes;
}

// How the text is laid out, by the same rule as the pages the program file
// gets: one line when asked, one tall column for "Move Down", pages otherwise.
LayoutMode layoutModeFor(const PreviewRequest& request, bool singleLine)
{
    doc::Json file = doc::Json::object();
    file["File_ShowStyle"] = singleLine ? 1 : 0;
    file["File_Stunt"] = request.effect;
    return layoutModeOf(file);
}

struct FirstPageDrawn {};

// Only the first page is wanted: drawing stops after it. A document past its
// time shows NIL, as its pages would.
QImage firstPage(RichTextDocument& document, LayoutMode mode, int width, int height)
{
    QImage first;
    try {
        if (!renderRichTextPages(document, mode, width, height, [&](const QImage& page) {
                first = page;
                throw FirstPageDrawn{};
            }))
            return nilPage(width, height);
    } catch (const FirstPageDrawn&) {
    }
    return first.isNull() ? newPagePicture(width, height) : first;
}

QImage plainTextPage(const PreviewRequest& request, const std::string& bytes)
{
    QString text = previewText(bytes, request.singleLine);
    // Only the first page is shown; a longer text is cut where no page of it
    // could be the first.
    if (text.size() > kMaxRichTextCharacters)
        text.truncate(static_cast<qsizetype>(kMaxRichTextCharacters));
    qsizetype at = -1;
    for (int lines = 0; lines < kMaxRichTextParagraphs && (at = text.indexOf(QLatin1Char('\n'), at + 1)) >= 0;)
        ++lines;
    if (at >= 0)
        text.truncate(at);

    RichTextDocument document;
    document.startTimeBudget(kRichTextTimeBudget);
    prepareLedDocument(document);
    QTextCharFormat format;
    format.setFont(ledFont(QStringLiteral("Tahoma"), 9));
    format.setForeground(QColor(255, 0, 0));
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    QTextCursor cursor(&document);
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(format);
    cursor.insertText(text, format);
    return firstPage(document, layoutModeFor(request, request.singleLine), request.width, request.height);
}

QImage richTextPage(const PreviewRequest& request, int style)
{
    const bool singleLine = request.singleLine || style == SingleLineTextFile;
    RichTextDocument document(request.file.filename().string());
    document.startTimeBudget(kRichTextTimeBudget);
    prepareLedDocument(document);
    loadRichTextFile(document, request.file, style, singleLine && style != RtfFile);
    return firstPage(document, layoutModeFor(request, singleLine), request.width, request.height);
}

// No player for Flash movies is maintained any more: the area shows that a
// movie is there and which one.
QImage flashPlaceholder(const PreviewRequest& request)
{
    QImage page = newPagePicture(request.width, request.height);
    QPainter painter(&page);
    painter.setPen(QColor(255, 255, 0));
    painter.drawRect(0, 0, request.width - 1, request.height - 1);
    painter.setFont(ledFont(QStringLiteral("Tahoma"), 9));
    painter.setPen(QColor(255, 0, 0));
    const QRect inside(2, 1, request.width - 4, request.height - 2);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere,
                     QStringLiteral("SWF\n") + QString::fromStdU16String(request.file.filename().u16string()));
    return page;
}

QString fromUtf16(std::string_view bytes, bool bigEndian)
{
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        out[i / 2] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return text;
}

} // namespace

PreviewKind previewKindOf(const std::filesystem::path& file)
{
    const std::string ext = upperExtension(file);
    if (ext == ".TXT")
        return PreviewKind::PlainText;
    if (ext == ".RTF" || ext == ".TXTF" || ext == ".TXTS")
        return PreviewKind::RichText;
    if (ext == ".BMP" || ext == ".JPG" || ext == ".JPEG")
        return PreviewKind::Picture;
    if (ext == ".GIF")
        return PreviewKind::Gif;
    if (ext == ".SWF")
        return PreviewKind::Flash;
    for (const char* video : {".AVI", ".MPG", ".MPEG", ".MOV", ".RM", ".RMVB", ".FLV", ".WMV", ".MP4"})
        if (ext == video)
            return PreviewKind::Video;
    return PreviewKind::None;
}

QString previewText(std::string_view bytes, bool singleLine)
{
    QString text;
    std::string_view utf8 = bytes;
    if (startsWith(utf8, "\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    const QByteArray raw(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QString decoded = QString::fromUtf8(raw);
    if (decoded.toUtf8() == raw)
        text = QString::fromStdString(platform::ansiToUtf8(platform::utf8ToAnsi(std::string(utf8))));
    else if (startsWith(bytes, "\xFF\xFE"))
        text = fromUtf16(bytes.substr(2), false);
    else if (startsWith(bytes, "\xFE\xFF"))
        text = fromUtf16(bytes.substr(2), true);
    else
        text = QString::fromStdString(platform::ansiToUtf8(bytes));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (singleLine)
        text.remove(QLatin1Char('\n'));
    return text;
}

namespace {

// The bytes of a GIF handed to Qt's reader until the time is up, then
// nothing: the reader stops decoding where it stands. A frame of 16 x 16
// pixels may come with megabytes of codes that Qt works through one by one.
class TimedBuffer : public QBuffer {
public:
    TimedBuffer(QByteArray* data, std::chrono::steady_clock::time_point deadline)
        : QBuffer(data), m_deadline(deadline)
    {
    }
    bool overtime() const { return m_overtime; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (std::chrono::steady_clock::now() >= m_deadline) {
            m_overtime = true;
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    std::chrono::steady_clock::time_point m_deadline;
    bool m_overtime = false;
};

} // namespace

GifFrame gifFirstFrame(std::string_view bytes, std::chrono::milliseconds budget)
{
    GifFrame result;
    if (!startsWith(bytes, "GIF"))
        return result;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    TimedBuffer buffer(&data, std::chrono::steady_clock::now() + budget);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    // The frame is checked before it is decoded, and Qt's own limit (in MiB)
    // catches a size the header does not tell.
    reader.setAllocationLimit(static_cast<int>(kMaxPagePixels * 4 >> 20));
    const QSize size = reader.size();
    result.overtime = buffer.overtime();
    if (result.overtime || !size.isValid() || std::int64_t(size.width()) * size.height() > kMaxPagePixels)
        return result;
    const QImage frame = reader.read();
    if (buffer.overtime()) {
        result.overtime = true;
        return result;
    }
    if (frame.isNull())
        return result;
    result.image = newPagePicture(frame.width(), frame.height());
    QPainter painter(&result.image);
    painter.drawImage(0, 0, frame);
    return result;
}

std::string gifOvertimeText(const std::filesystem::path& file, std::chrono::milliseconds budget)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(budget).count();
    return formatText(lv::tr("%1 takes more than %2 seconds to decode: its preview shows NIL."),
                      {file.filename().string(), QString::number(seconds, 'g', 3).toStdString()});
}

QImage finishPreview(const QImage& picture, int width, int height, int colors, int pixelOrder)
{
    QImage out;
    if (picture.isNull()) {
        out = QImage(width, height, QImage::Format_RGB32);
        out.fill(Qt::black);
    } else if (picture.size() == QSize(width, height)) {
        out = picture;
    } else {
        out = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    showInScreenColors(out, colors, pixelOrder);
    return out.convertToFormat(QImage::Format_RGB888);
}

std::optional<QImage> stillPreview(const PreviewRequest& request, std::string* warning)
{
    const int w = request.width, h = request.height;
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxPagePixels)
        return std::nullopt;
    // A name that is not a regular file is no file to preview: a folder has
    // no picture, and a pipe or device would never end.
    if (!regularFileProblem(request.file).empty())
        return std::nullopt;

    QImage picture;
    switch (previewKindOf(request.file)) {
    case PreviewKind::None:
    case PreviewKind::Video:
        return std::nullopt;
    case PreviewKind::PlainText: {
        std::string bytes, error;
        if (!readRegularFile(request.file, kMaxTextFileBytes, bytes, error))
            return std::nullopt;
        picture = plainTextPage(request, bytes);
        break;
    }
    case PreviewKind::RichText: {
        const std::string ext = upperExtension(request.file);
        const int style = ext == ".RTF" ? RtfFile : ext == ".TXTS" ? SingleLineTextFile : RichTextFile;
        if (style == RtfFile && leadingBytes(request.file, 5) != "{\\rtf")
            return std::nullopt;
        picture = richTextPage(request, style);
        break;
    }
    case PreviewKind::Picture:
        picture = picturePage(request.file, w, h);
        break;
    case PreviewKind::Gif: {
        if (leadingBytes(request.file, 3) != "GIF")
            return std::nullopt;
        std::string bytes, error;
        // A GIF that cannot be read previews black, as other pictures do; one
        // that takes longer than rich text may shows NIL, and says why.
        if (readRegularFile(request.file, kMaxPictureFileBytes, bytes, error)) {
            GifFrame frame = gifFirstFrame(bytes, request.timeBudget);
            picture = std::move(frame.image);
            if (frame.overtime) {
                picture = nilPage(w, h);
                if (warning)
                    *warning = gifOvertimeText(request.file, request.timeBudget);
            }
        }
        break;
    }
    case PreviewKind::Flash:
        picture = flashPlaceholder(request);
        break;
    }
    return finishPreview(picture, w, h, request.colors, request.pixelOrder);
}

} // namespace lv::auxview
