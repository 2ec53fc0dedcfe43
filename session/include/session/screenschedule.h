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

// The programs of a screen that can never play, looking from `now`: every
// program, ticked or not, with the schedule a send would write into its file
// (its areas do not touch the schedule, so none is drawn and this is cheap
// enough after every edit), under the timer and brightness the screen's
// settings send. For flagging a program before anything is sent.
struct NeverPlayingProgram {
    int program = 0; // position in the screen's list
    player::NeverCause cause = player::NeverCause::DatesOver;
    std::string reason; // translated
};
std::vector<NeverPlayingProgram> neverPlayingPrograms(const doc::Json& screen, const doc::Json& programs,
                                                      player::WallClock now);

// The reasons in the operator's language.
std::string whyText(player::Why why);
std::string neverPlaysText(player::NeverCause cause);

} // namespace lv::session
