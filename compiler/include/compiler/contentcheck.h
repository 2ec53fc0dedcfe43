#pragma once

#include "document/json.h"

#include <QFont>
#include <QString>

#include <string>
#include <vector>

namespace lv::compiler {

// Characters an area would not show: found before anything is sent, so that
// the operator hears about a box or a question mark on the screen before the
// customer does.
struct ContentProblem {
    enum class Kind {
        NoGlyph,      // neither the font nor any fallback font has the character
        NotInCodePage // a plain-text file's character that the code page cannot carry to the controller
    };
    Kind kind = Kind::NoGlyph;
    std::string source;  // the file's stored name, or empty for a sensor area's caption and unit
    QString characters;  // each character once, in the order found
};

// The characters of text that the font cannot draw. Line ends, tabs and
// invisible formatting characters are never counted.
QString charactersWithoutGlyph(const QFont& font, const QString& text);

// The characters of text the system code page cannot hold.
QString charactersOutsideCodePage(const QString& text);

// Every problem of an area: its rich-text files (each run in its own font),
// its plain-text files (the code page) and a sensor area's caption, number
// and unit glyphs (its caption font). Files that are missing or are pictures
// have nothing to check.
std::vector<ContentProblem> areaContentProblems(const doc::Json& area, bool chineseUnits);

} // namespace lv::compiler
