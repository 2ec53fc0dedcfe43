#pragma once

#include "session/arealayout.h"

#include "document/json.h"
#include "document/project.h"
#include "document/screenrecords.h"
#include "platform/result.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace lv::session {

// What happens to the programs of a screen whose panel changed: one rule for
// the screen parameters dialog and the command line.

// A picture/text or dynamic area's columns on whole steps of 8: X rounded up
// and its right edge rounded down, inside the inner rectangle; an area with
// no whole step inside it is left as it is (it never grows onto a
// neighbour). Other areas (the sensors) are placed in pixels and come back as
// they are.
AreaRect snapAreaColumns(int areaType, const InnerBounds& bounds, AreaRect area);

// The names of the programs that have an area reaching past a width x height
// panel, in their order.
std::vector<std::string> programsOutsidePanel(const doc::Json& programs, int width, int height);

// A program with an area reaching past the screen's panel, fitted into it
// (its border's inner rectangle): the whole layout shrinks by one factor
// across and one down, edges rounded inward, so that areas keep their order
// and never overlap, then each is snapped (snapAreaColumns). A program whose
// areas all lie inside comes back as it is.
doc::Json fitProgramAreas(const doc::Json& screenRecord, doc::Json program);

// A screen whose program document no longer matches its panel in a way that
// needs the operator's word: areas outside a smaller panel (fittable), or
// another controller or fewer colours (only set aside).
struct PanelMisfit {
    int screen = -1;
    std::string screenName;
    doc::DisplayGeometry madeFor; // the document's panel
    doc::DisplayGeometry now;     // the screen record's
    std::vector<std::string> programs; // those with areas outside the new panel
    bool fittable = false;
};
std::vector<PanelMisfit> panelMisfits(doc::Project& project);

enum class PanelAnswer {
    SetAside, // documents that no longer fit go aside, a new empty one takes their place
    Fit,      // their areas are fitted into the new panel
};
struct PanelFollowed {
    std::vector<doc::SetAsideDocument> setAside;
    std::vector<int> fitted; // screens whose areas were fitted
};
// The program documents follow the panels of the screen list: a larger panel,
// or a smaller one whose programs still fit, is taken over; documents that
// no longer fit are fitted or set aside as answered (another controller or
// fewer colours always set aside). A failure puts everything back.
Result<PanelFollowed> followPanelChanges(doc::Project& project, PanelAnswer answer,
                                         const QDateTime& now = QDateTime::currentDateTime());

// Programs of `screen` that cannot be sent to its panel as they are: their
// names, or an empty list.
std::vector<std::string> programsOutsideScreen(doc::Project& project, int screen);

} // namespace lv::session
