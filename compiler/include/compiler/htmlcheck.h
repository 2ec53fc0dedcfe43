#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

namespace lv::compiler {

// The text of a .TXTF/.TXTS file when it holds Qt rich text (HTML), or why it
// does not. Such files come from other editors too, and older ones wrote
// binary, RTF or plain text; read as HTML those would put garbage on the
// screen. The rule:
//  - the bytes decode without error in the encoding a byte-order mark or a
//    <meta charset> names, UTF-8 otherwise;
//  - the text holds no NUL character (UTF-16 without a byte-order mark, binary);
//  - after white space it begins with "<!DOCTYPE", a comment "<!--", "<?xml"
//    or a start tag of the HTML Qt reads (<html>, <p>, <span>, <table>, ...).
// So plain text without any tag is not rich text, even in ASCII.
struct HtmlText {
    QString text;
    std::string problem; // translated; empty when text is the file's HTML
};
HtmlText decodeQtHtml(std::string_view bytes);

// How large a tree Qt's HTML reader would build from a text, counted before it
// reads it. The reader's work grows with the square of the element nesting,
// and every table becomes rows x columns cells whatever its spans say, so a
// few kilobytes can take hours or gigabytes. The scan follows the reader tag by
// tag (its tokens, its implied tables and rows, the elements it closes when
// a new one may not stand inside them) and never counts less than it builds.
// It stops early once a limit of limits.h is passed.
struct HtmlShape {
    std::int64_t elements = 0;   // start tags, with the tables and rows the reader adds
    int depth = 0;               // deepest nesting of elements
    std::int64_t tableCells = 0; // rows x columns of every table
};
HtmlShape scanHtmlShape(QStringView html);

} // namespace lv::compiler
