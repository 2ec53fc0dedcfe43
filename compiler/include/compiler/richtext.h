#pragma once

#include "compiler/pages.h"

#include <QImage>

#include <filesystem>
#include <functional>

class QTextDocument;

namespace lv::compiler {

// How a rich-text file's document becomes pages.
enum class LayoutMode {
    Paged,      // laid out at the area's width and cut between lines, each page centred
    Continuous, // one tall column cut into area-high slices (the "Move Down" effect)
    SingleLine, // the laid-out lines side by side as one long line cut into area-wide slices
};

// File_ShowStyle 1 (".TXTS" subtitles) is a single line; File_Stunt 5 ("Move
// Down") is continuous; everything else is paged.
LayoutMode layoutModeOf(const doc::Json& file);

// Prepares a document for LED pages: no margins, one layout pixel per LED
// (96 dots per inch), Tahoma 12 where nothing else is said.
void prepareLedDocument(QTextDocument& document);

// Loads a rich-text file: File_Style 6 as RTF, 2 and 3 as Qt rich-text HTML.
// With singleLine every paragraph is made unbreakable. A missing file, an RTF
// file that does not begin with "{\rtf" or one too large to be a message gives
// the word "NIL" in red Tahoma 9. Returns false in that case.
bool loadRichTextFile(QTextDocument& document, const std::filesystem::path& path, int fileStyle, bool singleLine);

// Lays the document out for a w x h area in the given mode and hands each page
// picture, in order, to the callback: black, text drawn one pixel per LED
// without anti-aliasing and reduced to the standard 16-colour palette; text
// without a colour of its own is red. pageLimit, when set, is told the page
// count before any page is drawn and may refuse it by throwing. Returns the
// number of pages.
int renderRichTextPages(QTextDocument& document, LayoutMode mode, int width, int height,
                        const std::function<void(const QImage&)>& page,
                        const std::function<void(int pages)>& pageLimit = {});

// Only the first of those pages, as the editor's preview shows it; the others
// are not drawn. A black page when there is nothing to draw.
QImage firstRichTextPage(QTextDocument& document, LayoutMode mode, int width, int height);

// Rich-text pages (File_Style 2, 3 and 6).
class RichTextPageBuilder : public PageBuilder {
public:
    PageOutput build(const PageRequest& request) const override;
};

} // namespace lv::compiler
