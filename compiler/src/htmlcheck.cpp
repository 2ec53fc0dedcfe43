#include "compiler/htmlcheck.h"

#include "compiler/limits.h"
#include "i18n/translate.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace lv::compiler {

namespace {

// The element names of the HTML Qt's rich text reads: a file whose first tag
// is one of these is taken for Qt rich text.
constexpr std::string_view kQtHtmlElements[] = {
    "a",     "address", "b",    "big",    "blockquote", "body",  "br",     "caption", "center", "cite",
    "code",  "dd",      "dfn",  "div",    "dl",         "dt",    "em",     "font",    "h1",     "h2",
    "h3",    "h4",      "h5",   "h6",     "head",       "hr",    "html",   "i",       "img",    "kbd",
    "li",    "link",    "meta", "nobr",   "ol",         "p",     "pre",    "qt",      "s",      "samp",
    "small", "span",    "strong", "style", "sub",       "sup",   "table",  "tbody",   "td",     "tfoot",
    "th",    "thead",   "title", "tr",    "tt",         "u",     "ul",     "var",     "del",    "ins",
};

bool beginsWithMarkup(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QChar(0xFEFF) || text[i].isSpace()))
        ++i;
    const QStringView rest = text.mid(i);
    if (rest.startsWith(u"<!--") || rest.startsWith(u"<!doctype", Qt::CaseInsensitive)
        || rest.startsWith(u"<?xml", Qt::CaseInsensitive))
        return true;
    if (!rest.startsWith(u'<'))
        return false;
    std::string name;
    qsizetype j = 1;
    while (j < rest.size() && j < 16 && rest[j].unicode() < 128 && rest[j].isLetterOrNumber())
        name += static_cast<char>(rest[j++].toLower().unicode());
    if (name.empty() || j >= rest.size() || !(rest[j] == u'>' || rest[j] == u'/' || rest[j].isSpace()))
        return false;
    return std::find(std::begin(kQtHtmlElements), std::end(kQtHtmlElements), name) != std::end(kQtHtmlElements);
}

// ---- the scan: Qt's HTML reader (QTextHtmlParser) followed tag by tag ----

// The elements whose place in the tree the reader decides by rule.
enum class Kind { Other, Table, Tr, Td, Th, Thead, Tbody, Tfoot, Caption, Dd, Dt, Dl, Body, Head, P, Li, Void };

Kind kindOf(const QString& tag)
{
    static const std::array<std::pair<const char16_t*, Kind>, 19> kinds = {{
        {u"table", Kind::Table}, {u"tr", Kind::Tr},         {u"td", Kind::Td},     {u"th", Kind::Th},
        {u"thead", Kind::Thead}, {u"tbody", Kind::Tbody},   {u"tfoot", Kind::Tfoot}, {u"caption", Kind::Caption},
        {u"dd", Kind::Dd},       {u"dt", Kind::Dt},         {u"dl", Kind::Dl},     {u"body", Kind::Body},
        {u"head", Kind::Head},   {u"p", Kind::P},           {u"li", Kind::Li},     {u"img", Kind::Void},
        {u"hr", Kind::Void},     {u"br", Kind::Void},       {u"meta", Kind::Void},
    }};
    for (const auto& [name, kind] : kinds)
        if (tag == QStringView(name))
            return kind;
    return Kind::Other;
}

// Where the reader lets an element stand: a cell only in a row, a row only in
// a table or a row group, and so on. It closes open elements until one allows it.
bool allowedIn(Kind child, Kind parent)
{
    switch (child) {
    case Kind::Dd: return parent == Kind::Dt || parent == Kind::Dl;
    case Kind::Dt: return parent == Kind::Dl;
    case Kind::Tr: return parent == Kind::Table || parent == Kind::Thead || parent == Kind::Tbody || parent == Kind::Tfoot;
    case Kind::Th:
    case Kind::Td: return parent == Kind::Tr;
    case Kind::Thead:
    case Kind::Tbody:
    case Kind::Tfoot:
    case Kind::Caption: return parent == Kind::Table;
    case Kind::Body: return parent != Kind::Head;
    default: return true;
    }
}

