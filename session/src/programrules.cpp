/*
 * Checks a screen's programs before they are sent and turns the sendable ones into transfer files.
 * Areas are reduced to inclusive boxes in pixels, and pairs of boxes are tested for overlap.
 * CheckProgramSend and CheckProgramsInsidePanel produce the messages the user sees.
 * BuildProgramFiles uses the same sendable test, IsSendableProgram, to decide which programs reach
 * the caller's compile callback.
 */
#include "session/programrules.h"

#include "session/panelchange.h"

#include "document/templates.h"
#include "i18n/translate.h"
#include "protocol/transferfiles.h"

#include <vector>

namespace lv::session {

namespace {

struct Box {
    long long left, top, right, bottom;
    // Edges are inclusive, so a point on the right or bottom edge is inside.
    bool holds(long long x, long long y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool holdsCornerOf(const Box& o) const
    {
        return holds(o.left, o.top) || holds(o.right, o.top) || holds(o.left, o.bottom) || holds(o.right, o.bottom);
    }
};

std::vector<Box> areaBoxes(const doc::Json& program)
{
    std::vector<Box> boxes;
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    if (!areas)
        return boxes;
    boxes.reserve(areas->size());
    for (const doc::Json& a : *areas) {
        const long long left = doc::readInt(a, "Area_X"), top = doc::readInt(a, "Area_Y");
        // Right and bottom are the last pixel covered. Example: X 0 and width 64 gives 0..63, so
        // an area starting at X 64 only touches it and does not overlap.
        boxes.push_back({left, top, left + doc::readInt(a, "Area_Width") - 1, top + doc::readInt(a, "Area_Height") - 1});
    }
    return boxes;
}

bool boxesOverlap(const Box& a, const Box& b)
{
    // Two boxes count as overlapping when either one holds a corner of the other, tested both
    // ways.
    return a.holdsCornerOf(b) || b.holdsCornerOf(a);
}

std::string areaName(const doc::Json& program, int index)
{
    const std::string name = doc::readString(program["Pro_lstArea"][static_cast<size_t>(index)], "Area_Name");
    // An area with no name is shown by its position counted from 1.
    return name.empty() ? std::to_string(index + 1) : name;
}

} // namespace

std::optional<std::pair<int, int>> OverlappingAreas(const doc::Json& program)
{
    const std::vector<Box> boxes = areaBoxes(program);
    // Returns the first overlapping pair in (i, j) order with i < j, so the message always names
    // the earlier area first.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxesOverlap(boxes[i], boxes[j]))
                return std::pair{static_cast<int>(i), static_cast<int>(j)};
    return std::nullopt;
}

std::vector<bool> AreasInOverlap(const doc::Json& program)
{
    const std::vector<Box> boxes = areaBoxes(program);
    std::vector<bool> marked(boxes.size(), false);
    // Unlike OverlappingAreas, this goes through every pair so that every area taking part in any
    // overlap is marked.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (boxesOverlap(boxes[i], boxes[j]))
                marked[i] = marked[j] = true;
    return marked;
}

bool AreasOverlap(const doc::Json& program)
{
    return OverlappingAreas(program).has_value();
}

std::string OverlapDetail(const doc::Json& program)
{
    const std::optional<std::pair<int, int>> pair = OverlappingAreas(program);
    if (!pair)
        return {};
    return formatText(tr("The areas \"%1\" and \"%2\" of the program \"%3\" overlap."),
                      {areaName(program, pair->first), areaName(program, pair->second),
                       doc::readString(program, "Pro_name")});
}

// Reports the first ticked program whose areas overlap. A null list gives an empty text.
std::string CheckedOverlapDetail(const doc::Json* programs)
{
    if (!programs)
        return {};
    for (const doc::Json& program : *programs)
        if (doc::readBool(program, "Pro_SelectStatus") && AreasOverlap(program))
            return OverlapDetail(program);
    return {};
}

bool AnyCheckedProgramOverlaps(const doc::Json* programs)
{
    if (!programs)
        return false;
    for (const doc::Json& program : *programs)
        if (doc::readBool(program, "Pro_SelectStatus") && AreasOverlap(program))
            return true;
    return false;
}

// Sendable means ticked, dynamic when dynamicOnly asks for it, and holding at least one area.
bool IsSendableProgram(const doc::Json& program, bool dynamicOnly)
{
    if (!doc::readBool(program, "Pro_SelectStatus"))
        return false;
    if (dynamicOnly && doc::readInt(program, "Pro_showstyle") != doc::DynamicProgram)
        return false;
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    return areas && !areas->empty();
}

Status CheckProgramSend(const doc::Json* programs, bool dynamicOnly)
{
    // A program that is ticked and passes the dynamic filter counts as ticked, and it also counts
    // as having areas when it is sendable. The checks run in a fixed order: nothing ticked, then
    // all blank, then overlap, so the first one that fails gives the message.
    int ticked = 0, withAreas = 0;
    if (programs)
        for (const doc::Json& program : *programs) {
            if (!doc::readBool(program, "Pro_SelectStatus"))
                continue;
            if (dynamicOnly && doc::readInt(program, "Pro_showstyle") != doc::DynamicProgram)
                continue;
            ++ticked;
            withAreas += IsSendableProgram(program, dynamicOnly);
        }
    if (ticked == 0)
        return fail(tr("The screen is not selected under the current program, please re-select the program you want "
                       "to send then send!"));
    if (withAreas == 0)
        return fail(tr("Program selected by the screen is blank, please re-edit before sending!"));
    // The overlap check looks at every ticked program, whatever the dynamicOnly setting is.
    if (AnyCheckedProgramOverlaps(programs))
        return fail(tr("The selected area within the overlap on this screen,please re-edit!") + "\n"
                    + CheckedOverlapDetail(programs));
    return {};
}

Status CheckProgramsInsidePanel(const doc::Json* programs, const doc::Json& screenRecord, bool dynamicOnly)
{
    // A missing list or one that is not an array passes, since there is nothing to check.
    if (!programs || !programs->is_array())
        return {};
    doc::Json sendable = doc::Json::array();
    for (const doc::Json& program : *programs)
        if (IsSendableProgram(program, dynamicOnly))
            sendable.push_back(program);
    const doc::DisplayGeometry panel = doc::displayGeometry(screenRecord);
    const std::vector<std::string> outside = programsOutsidePanel(sendable, panel.width, panel.height);
    if (outside.empty())
        return {};
    std::string names;
    // Names are quoted and joined with commas, for example "A", "B".
    for (const std::string& name : outside)
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return fail(formatText(tr("These programs have areas outside the screen's %1 x %2 panel and cannot be sent as "
                              "they are: %3. Fit their areas into the panel (or make the panel larger) first."),
                           {std::to_string(panel.width), std::to_string(panel.height), names}));
}

// Calls compile once for each sendable program, in list order, with its index in the full list and
// its Pro_showstyle. The first error, or empty bytes, throws away the files gathered so far and
// returns only the error. Empty bytes without a text get the generic conversion-failed message.
protocol::ProgramFiles BuildProgramFiles(const doc::Json& programs, bool dynamicOnly,
                                         const std::function<CompiledProgram(int, int)>& compile)
{
    protocol::ProgramFiles out;
    if (!programs.is_array())
        return out;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const doc::Json& program = programs[i];
        if (!IsSendableProgram(program, dynamicOnly))
            continue;
        CompiledProgram compiled = compile(static_cast<int>(i), doc::readInt(program, "Pro_showstyle"));
        if (!compiled.error.empty() || compiled.bytes.empty()) {
            out.files.clear();
            out.error = compiled.error.empty() ? tr("Converting the program data") + tr(" failed!") : compiled.error;
            return out;
        }
        out.files.push_back(protocol::makeSendInfo(std::move(compiled.bytes), tr("Send program data")));
    }
    return out;
}

} // namespace lv::session
