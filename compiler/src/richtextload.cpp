// Reading rich-text files into a document: RTF through the program's reader,
// .TXTF/.TXTS through Qt's HTML reader once the file has been found to be Qt
// rich text within the rich-text limits.
#include "compiler/richtext.h"

#include "compiler/areafile.h"
#include "compiler/fonts.h"
#include "compiler/htmlcheck.h"
#include "compiler/limits.h"
#include "compiler/rtfreader.h"
#include "i18n/translate.h"

#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace lv::compiler {

namespace {

// Every failure path below ends in the red NIL text plus one warning, so a page never shows part
// of a file that broke a limit.
void showNil(RichTextDocument& document, const std::string& warning)
{
    setNilDocument(document);
    document.addWarning(warning);
}

// Counts the tables enclosing a position by walking from the innermost frame at that position up
// through its parents. The root frame and plain frames add nothing, so a paragraph in a cell of a
// table inside another table's cell gives 2.
int tableDepth(const QTextDocument& document, int position)
{
    int depth = 0;
    for (QTextFrame* frame = document.frameAt(position); frame; frame = frame->parentFrame())
        if (qobject_cast<QTextTable*>(frame))
            ++depth;
    return depth;
}

// What the laid-out document would be beyond: tables within tables, the
// amount of text, paragraphs. Empty when within the limits.
std::string shapeProblem(const QTextDocument& document)
{
    // Blocks are checked one at a time and the first limit passed is returned at once, so a huge
    // document is not walked to its end and the message names only the first problem found.
    int paragraphs = 0;
    std::int64_t weighted = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (++paragraphs > kMaxRichTextParagraphs)
            return formatText(tr("more than %1 paragraphs"), {std::to_string(kMaxRichTextParagraphs)});
        const int depth = tableDepth(document, block.position());
        if (depth > kMaxTableNesting)
            return formatText(tr("tables nested more than %1 deep"), {std::to_string(kMaxTableNesting)});
        // Each enclosing table triples a block's weight. A block of length 11 (Qt counts its
        // paragraph separator) at depth 2 adds 11 * 9 = 99. The nesting check above has already
        // returned for deeper blocks, so this loop runs at most kMaxTableNesting times.
        std::int64_t weight = 1;
        for (int i = 0; i < depth; ++i)
            weight *= 3;
        weighted += std::int64_t(block.length()) * weight;
        if (weighted > kMaxRichTextCharacters)
            return formatText(tr("more than %1 characters (each level of tables within tables counts a character "
                                 "three times)"),
                              {std::to_string(kMaxRichTextCharacters)});
    }
    return {};
}

// Counts distinct fonts by QFont::key over all fragments. A character format index already seen is
// skipped, so each format's font is read once however many fragments share it, and two formats
// with equal font keys count as one font.
std::string fontProblem(const QTextDocument& document)
{
    std::set<int> formats;
    std::set<QString> fonts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!formats.insert(fragment.charFormatIndex()).second)
                continue;
            fonts.insert(fragment.charFormat().font().key());
            if (fonts.size() > std::size_t(kMaxRichTextFonts))
                return formatText(tr("more than %1 different fonts"), {std::to_string(kMaxRichTextFonts)});
        }
    return {};
}

// ---- sizes and lengths cut to the rich-text limits ----
// Qt lays out in fixed point; far beyond any LED page its numbers overflow.
// The RTF reader keeps its values within the same bounds.

bool clampNumber(QTextFormat& format, int property, double low, double high)
{
    // Returns whether the format was changed. Only Double, Float and Int values are checked; a
    // property stored as any other type is left as it is.
    if (!format.hasProperty(property))
        return false;
    const QVariant value = format.property(property);
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = value.toDouble();
        // A NaN is removed rather than clamped, so the property falls back to Qt's default.
        if (std::isnan(v)) {
            format.clearProperty(property);
            return true;
        }
        if (v < low || v > high) {
            format.setProperty(property, std::clamp(v, low, high));
            return true;
        }
    } else if (type == QMetaType::Int) {
        const int v = value.toInt();
        if (v < low || v > high) {
            // The bounds are doubles, so the int is clamped as a double and cast back; the result
            // is within the int's range because both bounds are.
            format.setProperty(property, static_cast<int>(std::clamp<double>(v, low, high)));
            return true;
        }
    }
    return false;
}

