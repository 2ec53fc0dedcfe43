/*
 * Turns content problems found by the compiler into translated warning sentences, either for one
 * area or for a whole program. areaContentWarnings runs the compiler's check for one area and
 * passes the list to describeContentProblems, which writes one sentence per problem.
 * programContentWarnings repeats this for each entry of the program's area list and puts the
 * area's name in front of each warning.
 */
#include "session/contentwarnings.h"

#include "compiler/contentcheck.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/storedpath.h"

namespace lv::session {

std::vector<std::string> areaContentWarnings(const doc::Json& area, bool chineseUnits)
{
    return describeContentProblems(area, compiler::areaContentProblems(area, chineseUnits));
}

std::vector<std::string> describeContentProblems(const doc::Json& area,
                                                 const std::vector<compiler::ContentProblem>& problems)
{
    std::vector<std::string> warnings;
    for (const compiler::ContentProblem& p : problems) {
        const std::string characters = p.characters.toStdString();
        const std::string file = platform::storedFileName(p.source);
        // The kind is tested first, so a code-page problem gets its own sentence wherever it sits.
        // Otherwise an empty source stands for the area's caption, which is named by its static
        // font, and any other source is a stored file.
        if (p.kind == compiler::ContentProblem::Kind::NotInCodePage)
            warnings.push_back(formatText(tr("%1 holds characters the controller's code page (%2) cannot carry; the "
                                             "screen would show \"?\" for them: %3"),
                                          {file, platform::ansiCodePage(), characters}));
        else if (p.source.empty())
            warnings.push_back(formatText(tr("The font %1 has no glyph for these characters of the caption: %2"),
                                          {doc::readString(area, "Area_StaticFont"), characters}));
        else
            warnings.push_back(
                formatText(tr("%1 holds characters that no font can draw; the screen would show a box or nothing "
                              "for them: %2"),
                           {file, characters}));
    }
    return warnings;
}

std::vector<std::string> programContentWarnings(const doc::Json& program, bool chineseUnits)
{
    std::vector<std::string> warnings;
    // A program without an area list gives no warnings at all.
    if (const doc::Json* areas = doc::readArray(program, "Pro_lstArea"))
        for (const doc::Json& area : *areas)
            for (const std::string& w : areaContentWarnings(area, chineseUnits))
                warnings.push_back(formatText(tr("Area \"%1\": %2"), {doc::readString(area, "Area_Name"), w}));
    return warnings;
}

} // namespace lv::session
