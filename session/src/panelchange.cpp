/*
 * Decides how each screen's saved programs relate to the panel now configured for it and, when
 * asked, shrinks their areas to fit. The panel geometry in a screen record is compared with the
 * geometry stored in that screen's program document. panelMisfits reports screens whose layout the
 * new panel cannot hold. followPanelChanges hands doc::followPanelChanges a per-screen decision
 * and rescales areas through fitProgramAreas when the answer is Fit. programsOutsidePanel and the
 * local outside test are the shared check behind all of these, and snapAreaColumns keeps
 * column-stepped areas on whole grid columns after scaling.
 */
#include "session/panelchange.h"

#include "document/areagrid.h"
#include "document/templates.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lv::session {

namespace {

// An area counts as outside when it starts left of or above the origin, has no width or height, or
// reaches past the right or bottom edge; a 64-wide panel takes x 60 with width 4 but not width 5.
bool outside(const doc::Json& area, int width, int height)
{
    const doc::AreaRect r = doc::areaRect(area);
    return r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > width || r.y + r.height > height;
}

// The programs can follow a panel of the same controller with at least as
// many colours; for another one they were not made.
bool sameKind(const doc::DisplayGeometry& now, const doc::DisplayGeometry& was)
{
    return now.colors >= was.colors && now.controllerCode == was.controllerCode;
}

// True when at least one program lists one or more areas; a program without Pro_lstArea or with an
// empty list counts as having none.
bool hasAreas(const doc::Json& programs)
{
    return std::any_of(programs.begin(), programs.end(), [](const doc::Json& program) {
        const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
        return areas && !areas->empty();
    });
}

} // namespace

// Only area types stored in column steps are changed. Their horizontal span is first clipped to
// the inner bounds and then reduced to the whole grid columns inside it; the vertical span is
// never touched.
AreaRect snapAreaColumns(int areaType, const InnerBounds& bounds, AreaRect area)
{
    if (!doc::storedInColumnSteps(areaType))
        return area;
    const doc::GridColumns inside =
        doc::gridColumns(std::max(area.x, bounds.left()), std::min(area.x + area.width, bounds.right()));
    if (inside.empty())
        return area; // no whole 8 columns inside it: left in pixels rather than grown onto a neighbour
    area.x = inside.first;
    area.width = inside.width();
    return area;
}

// Each program is named at most once, as soon as any of its object areas lies outside width by
// height; a non-array input gives an empty list, and entries that are not objects are ignored.
std::vector<std::string> programsOutsidePanel(const doc::Json& programs, int width, int height)
{
    std::vector<std::string> names;
    if (!programs.is_array())
        return names;
    for (const doc::Json& program : programs) {
        const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
        if (areas && std::any_of(areas->begin(), areas->end(),
                                 [&](const doc::Json& a) { return a.is_object() && outside(a, width, height); }))
            names.push_back(doc::readString(program, "Pro_name"));
    }
    return names;
}

// The program is taken by value and returned unchanged when no area reaches beyond the full screen
// size; otherwise every object area is rescaled toward the inner bounds of this screen record.
doc::Json fitProgramAreas(const doc::Json& screenRecord, doc::Json program)
{
    doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    const InnerBounds bounds = InnerBounds::of(screenRecord, program);
    if (!areas
        || !std::any_of(areas->begin(), areas->end(), [&](const doc::Json& a) {
               return a.is_object() && outside(a, bounds.screenWidth, bounds.screenHeight);
           }))
        return program;
    // The whole layout shrinks by one factor a side, so that areas side by
    // side stay side by side and never come to lie on one another; edges are
    // rounded inward for the same reason.
    int maxRight = 1, maxBottom = 1;
    // maxRight and maxBottom start at 1 and grow to the farthest right and bottom edges over all
    // areas, inside or not.
    for (const doc::Json& area : *areas)
        if (area.is_object()) {
            const AreaRect r = doc::areaRect(area);
            maxRight = std::max(maxRight, r.x + r.width);
            maxBottom = std::max(maxBottom, r.y + r.height);
        }
    // A side is scaled only when the layout reaches past the inner bound: with maxRight 256 and
    // bounds.right() 128, kx is 0.5, while a layout ending at 100 keeps kx 1.0.
    const double kx = maxRight > bounds.right() ? double(bounds.right()) / maxRight : 1.0;
    const double ky = maxBottom > bounds.bottom() ? double(bounds.bottom()) / maxBottom : 1.0;
    const auto span = [](int from, int to, double k, int low, int high) {
        // The start rounds up and the end rounds down, so a scaled area never grows into its
        // scaled neighbours; the 1e-9 keeps an exact product such as 50.0 from drifting to 51 or
        // 49. With k 0.5, x 100 and width 50 give x 50 and width 25.
        int a = std::clamp(static_cast<int>(std::ceil(from * k - 1e-9)), low, high);
        int b = std::clamp(static_cast<int>(std::floor(to * k + 1e-9)), low, high);
        if (b <= a) {
            // Too small to keep: one LED, inside the panel.
            b = std::min(a + 1, high);
            // For example, 3 to 4 at k 0.5 gives a 2 and b 2, so the area becomes 2..3; when a
            // sits at high, b stays high and a moves back to high - 1.
            a = b - 1;
        }
        return std::pair{a, b - a};
    };
    for (doc::Json& area : *areas) {
        if (!area.is_object())
            continue;
        const AreaRect r = doc::areaRect(area);
        const auto [x, width] = span(r.x, r.x + r.width, kx, bounds.left(), bounds.right());
        const auto [y, height] = span(r.y, r.y + r.height, ky, bounds.top(), bounds.bottom());
        // Column snapping comes after scaling, so a column-stepped area can end narrower than its
        // scaled span.
        const AreaRect fitted = snapAreaColumns(doc::readInt(area, "Area_type"), bounds, {x, y, width, height});
        area["Area_X"] = fitted.x;
        area["Area_Y"] = fitted.y;
        area["Area_Width"] = fitted.width;
        area["Area_Height"] = fitted.height;
    }
    return program;
}

