#include "session/lastsend.h"

#include "session/workspace.h"

#include "document/json.h"

namespace lv::session {

std::optional<doc::LastProgramSend> lastProgramSend(const Workspace& workspace, int screen)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return std::nullopt;
    const std::string src = doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src");
    auto sends = doc::readLastProgramSends(workspace.folder());
    const auto it = sends.find(src);
    if (it == sends.end())
        return std::nullopt;
    return std::move(it->second);
}

} // namespace lv::session