// A table as the reader sizes it: one column per cell and column span, rows in
// order, and cells of later rows moved right past the row spans above them.
struct TableGrid {
    struct Span {
        std::int64_t row = 0, rowSpan = 0, colSpan = 0;
    };
    std::int64_t rows = 0, columns = 0, colsInRow = 0;
    std::vector<Span> spanForColumn;

    std::int64_t cells() const { return rows * columns; }
};

struct Open {
    QString tag;
    Kind kind;
    int table = -1; // a table: its grid; a row: the grid it is a row of (-1: none)
};

class Scanner {
public:
    explicit Scanner(QStringView text) : m_txt(text), m_len(text.size()) {}

    HtmlShape run()
    {
        while (m_pos < m_len && !stopped()) {
            if (m_txt[m_pos++] == u'<')
                parseTag();
        }
        return m_shape;
    }

private:
    bool stopped() const
    {
        return m_shape.elements > kMaxHtmlElements || m_shape.depth > kMaxHtmlNesting
               || m_shape.tableCells > kMaxHtmlTableCells;
    }

    bool hasPrefix(char16_t c, qsizetype lookahead = 0) const
    {
        return m_pos + lookahead < m_len && m_txt[m_pos + lookahead] == c;
    }

    void eatSpace()
    {
        while (m_pos < m_len && m_txt[m_pos].isSpace() && m_txt[m_pos] != QChar::ParagraphSeparator)
            ++m_pos;
    }