// For each screen that has both a program document and programs, the geometry in the screen record
// (now) is set against the geometry saved in the document (was).
std::vector<PanelMisfit> panelMisfits(doc::Project& project)
{
    std::vector<PanelMisfit> misfits;
    for (int s = 0; s < project.screenCount(); ++s) {
        const doc::Json* document = project.programDocument(s);
        const doc::Json* programs = project.programs(s);
        if (!document || !programs)
            continue;
        const doc::Json& record = project.screens()[static_cast<size_t>(s)];
        const doc::DisplayGeometry now = doc::displayGeometry(record);
        const doc::DisplayGeometry was = doc::displayGeometry(*document);
        const bool alike = sameKind(now, was);
        const bool smaller = now.width < was.width || now.height < was.height;
        // The same controller with enough colours and no smaller side needs nothing; another
        // controller matters only if some area is laid out.
        if ((alike && !smaller) || (!alike && !hasAreas(*programs)))
            continue; // nothing laid out that the new panel cannot take
        PanelMisfit misfit{s, doc::readString(record, "Screen_name"), was, now,
                           programsOutsidePanel(*programs, now.width, now.height), alike};
        if (alike && misfit.programs.empty())
            continue; // a smaller panel that still holds every area
        // Programs made for another controller cannot follow at all, so when none lies outside,
        // every program name is listed.
        if (!alike && misfit.programs.empty())
            for (const doc::Json& program : *programs)
                misfit.programs.push_back(doc::readString(program, "Pro_name"));
        misfits.push_back(std::move(misfit));
    }
    return misfits;
}

// The callback's return value is the per-screen decision passed to doc::followPanelChanges. It
// edits the document in place and records fitted screens in followed, which it captures by
// reference.
Result<PanelFollowed> followPanelChanges(doc::Project& project, PanelAnswer answer, const QDateTime& now)
{
    PanelFollowed followed;
    Result<std::vector<doc::SetAsideDocument>> done =
        doc::followPanelChanges(project, now, [&](int screen, doc::Json& document) {
            const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
            const doc::DisplayGeometry panel = doc::displayGeometry(record);
            doc::Json* programs = doc::readArray(document, "Project");
            if (!programs)
                return false;
            // With another controller the document is kept only when no program has areas,
            // whatever the answer.
            if (!sameKind(panel, doc::displayGeometry(document)))
                return !hasAreas(*programs);
            if (programsOutsidePanel(*programs, panel.width, panel.height).empty())
                return true;
            // Only the Fit answer rescales; any other answer refuses a layout that spills over.
            if (answer != PanelAnswer::Fit)
                return false;
            for (doc::Json& program : *programs)
                if (program.is_object())
                    program = fitProgramAreas(record, std::move(program));
            followed.fitted.push_back(screen);
            return true;
        });
    if (!done)
        return fail(done.error());
    followed.setAside = std::move(done.value());
    return followed;
}

// Gives an empty list for an index out of range or a screen without programs; otherwise it lists
// the programs outside that screen's panel.
std::vector<std::string> programsOutsideScreen(doc::Project& project, int screen)
{
    const doc::Json* programs = project.programs(screen);
    if (!programs || screen < 0 || screen >= project.screenCount())
        return {};
    const doc::DisplayGeometry panel = doc::displayGeometry(project.screens()[static_cast<size_t>(screen)]);
    return programsOutsidePanel(*programs, panel.width, panel.height);
}

} // namespace lv::session