// Only fixed lengths hold an absolute size; percentage and variable lengths pass through
// unchanged. `changed` is only ever set, never cleared, so one flag can gather several calls.
QTextLength clampLength(const QTextLength& length, bool& changed)
{
    if (length.type() != QTextLength::FixedLength)
        return length;
    const double v = length.rawValue();
    // NaN becomes 0. For example, a fixed length of 3 times the limit comes back as exactly the
    // limit.
    const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, -kMaxRichTextLength, kMaxRichTextLength);
    if (clamped == v)
        return length;
    changed = true;
    return QTextLength(QTextLength::FixedLength, clamped);
}

// For properties stored as a QTextLength rather than a plain number.
bool clampLengthProperty(QTextFormat& format, int property)
{
    if (!format.hasProperty(property))
        return false;
    bool changed = false;
    const QTextLength length = clampLength(format.lengthProperty(property), changed);
    if (changed)
        format.setProperty(property, length);
    return changed;
}

// The default lower bound lets negative margins, indents and spacing down to minus the limit.
// Passing 0 forbids negatives where they make no sense, such as image sizes, paddings and borders.
bool clampLengths(QTextFormat& format, std::initializer_list<int> properties, double low = -kMaxRichTextLength)
{
    bool changed = false;
    for (int p : properties)
        changed |= clampNumber(format, p, low, kMaxRichTextLength);
    return changed;
}

bool clampCharFormat(QTextCharFormat& format)
{
    // Sizes are never negative. The pixel bound is the point bound at 96 dpi (points * 96 / 72 =
    // points * 4 / 3).
    bool changed = clampNumber(format, QTextFormat::FontPointSize, 0, kMaxRichTextFontPoints);
    changed |= clampNumber(format, QTextFormat::FontPixelSize, 0, kMaxRichTextFontPoints * 4 / 3);
    changed |= clampLengths(format, {QTextFormat::FontLetterSpacing, QTextFormat::FontWordSpacing});
    changed |= clampLengths(format, {QTextFormat::ImageWidth, QTextFormat::ImageHeight}, 0);
    // Cell paddings and borders live in a table cell's character format, which is why the cell
    // loop in clampFormats passes cell formats through this function too.
    changed |= clampLengths(format, {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                                     QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding,
                                     QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                                     QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder},
                            0);
    return changed;
}

// A picture's size as Qt would lay it out (the picture's own size, or the
// width or height the file gives with the other kept in proportion), made
// explicit and fitted within kMaxRichTextLength a side. Qt's layout breaks down
// on a line taller than its fixed point reaches (a 1 x 1000000 picture held it
// for minutes), and a size taken from the picture is no format property the
// other limits see. Reads the picture (through the document's resource loader).
bool fitPicture(QTextDocument& document, QTextCharFormat& format)
{
    QTextImageFormat image = format.toImageFormat();
    const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
    const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
    double width = hasWidth ? image.width() : 0, height = hasHeight ? image.height() : 0;
    if (!hasWidth || !hasHeight) {
        QString name = image.name();
        // The image name is turned into a URL for the lookup, so a Qt resource path ":/..." is
        // given the "qrc" scheme first.
        if (name.startsWith(QLatin1String(":/")))
            name.prepend(QLatin1String("qrc"));
        const QVariant picture = document.resource(QTextDocument::ImageResource, QUrl(name));
        QSizeF natural;
        // A picture of any other variant type leaves the natural size at 0 x 0. With neither side
        // given in the file, it is then written out as 0 x 0.
        if (picture.metaType().id() == QMetaType::QPixmap)
            natural = picture.value<QPixmap>().size();
        else if (picture.metaType().id() == QMetaType::QImage)
            natural = picture.value<QImage>().size();
        if (!hasWidth && !hasHeight) {
            width = natural.width();
            height = natural.height();
        } else if (!hasWidth) {
            // The missing side keeps the picture's proportions. For example, a 200 x 100 picture
            // given height 50 gets width 50 * 200 / 100 = 100. A zero natural side gives 0 rather
            // than dividing by it.
            width = natural.height() > 0 ? height * natural.width() / natural.height() : 0;
        } else {
            height = natural.width() > 0 ? width * natural.height() / natural.width() : 0;
        }
    }
    // Both sides shrink by the same factor, never grow, so the larger side lands on the limit. A
    // side 4 times the limit gives scale 0.25 and both sides are quartered. The max(1.0, ...)
    // keeps a zero side from dividing by zero.
    const double scale = std::min({1.0, kMaxRichTextLength / std::max(1.0, width), kMaxRichTextLength / std::max(1.0, height)});
    // Only a picture whose file gave both sides, already within the limit, is left as it is. Any
    // side taken from the picture itself is written into the format, so every later check sees it.
    if (hasWidth && hasHeight && scale == 1.0)
        return false;
    image.setWidth(std::round(width * scale));
    image.setHeight(std::round(height * scale));
    format = image;
    return true;
}

