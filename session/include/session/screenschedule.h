#pragma once

// What a screen's controller would hold after a send, for the schedule: the
// ticked programs compiled as a send compiles them and read by the player,
// and the timer and brightness commands the screen's settings give. The
// command line's "schedule" and the Schedule window answer from it, so they
// answer from what would be sent.

#include "session/workspace.h"

#include "document/json.h"
#include "platform/result.h"
#include "player/schedule.h"
#include "player/show.h"

#include <string>
#include <vector>

namespace lv::session {

struct ScreenSchedule {
    player::Show show;
    player::ScreenControl control;
    std::vector<int> programOf; // per program of the show: its position in the screen's list
    std::vector<int> unticked;  // positions of the programs a send leaves out
    std::vector<std::string> warnings; // translated: what the compiler or the settings said
};

// From the screen record and its program list as they stand (the ticks
// included).
Result<ScreenSchedule> screenSchedule(const Workspace& workspace, const doc::Json& screen, const doc::Json& programs);

// The reasons in the operator's language.
std::string whyText(player::Why why);
std::string neverPlaysText(player::NeverCause cause);

} // namespace lv::session
