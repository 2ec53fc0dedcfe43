#include "compiler/richtext.h"

#include "compiler/areafile.h"
#include "compiler/fonts.h"
#include "compiler/limits.h"
#include "compiler/pictures.h"
#include "compiler/pixelplanes.h"
#include "i18n/translate.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lv::compiler {

namespace {

const QColor kDefaultTextColor(255, 0, 0);

// A band: the part of the document drawn at once, from which the pages inside
// it are copied. Qt draws a document by walking it from its top every time, so
// drawing page by page would cost time in proportion to pages x paragraphs.
constexpr std::int64_t kBandPixels = std::int64_t(2) << 20; // 8 MiB while drawn

// Thrown when the document's time budget is spent.
struct Overtime {};

void checkTime(const RichTextDocument& document)
{
    if (document.pastDeadline())
        throw Overtime{};
}

// The layout measures fonts on this device: 96 dots per inch, so that a size
// in points gives the pixel size the controllers' fonts were designed at.
QPaintDevice* ledPaintDevice()
{
    static const QImage device = newPagePicture(1, 1);
    return const_cast<QImage*>(&device);
}

// Where a paragraph gets a line separator before it is laid out.
//  - Wrapped layouts: Qt's line breaking looks at the whole of a run without a
//    break opportunity for every line it cuts from it (time in the square of
//    its length): such a run gets a separator every kMaxUnbreakableRun
//    characters. Paragraphs that never wrap are laid out once and left alone.
//  - Single line: a paragraph is one line, and every stretch of it drawn
//    walks all its glyphs; a long one is cut into lines of at most
//    kMaxUnbreakableRun characters, before a space where there is one (a line's
//    width counts a leading space, not a trailing one). The lines stand side
//    by side on the pages all the same.
std::vector<int> separatorPlaces(const QTextBlock& block, bool singleLine)
{
    std::vector<int> places;
    const QString text = block.text();
    if (text.size() <= kMaxUnbreakableRun)
        return places;
    auto keepCharacterWhole = [&](qsizetype at) { return at < text.size() && text[at].isLowSurrogate() ? at + 1 : at; };
    if (singleLine) {
        qsizetype start = 0;
        while (text.size() - start > kMaxUnbreakableRun) {
            qsizetype at = start + kMaxUnbreakableRun;
            for (qsizetype back = at; back > start + kMaxUnbreakableRun / 2; --back)
                if (text[back].isSpace()) {
                    at = back;
                    break;
                }
            at = keepCharacterWhole(at);
            places.push_back(block.position() + static_cast<int>(at));
            start = at;
        }
        return places;
    }
    if (block.blockFormat().nonBreakableLines())
        return places;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = lines.toNextBoundary();
        if (end < 0)
            end = text.size();
        for (qsizetype at = start + kMaxUnbreakableRun; at < end; at += kMaxUnbreakableRun) {
            at = keepCharacterWhole(at);
            if (at < end)
                places.push_back(block.position() + static_cast<int>(at));
        }
        start = end;
    }
    return places;
}

void breakLongLines(QTextDocument& document, bool singleLine)
{
    std::vector<int> places;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const std::vector<int> more = separatorPlaces(block, singleLine);
        places.insert(places.end(), more.begin(), more.end());
    }
    // One edit: outside of one, every insertion measures the cursor's place
    // on its line again, which reads the whole paragraph.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertText(QString(QChar::LineSeparator));
    }
    cursor.endEditBlock();
}

// Keeps each paragraph's shaped glyphs after layout: otherwise every drawing
// of a paragraph shapes all of it again.
void keepGlyphs(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (QTextLayout* layout = block.layout())
            layout->setCacheEnabled(true);
}

// Qt lays a document out in steps as its parts are asked for; asking paragraph
// by paragraph lets the time budget be checked between the steps.
void layOut(RichTextDocument& document)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        checkTime(document);
    }
    layout->documentSize();
    checkTime(document);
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

int roundToInt(double v)
{
    return static_cast<int>(std::lround(v));
}

// Draws the document a band at a time and copies page regions out of the band.
class BandPainter {
public:
    // bandFor gives the document region to draw for a region that is needed
    // (it must contain it).
    BandPainter(RichTextDocument& document, std::function<QRect(const QRect&)> bandFor)
        : m_document(document), m_bandFor(std::move(bandFor))
    {
    }

