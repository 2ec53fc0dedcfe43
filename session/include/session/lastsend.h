#pragma once

#include "document/lastsend.h"

#include "player/schedule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::session {

class Workspace;

// When a screen of the open folder last took its programs (the screen page
// shows it); none when it never did, as far as projectlist/LastSend.json knows.
std::optional<doc::LastProgramSend> lastProgramSend(const Workspace& workspace, int screen);

// "power", "timer" (set or cancelled) or "brightness" for a command that
// changes when and how brightly the screen is lit; empty for any other.
std::string controlCommandKind(const std::vector<std::uint8_t>& payload);

// What a screen was last told from here besides its programs: the commands
// kept at each send, taken in as the controller takes them. What was never
// sent stays as a controller starts (on, no timer, full brightness).
struct SentControl {
    player::ScreenControl control;
    std::optional<QDateTime> power, timer, brightness; // when each was sent; none: never from here
};
SentControl lastSentControl(const Workspace& workspace, int screen);

} // namespace lv::session