bool clampBlockFormat(QTextBlockFormat& format)
{
    bool changed = clampLengths(format, {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin,
                                         QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin,
                                         QTextFormat::TextIndent});
    // A line height in per cent of the font's is kept within ten times it, one
    // in pixels within the length limit: no line comes near Qt's fixed point.
    if (format.intProperty(QTextFormat::LineHeightType) == QTextBlockFormat::ProportionalHeight)
        changed |= clampNumber(format, QTextFormat::LineHeight, 0, 1000);
    else
        changed |= clampLengths(format, {QTextFormat::LineHeight});
    // BlockIndent counts indent steps rather than holding a length, so it gets a step bound
    // instead of the length limit.
    changed |= clampNumber(format, QTextFormat::BlockIndent, 0, 100);
    // The rule width is a QTextLength, so it takes the length-property path rather than the number
    // path.
    changed |= clampLengthProperty(format, QTextFormat::BlockTrailingHorizontalRulerWidth);
    return changed;
}

bool clampFrameFormat(QTextFrameFormat& format)
{
    bool changed = clampLengths(format,
                                {QTextFormat::FrameBorder, QTextFormat::FrameMargin, QTextFormat::FramePadding,
                                 QTextFormat::FrameTopMargin, QTextFormat::FrameBottomMargin,
                                 QTextFormat::FrameLeftMargin, QTextFormat::FrameRightMargin,
                                 QTextFormat::TableCellSpacing, QTextFormat::TableCellPadding},
                                0);
    // Frame width and height are QTextLength values; a percentage passes through unchanged.
    changed |= clampLengthProperty(format, QTextFormat::FrameWidth);
    changed |= clampLengthProperty(format, QTextFormat::FrameHeight);
    // Column constraints are a list of lengths. Each fixed one is clamped, and the list is written
    // back only if one of them moved.
    if (format.hasProperty(QTextFormat::TableColumnWidthConstraints)) {
        QList<QTextLength> columns = format.lengthVectorProperty(QTextFormat::TableColumnWidthConstraints);
        bool columnsChanged = false;
        for (QTextLength& column : columns)
            column = clampLength(column, columnsChanged);
        if (columnsChanged) {
            format.setProperty(QTextFormat::TableColumnWidthConstraints, columns);
            changed = true;
        }
    }
    return changed;
}

void clampFormats(QTextDocument& document)
{
    // Gathered first: changing a format may merge fragments under an iterator.
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> blocks;
    // Fragments are kept by position and length rather than by iterator. Setting a character
    // format does not change the text, so these positions stay valid while the formats are
    // applied.
    std::vector<std::tuple<int, int, QTextCharFormat>> fragments;
    std::set<QTextList*> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (clampBlockFormat(blockFormat))
            blocks.emplace_back(block, blockFormat);
        // A list spans several blocks; the set holds each list once.
        if (QTextList* list = block.textList())
            lists.insert(list);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat charFormat = fragment.charFormat();
            bool changed = clampCharFormat(charFormat);
            if (charFormat.isImageFormat())
                changed |= fitPicture(document, charFormat);
            if (changed)
                fragments.emplace_back(fragment.position(), fragment.length(), charFormat);
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock(); // one edit, not one per change (each would read its paragraph again)
    for (auto& [block, format] : blocks) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    for (auto& [position, length, format] : fragments) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    // List formats belong to the list objects, not to text, so they are set outside the cursor's
    // edit block.
    for (QTextList* list : lists) {
        QTextListFormat format = list->format();
        if (clampNumber(format, QTextFormat::ListIndent, 0, 100))
            list->setFormat(format);
    }
    // Frames and tables, and the cells of tables.
    std::vector<QTextFrame*> frames{document.rootFrame()};
    // An explicit stack walks every frame depth-first without recursion. Each frame and its child
    // frames are visited once.
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        QTextFrameFormat format = frame->frameFormat();
        if (clampFrameFormat(format))
            frame->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(frame))
            for (int row = 0; row < table->rows(); ++row)
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    QTextCharFormat cellFormat = cell.format();
                    // cellAt returns a spanned cell at every position it covers. Only at its own
                    // top-left row and column is it clamped, so each cell is changed once.
                    if (cell.row() == row && cell.column() == column && clampCharFormat(cellFormat))
                        cell.setFormat(cellFormat);
                }
        for (QTextFrame* child : frame->childFrames())
            frames.push_back(child);
    }
}