    // Copies the document region source to the page with its top-left corner at `at`.
    void copy(QImage& page, const QRect& source, QPoint at)
    {
        if (source.isEmpty())
            return;
        if (m_band.isNull() || !m_rect.contains(source))
            draw(m_bandFor(source));
        for (int y = 0; y < source.height(); ++y) {
            const int to = at.y() + y;
            if (to < 0 || to >= page.height())
                continue;
            int fromX = source.left() - m_rect.left(), toX = at.x(), columns = source.width();
            if (toX < 0) {
                fromX -= toX;
                columns += toX;
                toX = 0;
            }
            columns = std::min(columns, page.width() - toX);
            if (columns <= 0)
                continue;
            const auto* from = reinterpret_cast<const QRgb*>(m_band.constScanLine(source.top() - m_rect.top() + y));
            auto* into = reinterpret_cast<QRgb*>(page.scanLine(to));
            std::memcpy(into + toX, from + fromX, sizeof(QRgb) * std::size_t(columns));
        }
    }

private:
    void draw(const QRect& rect)
    {
        checkTime(m_document);
        m_rect = rect;
        m_band = newPagePicture(rect.width(), rect.height());
        {
            QPainter painter(&m_band);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            painter.translate(-rect.topLeft());
            painter.setClipRect(rect);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, kDefaultTextColor);
            context.clip = QRectF(rect);
            m_document.documentLayout()->draw(&painter, context);
        }
        reduceToStandardPalette(m_band);
    }

    RichTextDocument& m_document;
    std::function<QRect(const QRect&)> m_bandFor;
    QImage m_band;
    QRect m_rect;
};

// Bands as wide as the area and as tall as the band size allows, down to the
// document's bottom at most.
std::function<QRect(const QRect&)> areaWideBands(QTextDocument& document, int w)
{
    const int bottom = ceilToInt(document.documentLayout()->documentSize().height());
    return [w, bottom](const QRect& need) {
        const auto rows = std::max<std::int64_t>(
            need.height(), std::min<std::int64_t>(kBandPixels / std::max(1, w), std::int64_t(bottom) - need.top()));
        return QRect(0, need.top(), w, static_cast<int>(std::min<std::int64_t>(rows, INT32_MAX / 2)));
    };
}

int renderPaged(RichTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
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
    BandPainter bands(document, areaWideBands(document, w));
    for (std::size_t n = 0; n < tops.size() && n < drawn; ++n) {
        checkTime(document);
        const double top = tops[n];
        const double bottom = n + 1 < tops.size() ? tops[n + 1] : std::max(documentHeight, top);
        const int content = roundToInt(bottom - top);
        // Centred: a signed half, remainder dropped, so that taller content is
        // clipped equally at top and bottom.
        const int y = (h - content) / 2;
        const int skipped = std::max(0, -y);
        QImage picture = newPagePicture(w, h);
        const int rows = std::min(content - skipped, h - std::max(0, y));
        bands.copy(picture, QRect(0, roundToInt(top) + skipped, w, rows), QPoint(0, std::max(0, y)));
        page(picture);
    }
    return static_cast<int>(tops.size());
}

int renderContinuous(RichTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
                     const std::function<void(int)>& pageLimit, std::size_t drawn)
{
    const double height = document.documentLayout()->documentSize().height();
    const std::int64_t pages = std::max<std::int64_t>(1, (std::int64_t(ceilToInt(height)) + h - 1) / h);
    if (pageLimit)
        pageLimit(static_cast<int>(std::min<std::int64_t>(pages, INT32_MAX)));
    BandPainter bands(document, areaWideBands(document, w));
    for (std::int64_t n = 0; n < pages && std::uint64_t(n) < drawn; ++n) {
        checkTime(document);
        QImage picture = newPagePicture(w, h);
        bands.copy(picture, QRect(0, static_cast<int>(n * h), w, h), QPoint(0, 0));
        page(picture);
    }
    return static_cast<int>(pages);
}

