#include "compiler/richtext.h"

#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/pictures.h"
#include "compiler/pixelplanes.h"
#include "compiler/rtfreader.h"
#include "i18n/translate.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace lv::compiler {

namespace {

const QColor kDefaultTextColor(255, 0, 0);
// Qt's HTML reader holds all of a file's text in one document; more than this
// is no LED message and would take gigabytes to lay out. RTF files may be
// larger (pictures in them are skipped); their reader bounds the text itself.
constexpr std::size_t kMaxRichTextHtmlBytes = std::size_t(4) << 20;

// The layout measures fonts on this device: 96 dots per inch, so that a size
// in points gives the pixel size the controllers' fonts were designed at.
QPaintDevice* ledPaintDevice()
{
    static const QImage device = newPagePicture(1, 1);
    return const_cast<QImage*>(&device);
}

void setNilDocument(QTextDocument& document)
{
    document.clear();
    QTextCharFormat format;
    format.setFont(ledFont(QStringLiteral("Tahoma"), 9));
    format.setForeground(kDefaultTextColor);
    QTextCursor(&document).insertText(QStringLiteral("NIL"), format);
}

// One laid-out line in document coordinates.
struct Line {
    double left = 0, top = 0, width = 0, height = 0;
    bool empty = true;
};

std::vector<Line> laidOutLines(QTextDocument& document)
{
    std::vector<Line> lines;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!text)
            continue;
        const QRectF blockRect = layout->blockBoundingRect(block);
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const QRectF natural = line.naturalTextRect();
            Line l;
            l.left = blockRect.left() + natural.left();
            l.top = blockRect.top() + line.y();
            l.width = line.naturalTextWidth();
            l.height = line.height();
            l.empty = line.textLength() == 0 || l.width <= 0;
            lines.push_back(l);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    return lines;
}

int ceilToInt(double v)
{
    return static_cast<int>(std::ceil(v - 1e-6));
}

// Draws the document region `source` (document coordinates) with its top-left
// corner at `at` on a fresh page, and reduces the page to the palette.
void drawRegion(QTextDocument& document, QImage& page, const QRectF& source, QPointF at)
{
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setClipRect(QRectF(at, source.size()));
    painter.translate(at - source.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, kDefaultTextColor);
    context.clip = source;
    document.documentLayout()->draw(&painter, context);
}

int renderPaged(QTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
                const std::function<void(int)>& pageLimit, std::size_t drawn)
{
    // Pages are cut between lines: a line that would cross the page's bottom
    // starts the next page. A page's content runs to the next page's top.
    const std::vector<Line> lines = laidOutLines(document);
    std::vector<double> tops{0.0};
    for (const Line& line : lines) {
        if (line.top > tops.back() && line.top + line.height - tops.back() > h)
            tops.push_back(line.top);
    }
    const double documentHeight = document.documentLayout()->documentSize().height();
    if (pageLimit)
        pageLimit(static_cast<int>(tops.size()));
    for (std::size_t n = 0; n < tops.size() && n < drawn; ++n) {
        const double top = tops[n];
        const double bottom = n + 1 < tops.size() ? tops[n + 1] : std::max(documentHeight, top);
        const int content = static_cast<int>(std::lround(bottom - top));
        QImage picture = newPagePicture(w, h);
        // A signed half, remainder dropped: taller content is clipped equally.
        const int y = (h - content) / 2;
        drawRegion(document, picture, QRectF(0, top, std::max(w, ceilToInt(document.size().width())), content),
                   QPointF(0, y));
        reduceToStandardPalette(picture);
        page(picture);
    }
    return static_cast<int>(tops.size());
}

int renderContinuous(QTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
                     const std::function<void(int)>& pageLimit, std::size_t drawn)
{
    const double height = document.documentLayout()->documentSize().height();
    const std::int64_t pages = std::max<std::int64_t>(1, (std::int64_t(ceilToInt(height)) + h - 1) / h);
    if (pageLimit)
        pageLimit(static_cast<int>(std::min<std::int64_t>(pages, INT32_MAX)));
    const int width = std::max(w, ceilToInt(document.size().width()));
    for (std::int64_t n = 0; n < pages && std::uint64_t(n) < drawn; ++n) {
        QImage picture = newPagePicture(w, h);
        drawRegion(document, picture, QRectF(0, double(n * h), width, h), QPointF(0, 0));
        reduceToStandardPalette(picture);
        page(picture);
    }
    return static_cast<int>(pages);
}

int renderSingleLine(QTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
                     const std::function<void(int)>& pageLimit, std::size_t drawn)
{
    // The lines stand side by side, each centred vertically, and the whole is
    // cut into slices as wide as the area.
    struct Piece {
        Line line;
        std::int64_t x = 0;
        int width = 0;
    };
    std::vector<Piece> pieces;
    std::int64_t total = 0;
    for (const Line& line : laidOutLines(document)) {
        if (line.empty)
            continue;
        Piece p{line, total, ceilToInt(line.width)};
        total += p.width;
        pieces.push_back(p);
    }
    const std::int64_t pages = std::max<std::int64_t>(1, (total + w - 1) / w);
    if (pageLimit)
        pageLimit(static_cast<int>(std::min<std::int64_t>(pages, INT32_MAX)));
    std::size_t first = 0;
    for (std::int64_t n = 0; n < pages && std::uint64_t(n) < drawn; ++n) {
        const std::int64_t left = n * w, right = left + w;
        QImage picture = newPagePicture(w, h);
        while (first < pieces.size() && pieces[first].x + pieces[first].width <= left)
            ++first;
        for (std::size_t i = first; i < pieces.size() && pieces[i].x < right; ++i) {
            const Piece& p = pieces[i];
            const int content = static_cast<int>(std::lround(p.line.height));
            drawRegion(document, picture, QRectF(p.line.left, p.line.top, p.width, content),
                       QPointF(double(p.x - left), (h - content) / 2));
        }
        reduceToStandardPalette(picture);
        page(picture);
    }
    return static_cast<int>(pages);
}

} // namespace

