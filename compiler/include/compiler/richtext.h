#pragma once

#include "compiler/limits.h"
#include "compiler/pages.h"

#include <QImage>
#include <QTextDocument>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The document of one rich-text file while it is read and drawn. Qt's text
// document fetches what HTML refers to by itself (pictures, style sheets, any
// URL, straight from the file system); this one fetches nothing but pictures
// that are regular files (or small data: URLs) in BMP or JPEG, read by the
// picture reader within the rich-text picture limits, and shows every other
// picture as nothing. It also keeps the time the file may take and the
// warnings for the operator that reading and drawing it gave.
class RichTextDocument : public QTextDocument {
public:
    using Clock = std::chrono::steady_clock;

    // fileName names the file in warnings (the name the document stores).
    explicit RichTextDocument(std::string fileName = {}, QObject* parent = nullptr);

    const std::string& fileName() const { return m_fileName; }

    // Translated notes for the operator, each naming the file: why it shows
    // "NIL", what it refers to that is not shown.
    const std::vector<std::string>& warnings() const { return m_warnings; }
    void addWarning(std::string text);

    // Relative picture names are found in this folder (the file's own).
    void setPictureFolder(const std::filesystem::path& folder);

    // Reading, layout and drawing stop once the budget, counted from now, is
    // spent; by default there is none.
    void startTimeBudget(std::chrono::milliseconds budget);
    bool pastDeadline() const;
    // Adds the warning that the file took too long (once).
    void reportOvertime();

    // Nothing is laid out until renderRichTextPages gives the document a
    // width: reading a file, checking and changing it costs no layout.
    void holdLayout();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage loadPicture(const QUrl& name, std::string& problem);
    void notShown(const QUrl& name, const std::string& why);

    std::string m_fileName;
    std::vector<std::string> m_warnings;
    std::optional<Clock::time_point> m_deadline;
    std::chrono::milliseconds m_budget{0};
    bool m_overtimeReported = false;
    std::uintmax_t m_pictureBytes = 0;
    std::int64_t m_picturePixels = 0;
    int m_resourceWarnings = 0;
};

// Prepares a document for LED pages: no margins, one layout pixel per LED
// (96 dots per inch), Tahoma 12 where nothing else is said.
void prepareLedDocument(QTextDocument& document);

// Replaces the document's content with the word "NIL" in red Tahoma 9: what a
// file that cannot be shown shows.
void setNilDocument(QTextDocument& document);

// Loads a rich-text file: File_Style 6 as RTF, 2 and 3 as Qt rich-text HTML.
// With singleLine every paragraph is made unbreakable. A missing file, one
// that cannot be read, an RTF file that does not begin with "{\rtf", a .TXTF or
// .TXTS file that is not Qt rich text (see decodeQtHtml) or one beyond the
// rich-text limits of limits.h gives the word "NIL" in red Tahoma 9 and a
// warning in the document. Returns false in that case.
bool loadRichTextFile(RichTextDocument& document, const std::filesystem::path& path, int fileStyle, bool singleLine);

// The same for HTML already in memory (the bytes of a .TXTF/.TXTS file).
bool loadRichTextHtml(RichTextDocument& document, std::string_view bytes, bool singleLine);

// Lays the document out for a w x h area in the given mode and hands each page
// picture, in order, to the callback: black, text drawn one pixel per LED
// without anti-aliasing and reduced to the standard 16-colour palette; text
// without a colour of its own is red. Long runs and single-line paragraphs get
// line separators first (kMaxUnbreakableRun). pageLimit, when set, is told the page
// count before any page is drawn and may refuse it by throwing. Returns the
// number of pages, or nothing when the document's deadline passed (a warning
// says so; pages handed out before are to be dropped).
std::optional<int> renderRichTextPages(RichTextDocument& document, LayoutMode mode, int width, int height,
                                       const std::function<void(const QImage&)>& page,
                                       const std::function<void(int pages)>& pageLimit = {});

// Only the first of those pages, as the editor's preview shows it; the others
// are not drawn. A black page when there is nothing to draw, the NIL page when
// the document's deadline passed.
QImage firstRichTextPage(RichTextDocument& document, LayoutMode mode, int width, int height);

// Rich-text pages (File_Style 2, 3 and 6). A file that takes longer than
// timeBudget to read, lay out and draw shows "NIL" instead.
class RichTextPageBuilder : public PageBuilder {
public:
    explicit RichTextPageBuilder(std::chrono::milliseconds timeBudget = kRichTextTimeBudget)
        : m_timeBudget(timeBudget)
    {
    }
    PageOutput build(const PageRequest& request) const override;

private:
    std::chrono::milliseconds m_timeBudget;
};

} // namespace lv::compiler