int renderSingleLine(RichTextDocument& document, int w, int h, const std::function<void(const QImage&)>& page,
                     const std::function<void(int)>& pageLimit, std::size_t drawn)
{
    // The lines stand side by side, each centred vertically, and the whole is
    // cut into slices as wide as the area.
    struct Piece {
        QRect rect;        // the line in the document
        std::int64_t x = 0; // where it starts in the long line
    };
    std::vector<Piece> pieces;
    std::int64_t total = 0;
    for (const Line& line : laidOutLines(document)) {
        if (line.empty)
            continue;
        const Piece p{QRect(static_cast<int>(std::floor(line.left)), roundToInt(line.top), ceilToInt(line.width),
                            std::max(1, roundToInt(line.height))),
                      total};
        total += p.rect.width();
        pieces.push_back(p);
    }
    const std::int64_t pages = std::max<std::int64_t>(1, (total + w - 1) / w);
    if (pageLimit)
        pageLimit(static_cast<int>(std::min<std::int64_t>(pages, INT32_MAX)));

    // A band holds as many whole lines, from the one needed on, as fit; a line
    // too long for a band of its own is drawn a stretch at a time.
    std::size_t current = 0;
    BandPainter bands(document, [&](const QRect& need) {
        QRect band = pieces[current].rect;
        if (std::int64_t(band.width()) * band.height() > kBandPixels) {
            const auto columns = std::max<std::int64_t>(need.width(), kBandPixels / std::max(1, need.height()));
            return QRect(need.left(), need.top(), static_cast<int>(std::min<std::int64_t>(columns, INT32_MAX / 2)),
                         need.height());
        }
        for (std::size_t k = current + 1; k < pieces.size(); ++k) {
            const QRect grown = band | pieces[k].rect;
            if (std::int64_t(grown.width()) * grown.height() > kBandPixels)
                break;
            band = grown;
        }
        return band;
    });

    std::size_t first = 0;
    for (std::int64_t n = 0; n < pages && std::uint64_t(n) < drawn; ++n) {
        checkTime(document);
        const std::int64_t left = n * w, right = left + w;
        QImage picture = newPagePicture(w, h);
        while (first < pieces.size() && pieces[first].x + pieces[first].rect.width() <= left)
            ++first;
        for (std::size_t i = first; i < pieces.size() && pieces[i].x < right; ++i) {
            const Piece& p = pieces[i];
            const int content = p.rect.height();
            const int y = (h - content) / 2;
            // The part of the line on this page, in document coordinates.
            const std::int64_t from = std::max<std::int64_t>(left, p.x), to = std::min<std::int64_t>(right, p.x + p.rect.width());
            const int skipped = std::max(0, -y);
            const QRect source(p.rect.left() + static_cast<int>(from - p.x), p.rect.top() + skipped,
                               static_cast<int>(to - from), std::min(content - skipped, h - std::max(0, y)));
            current = i;
            bands.copy(picture, source, QPoint(static_cast<int>(from - left), std::max(0, y)));
        }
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

namespace {

std::optional<int> render(RichTextDocument& document, LayoutMode mode, int width, int height,
                          const std::function<void(const QImage&)>& page, const std::function<void(int)>& pageLimit,
                          std::size_t drawn)
{
    if (width <= 0 || height <= 0)
        return 0;
    try {
        checkTime(document);
        // Nothing is laid out while the document is prepared.
        document.holdLayout();
        prepareLedDocument(document);
        breakLongLines(document, mode == LayoutMode::SingleLine);
        keepGlyphs(document);
        document.setTextWidth(width);
        layOut(document);
        switch (mode) {
        case LayoutMode::Paged: return renderPaged(document, width, height, page, pageLimit, drawn);
        case LayoutMode::Continuous: return renderContinuous(document, width, height, page, pageLimit, drawn);
        case LayoutMode::SingleLine: return renderSingleLine(document, width, height, page, pageLimit, drawn);
        }
        return 0;
    } catch (const Overtime&) {
        document.reportOvertime();
        return std::nullopt;
    }
}

} // namespace

std::optional<int> renderRichTextPages(RichTextDocument& document, LayoutMode mode, int width, int height,
                                       const std::function<void(const QImage&)>& page,
                                       const std::function<void(int)>& pageLimit)
{
    return render(document, mode, width, height, page, pageLimit, SIZE_MAX);
}

QImage firstRichTextPage(RichTextDocument& document, LayoutMode mode, int width, int height)
{
    QImage first;
    const auto keep = [&](const QImage& page) { first = page; };
    if (!render(document, mode, width, height, keep, {}, 1)) {
        // Out of time: the page shows what the controller would be sent.
        RichTextDocument nil;
        setNilDocument(nil);
        first = QImage();
        render(nil, mode, width, height, keep, {}, 1);
    }
    return first.isNull() ? newPagePicture(width, height) : first;
}

PageOutput RichTextPageBuilder::build(const PageRequest& request) const
{
    const AreaFile file = findAreaFile(request.file, request.areaName);
    const int style = doc::readInt(request.file, "File_Style");
    const LayoutMode mode = layoutModeOf(request.file);
    RichTextDocument document(file.stored);
    document.startTimeBudget(m_timeBudget);
    prepareLedDocument(document);
    if (file.stored.empty()) {
        setNilDocument(document);
        document.addWarning(formatText(tr("A file of area \"%1\" names no file: its page shows NIL."),
                                       {request.areaName}));
    } else {
        loadRichTextFile(document, file.path, style,
                         style != RtfFile && doc::readInt64(request.file, "File_ShowStyle") == 1);
    }

    const PageHeader header = pageHeaderFromFile(request.file);
    const std::size_t pageBytes =
        17 + std::size_t(AlignedRowWidth(request.area.x, request.area.width, request.screen.alignment))
                 * std::size_t(request.area.height) / 8 * std::size_t(request.screen.colors);
    PageOutput out;
    const auto append = [&](const QImage& page) {
        const Bytes entry = renderedPageEntry(header, page, request.screen, request.area);
        out.bytes.insert(out.bytes.end(), entry.begin(), entry.end());
    };
    // A document whose pages would not fit in a program file stops the compile
    // before they are drawn.
    const auto limit = [&](int pages) {
        if (std::uint64_t(pages) * pageBytes > kMaxProgramFileBytes)
            throw CompileError(
                formatText(tr("The file %1 gives more pages than a program file can hold."), {file.stored}));
    };
    std::optional<int> pages = renderRichTextPages(document, mode, request.area.width, request.area.height, append, limit);
    if (!pages) {
        // Out of time: what was drawn goes, the NIL page comes instead.
        out.bytes.clear();
        RichTextDocument nil;
        setNilDocument(nil);
        pages = renderRichTextPages(nil, mode, request.area.width, request.area.height, append, limit);
    }
    out.pages = pages.value_or(0);
    out.warnings = document.warnings();
    return out;
}

} // namespace lv::compiler