    // An entity after '&'. Only numeric ones are resolved: named entities never
    // give the ASCII letters, digits or spaces that tag names and spans are made
    // of, and where one is left as it is the words still end where the reader's do.
    QString parseEntity()
    {
        const qsizetype recover = m_pos;
        qsizetype length = 0;
        bool failed = false;
        while (m_pos < m_len) {
            const QChar c = m_txt[m_pos++];
            if (c.isSpace() || m_pos - recover > 9) {
                failed = true;
                break;
            }
            if (c == u';')
                break;
            ++length;
        }
        if (!failed && length > 1 && m_txt[recover] == u'#') {
            QStringView number = m_txt.mid(recover + 1, length - 1);
            int base = 10;
            if (number.at(0).toLower() == u'x') {
                number = number.mid(1);
                base = 16;
            }
            bool ok = false;
            const uint code = number.toUInt(&ok, base);
            if (ok)
                return code <= 0x10FFFF ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1)
                                        : QString(QChar::ReplacementCharacter);
        }
        m_pos = recover;
        return QStringLiteral("&");
    }

    QString parseWord()
    {
        QString word;
        if (hasPrefix(u'"')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_txt[m_pos++];
                if (c == u'"')
                    break;
                if (c == u'&')
                    word += parseEntity();
                else
                    word += c;
            }
        } else if (hasPrefix(u'\'')) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_txt[m_pos++];
                // The reader lets a backslash escape a single quote.
                if (c == u'\'' && (m_txt.size() > 1 && m_txt[m_pos - 2] != u'\\'))
                    break;
                word += c;
            }
        } else {
            while (m_pos < m_len) {
                const QChar c = m_txt[m_pos++];
                if (c == u'>' || (c == u'/' && hasPrefix(u'>')) || c == u'<' || c == u'=' || c.isSpace()) {
                    --m_pos;
                    break;
                }
                if (c == u'&')
                    word += parseEntity();
                else
                    word += c;
            }
        }
        return word;
    }

    // Attributes: only the spans of a cell change the tree's size.
    void parseAttributes(std::int64_t& colSpan, std::int64_t& rowSpan)
    {
        while (m_pos < m_len) {
            eatSpace();
            if (hasPrefix(u'>') || hasPrefix(u'/'))
                break;
            const QString key = parseWord().toLower();
            if (key.isEmpty())
                break;
            eatSpace();
            QString value = QStringLiteral("1");
            if (hasPrefix(u'=')) {
                ++m_pos;
                eatSpace();
                value = parseWord();
            }
            if (value.isEmpty())
                continue;
            bool ok = false;
            const int number = value.toInt(&ok);
            // The reader keeps a span of at least 1; larger values are taken
            // whole here even where the reader caps them.
            if (ok && key == u"colspan")
                colSpan = std::max(1, number);
            else if (ok && key == u"rowspan")
                rowSpan = std::max(1, number);
        }
    }

    void parseExclamationTag()
    {
        ++m_pos;
        if (hasPrefix(u'-') && hasPrefix(u'-', 1)) {
            m_pos += 2;
            const qsizetype end = m_txt.indexOf(u"-->", m_pos);
            m_pos = end >= 0 ? end + 3 : m_len;
        } else {
            while (m_pos < m_len) {
                if (m_txt[m_pos++] == u'>')
                    break;
            }
        }
    }

    void parseCloseTag()
    {
        ++m_pos;
        const QString tag = parseWord().toLower().trimmed();
        while (m_pos < m_len) {
            if (m_txt[m_pos++] == u'>')
                break;
        }
        // Closes the innermost open element of that name and all inside it; a
        // close tag without an open element is ignored.
        for (std::size_t i = m_stack.size(); i-- > 0;) {
            if (m_stack[i].tag == tag) {
                m_stack.resize(i);
                return;
            }
        }
    }

    void parseTag()
    {
        eatSpace();
        if (hasPrefix(u'!')) {
            parseExclamationTag();
            return;
        }
        if (hasPrefix(u'/')) {
            parseCloseTag();
            return;
        }
        const QString tag = parseWord().toLower();
        std::int64_t colSpan = 1, rowSpan = 1;
        if (m_pos < m_len && m_txt[m_pos].isSpace())
            parseAttributes(colSpan, rowSpan);
        bool closed = false; // "<x/>" and anything with a '/' before its '>'
        while (m_pos < m_len && m_txt[m_pos] != u'>') {
            if (m_txt[m_pos] == u'/')
                closed = true;
            ++m_pos;
        }
        ++m_pos;
        // A tag without a name never becomes the parent of anything.
        if (!tag.isEmpty())
            openElement(tag, closed, colSpan, rowSpan);
    }

    bool isOpen(Kind kind) const
    {
        return std::any_of(m_stack.begin(), m_stack.end(), [kind](const Open& o) { return o.kind == kind; });
    }

    void push(Open open)
    {
        ++m_shape.elements;
        m_stack.push_back(std::move(open));
        m_shape.depth = std::max(m_shape.depth, static_cast<int>(m_stack.size()));
    }

    void pushTable(const QString& tag)
    {
        m_tables.emplace_back();
        push(Open{tag, Kind::Table, static_cast<int>(m_tables.size()) - 1});
    }

    // A row starts in the table the open row group or table belongs to.
    int tableOfRowParent() const
    {
        if (m_stack.empty())
            return -1;
        const Open& parent = m_stack.back();
        if (parent.kind == Kind::Table)
            return parent.table;
        if ((parent.kind == Kind::Thead || parent.kind == Kind::Tbody || parent.kind == Kind::Tfoot)
            && m_stack.size() >= 2 && m_stack[m_stack.size() - 2].kind == Kind::Table)
            return m_stack[m_stack.size() - 2].table;
        return -1;
    }

    void setCells(TableGrid& grid, std::int64_t rows, std::int64_t columns)
    {
        m_shape.tableCells -= grid.cells();
        grid.rows = rows;
        grid.columns = columns;
        m_shape.tableCells += grid.cells();
    }

    void startRow(int table)
    {
        if (table < 0)
            return;
        TableGrid& grid = m_tables[static_cast<std::size_t>(table)];
        grid.colsInRow = 0;
        setCells(grid, grid.rows + 1, grid.columns);
    }

    void addCell(int table, std::int64_t colSpan, std::int64_t rowSpan)
    {
        if (table < 0)
            return;
        TableGrid& grid = m_tables[static_cast<std::size_t>(table)];
        const std::int64_t row = grid.rows - 1;
        // Past the columns that cells of earlier rows still span.
        while (grid.colsInRow < static_cast<std::int64_t>(grid.spanForColumn.size())) {
            const TableGrid::Span& span = grid.spanForColumn[static_cast<std::size_t>(grid.colsInRow)];
            if (span.row + span.rowSpan > row && span.colSpan > 0)
                grid.colsInRow += span.colSpan;
            else
                break;
        }
        const std::int64_t first = grid.colsInRow;
        grid.colsInRow += colSpan;
        setCells(grid, grid.rows, std::max(grid.columns, grid.colsInRow));
        if (stopped())
            return; // before a span of millions of columns is written out below
        if (static_cast<std::int64_t>(grid.spanForColumn.size()) < grid.colsInRow)
            grid.spanForColumn.resize(static_cast<std::size_t>(grid.colsInRow));
        for (std::int64_t i = first; i < grid.colsInRow; ++i)
            grid.spanForColumn[static_cast<std::size_t>(i)] = {row, rowSpan, colSpan};
    }

    void openElement(const QString& tag, bool closed, std::int64_t colSpan, std::int64_t rowSpan)
    {
        const Kind kind = kindOf(tag);
        // A cell outside any row gets a table and a row of its own, a row
        // outside any table a table.
        if (kind == Kind::Td && !isOpen(Kind::Tr)) {
            pushTable(QStringLiteral("table"));
            push(Open{QStringLiteral("tr"), Kind::Tr, m_stack.back().table});
            startRow(m_stack.back().table);
        } else if (kind == Kind::Tr && !isOpen(Kind::Table)) {
            pushTable(QStringLiteral("table"));
        }
        // A paragraph or list item directly inside another is its sibling.
        // (The reader also closes the inline elements between two paragraphs;
        // leaving them open here only counts deeper than the reader builds.)
        if ((kind == Kind::P || kind == Kind::Li) && !m_stack.empty() && m_stack.back().kind == kind)
            m_stack.pop_back();
        while (!m_stack.empty() && !allowedIn(kind, m_stack.back().kind))
            m_stack.pop_back();

        Open open{tag, kind};
        if (kind == Kind::Table) {
            m_tables.emplace_back();
            open.table = static_cast<int>(m_tables.size()) - 1;
        } else if (kind == Kind::Tr) {
            open.table = tableOfRowParent();
            startRow(open.table);
        } else if ((kind == Kind::Td || kind == Kind::Th) && !m_stack.empty() && m_stack.back().kind == Kind::Tr) {
            addCell(m_stack.back().table, colSpan, rowSpan);
        }
        if (kind == Kind::Void || closed) {
            ++m_shape.elements; // a node all the same, closed at once
            return;
        }
        push(std::move(open));
    }

    QStringView m_txt;
    qsizetype m_pos = 0;
    qsizetype m_len;
    std::vector<Open> m_stack;
    std::vector<TableGrid> m_tables;
    HtmlShape m_shape;
};

} // namespace

HtmlText decodeQtHtml(std::string_view bytes)
{
    HtmlText out;
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    if (!decoder.isValid()) {
        out.problem = tr("it names a character set this program cannot read");
        return out;
    }
    QString text = decoder.decode(data);
    if (decoder.hasError()) {
        out.problem = tr("its bytes are not text in its character set (UTF-8 unless the file names another)");
        return out;
    }
    if (text.contains(QChar(0))) {
        out.problem = tr("it holds binary data or UTF-16 text without a byte-order mark");
        return out;
    }
    if (!beginsWithMarkup(text)) {
        out.problem = tr("it does not begin with HTML (a document type, a comment or a tag of Qt rich text)");
        return out;
    }
    out.text = std::move(text);
    return out;
}

HtmlShape scanHtmlShape(QStringView html)
{
    return Scanner(html).run();
}

} // namespace lv::compiler
