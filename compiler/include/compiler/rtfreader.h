#pragma once

#include <string_view>

class QTextDocument;

namespace lv::compiler {

// Reads an RTF stream into a document: the font and colour tables, character
// formatting (font, size, colour, background, bold, italic, underline, strike,
// sub- and superscript, hidden text), paragraph formatting (alignment, indents,
// space before and after), Unicode text with its fallback skipped, bytes in the
// current font's code page, and line breaks and tabs. Pictures, objects, the
// style sheet, document information, headers, footers and unknown ignorable
// groups are left out. Text in the automatic colour keeps no colour of its own,
// so the page's default text colour shows.
//
// Damaged input is read as far as it makes sense: a missing closing brace ends
// the document, a surplus one is dropped, groups nested deeper than a fixed
// depth share the innermost state, and \bin never reads past the end. The
// document ends after 1 Mi characters or 65536 paragraphs.
// Returns false, leaving the document empty, when the stream does not begin
// with "{\rtf".
bool readRtf(std::string_view rtf, QTextDocument& document);

} // namespace lv::compiler