// Whatever the file asks, a LED is on or off: no smoothing of glyph edges.
// A subtitle's paragraphs never wrap.
void finishDocument(QTextDocument& document, bool singleLine)
{
    // Merged over the whole document, so every other character and block property the file set
    // stays as it was.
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
}

// The shared NIL warning for files beyond a limit; `what` names the limit passed.
std::string beyondLimits(const RichTextDocument& document, const std::string& what)
{
    return formatText(tr("%1 is beyond the rich-text limits (%2): its page shows NIL."), {document.fileName(), what});
}

} // namespace

// clear() drops the previous text and formats before the red 9-point "NIL" is inserted with the
// font from ledFont.
void setNilDocument(QTextDocument& document)
{
    document.clear();
    QTextCharFormat format;
    format.setFont(ledFont(QStringLiteral("Tahoma"), 9));
    format.setForeground(QColor(255, 0, 0));
    QTextCursor(&document).insertText(QStringLiteral("NIL"), format);
}

bool loadRichTextHtml(RichTextDocument& document, std::string_view bytes, bool singleLine)
{
    // Held again before the HTML is read, so neither setHtml nor the format edits below trigger a
    // layout.
    document.holdLayout();
    const HtmlText html = decodeQtHtml(bytes);
    // A non-empty problem rejects the bytes before Qt parses anything, and the problem's text is
    // shown in the warning.
    if (!html.problem.empty()) {
        showNil(document, formatText(tr("%1 is not Qt rich text (%2): its page shows NIL."),
                                     {document.fileName(), html.problem}));
        return false;
    }
    // Before Qt reads a single tag.
    const HtmlShape shape = scanHtmlShape(html.text);
    std::string problem;
    // Only the first limit exceeded is reported, checked in the order elements, then nesting, then
    // table cells.
    if (shape.elements > kMaxHtmlElements)
        problem = formatText(tr("more than %1 HTML elements"), {std::to_string(kMaxHtmlElements)});
    else if (shape.depth > kMaxHtmlNesting)
        problem = formatText(tr("HTML elements nested more than %1 deep"), {std::to_string(kMaxHtmlNesting)});
    else if (shape.tableCells > kMaxHtmlTableCells)
        problem = formatText(tr("tables of more than %1 cells in all"), {std::to_string(kMaxHtmlTableCells)});
    if (!problem.empty()) {
        showNil(document, beyondLimits(document, problem));
        return false;
    }
    // Qt builds the document here, and pictures may already be requested through the document's
    // resource loader.
    document.setHtml(html.text);
    // pastDeadline is only ever true once startTimeBudget has set a deadline; without one the
    // parse is never cut off. The overtime warning is given at most once per document.
    if (document.pastDeadline()) {
        document.reportOvertime();
        setNilDocument(document);
        return false;
    }
    // Before anything is laid out.
    problem = shapeProblem(document);
    if (problem.empty()) {
        clampFormats(document);
        problem = fontProblem(document);
    }
    if (!problem.empty()) {
        showNil(document, beyondLimits(document, problem));
        return false;
    }
    // Reached only when every limit holds; each failure above has already put NIL in the document.
    finishDocument(document, singleLine);
    return true;
}

bool loadRichTextFile(RichTextDocument& document, const std::filesystem::path& path, int fileStyle, bool singleLine)
{
    document.holdLayout();
    document.clear();
    std::error_code ec;
    // The error_code form of status does not throw. Any failure other than not_found falls through
    // to readRegularFile, which reports its own reason.
    if (path.empty() || std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) {
        showNil(document, formatText(tr("%1 is missing: its page shows NIL."), {document.fileName()}));
        return false;
    }
    std::string bytes, error;
    // RTF and HTML files have separate size limits; the file is refused before any byte is parsed.
    if (!readRegularFile(path, fileStyle == RtfFile ? kMaxRtfFileBytes : kMaxRichTextHtmlBytes, bytes, error)) {
        showNil(document,
                formatText(tr("%1 cannot be read (%2): its page shows NIL."), {document.fileName(), error}));
        return false;
    }
    if (fileStyle != RtfFile) {
        // Relative picture names resolve against the file's own folder. Only HTML styles need
        // this, since the RTF reader skips \pict groups.
        document.setPictureFolder(path.parent_path());
        return loadRichTextHtml(document, bytes, singleLine);
    }
    // readRtf returns false only when the bytes lack the "{\rtf" opening, which is what the
    // warning names.
    if (!readRtf(bytes, document)) {
        showNil(document, formatText(tr("%1 is not an RTF file (it does not begin with {\\rtf): its page shows NIL."),
                                     {document.fileName()}));
        return false;
    }
    finishDocument(document, singleLine);
    return true;
}

} // namespace lv::compiler