LayoutMode layoutModeOf(const doc::Json& file)
{
    if (doc::readInt64(file, "File_ShowStyle") == 1)
        return LayoutMode::SingleLine;
    if (doc::readInt64(file, "File_Stunt") == 5)
        return LayoutMode::Continuous;
    return LayoutMode::Paged;
}

void prepareLedDocument(QTextDocument& document)
{
    document.documentLayout()->setPaintDevice(ledPaintDevice());
    document.setDocumentMargin(0);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    document.setDefaultFont(font);
}

bool loadRichTextFile(QTextDocument& document, const std::filesystem::path& path, int fileStyle, bool singleLine)
{
    document.clear();
    std::error_code ec;
    std::string bytes, error;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)
        || !platform::readWholeFile(path, bytes, error, kMaxTextFileBytes)) {
        setNilDocument(document);
        return false;
    }
    if (fileStyle == RtfFile) {
        if (!readRtf(bytes, document)) {
            setNilDocument(document);
            return false;
        }
    } else if (bytes.size() > kMaxRichTextHtmlBytes) {
        setNilDocument(document);
        return false;
    } else {
        const QByteArray data = QByteArray::fromStdString(bytes);
        QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
        const QString html = decoder.isValid() ? QString(decoder(data)) : QString::fromUtf8(data);
        document.setHtml(html);
    }
    // Whatever the file asks, a LED is on or off: no smoothing of glyph edges.
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QTextCharFormat crisp;
    crisp.setFontStyleStrategy(QFont::NoAntialias);
    crisp.setFontHintingPreference(QFont::PreferFullHinting);
    all.mergeCharFormat(crisp);
    if (singleLine) {
        QTextBlockFormat noWrap;
        noWrap.setNonBreakableLines(true);
        all.mergeBlockFormat(noWrap);
    }
    return true;
}

namespace {

int render(QTextDocument& document, LayoutMode mode, int width, int height,
           const std::function<void(const QImage&)>& page, const std::function<void(int)>& pageLimit,
           std::size_t drawn)
{
    if (width <= 0 || height <= 0)
        return 0;
    prepareLedDocument(document);
    document.setTextWidth(width);
    switch (mode) {
    case LayoutMode::Paged: return renderPaged(document, width, height, page, pageLimit, drawn);
    case LayoutMode::Continuous: return renderContinuous(document, width, height, page, pageLimit, drawn);
    case LayoutMode::SingleLine: return renderSingleLine(document, width, height, page, pageLimit, drawn);
    }
    return 0;
}

} // namespace

int renderRichTextPages(QTextDocument& document, LayoutMode mode, int width, int height,
                        const std::function<void(const QImage&)>& page, const std::function<void(int)>& pageLimit)
{
    return render(document, mode, width, height, page, pageLimit, SIZE_MAX);
}

QImage firstRichTextPage(QTextDocument& document, LayoutMode mode, int width, int height)
{
    QImage first;
    render(document, mode, width, height, [&](const QImage& page) { first = page; }, {}, 1);
    return first.isNull() ? newPagePicture(width, height) : first;
}

PageOutput RichTextPageBuilder::build(const PageRequest& request) const
{
    const std::string stored = doc::readString(request.file, "File_Name");
    const int style = doc::readInt(request.file, "File_Style");
    const LayoutMode mode = layoutModeOf(request.file);
    QTextDocument document;
    prepareLedDocument(document);
    loadRichTextFile(document, stored.empty() ? std::filesystem::path() : platform::storedPathToNative(stored), style,
                     style != RtfFile && doc::readInt64(request.file, "File_ShowStyle") == 1);

    const PageHeader header = pageHeaderFromFile(request.file);
    const std::size_t pageBytes =
        17 + std::size_t(AlignedRowWidth(request.area.x, request.area.width, request.screen.alignment))
                 * std::size_t(request.area.height) / 8 * std::size_t(request.screen.colors);
    PageOutput out;
    // A document whose pages would not fit in a program file stops the compile
    // before they are drawn.
    auto limit = [&](int pages) {
        if (std::uint64_t(pages) * pageBytes > kMaxProgramFileBytes)
            throw CompileError(formatText(tr("The file %1 gives more pages than a program file can hold."), {stored}));
    };
    out.pages = renderRichTextPages(
        document, mode, request.area.width, request.area.height,
        [&](const QImage& page) {
            const Bytes entry = renderedPageEntry(header, page, request.screen, request.area);
            out.bytes.insert(out.bytes.end(), entry.begin(), entry.end());
        },
        limit);
    return out;
}

} // namespace lv::compiler
