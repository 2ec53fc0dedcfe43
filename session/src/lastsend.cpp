/*
 * Reads what was last sent to one screen, found by its Screen_src: the recorded program send, and
 * the stored control commands. lastSentControl replays the stored control payloads into a control
 * state and records when each kind was last sent. Both read the stored sends again on every call.
 */
#include "session/lastsend.h"

#include "session/workspace.h"

#include "document/json.h"

namespace lv::session {

std::optional<doc::LastProgramSend> lastProgramSend(const Workspace& workspace, int screen)
{
    const doc::Project& project = workspace.project();
    // An out-of-range screen, or one with no recorded send, gives no value.
    if (screen < 0 || screen >= project.screenCount())
        return std::nullopt;
    const std::string src = doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src");
    auto sends = doc::readLastProgramSends(workspace.folder());
    const auto it = sends.find(src);
    if (it == sends.end())
        return std::nullopt;
    return std::move(it->second);
}

std::string controlCommandKind(const std::vector<std::uint8_t>& payload)
{
    // Payloads shorter than two bytes or with another first byte have no kind; the second byte
    // picks one of the three kinds.
    if (payload.size() < 2 || payload[0] != 0xA3)
        return {};
    switch (payload[1]) {
    case 0x00: return "power";
    case 0x01:
    case 0x08: return "timer";
    case 0x02: return "brightness";
    default: return {};
    }
}

SentControl lastSentControl(const Workspace& workspace, int screen)
{
    SentControl out;
    const doc::Project& project = workspace.project();
    // Out of range or nothing recorded gives a default SentControl.
    if (screen < 0 || screen >= project.screenCount())
        return out;
    const std::string src = doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src");
    doc::LastControlSends sends = doc::readLastControlSends(workspace.folder());
    const auto it = sends.find(src);
    if (it == sends.end())
        return out;
    // A stored send counts only if its payload's kind matches the key it was filed under and
    // applying it to out.control succeeds; the time of that kind is then set.
    for (const auto& [kind, send] : it->second) {
        if (controlCommandKind(send.payload) != kind || !player::applyControlPayload(out.control, send.payload))
            continue;
        (kind == "power" ? out.power : kind == "timer" ? out.timer : out.brightness) = send.time;
    }
    return out;
}

} // namespace lv::session
