#pragma once

#include "document/lastsend.h"

#include <optional>

namespace lv::session {

class Workspace;

// When a screen of the open folder last took its programs (the screen page
// shows it); none when it never did, as far as projectlist/LastSend.json knows.
std::optional<doc::LastProgramSend> lastProgramSend(const Workspace& workspace, int screen);

} // namespace lv::session
