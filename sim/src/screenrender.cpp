#include "sim/screenrender.h"

#include "sim/virtualcontroller.h"

#include "protocol/colorcode.h"
#include "protocol/transferfiles.h"

#include <algorithm>

namespace lv::sim {

player::ScreenSetup screenSetupOf(int width, int height, int colorCode, int pixelOrder)
{
    player::ScreenSetup s;
    s.width = std::clamp(width, 0, 4096);
    s.height = std::clamp(height, 0, 4096);
    s.colors = protocol::ColorMaskToMode(colorCode);
    s.pixelOrder = pixelOrder;
    return s;
}

player::Show showOf(const VirtualController& controller, int pixelOrder, const std::string& codePage)
{
    const ControllerConfig& c = controller.config();
    player::ScreenSetup setup = screenSetupOf(c.width, c.height, c.colorCode, pixelOrder);
    setup.codePage = codePage;
    const VirtualController::State& state = controller.state();
    std::vector<player::NamedFile> files;
    const std::string locked = controller.shownProgram();
    if (!state.lockedProgram.empty() && locked == state.lockedProgram) {
        files.push_back({locked, state.files.at(locked).data});
    } else {
        for (const char kind : {'P', 'B'})
            for (const auto& [name, file] : state.files)
                if (file.type == protocol::kFileTypeProgram && !name.empty() && name[0] == kind)
                    files.push_back({name, file.data});
    }
    std::optional<protocol::ByteView> dynamic;
    if (!state.dynamicData.empty())
        dynamic = protocol::ByteView(state.dynamicData);
    return player::loadShow(setup, files, dynamic);
}

ScreenPicture pictureOf(const player::Frame& frame, const player::Show& show)
{
    ScreenPicture s;
    s.width = frame.leds.width;
    s.height = frame.leds.height;
    s.leds.resize(frame.leds.leds.size());
    std::transform(frame.leds.leds.begin(), frame.leds.leds.end(), s.leds.begin(),
                   [&](std::uint8_t planes) { return player::ledRgb(planes, show.screen); });
    for (const player::AreaState& a : frame.areas)
        s.areasDrawn += a.page >= 0;
    s.border = frame.program >= 0 && show.programs[static_cast<std::size_t>(frame.program)].border.on
            && show.programs[static_cast<std::size_t>(frame.program)].border.width > 0;
    s.description = frame.describe();
    s.planes = frame.leds;
    s.screen = show.screen;
    return s;
}

ScreenPicture renderProgram(protocol::ByteView file, int width, int height, int colorCode)
{
    const std::string name = file.size() >= 5 ? std::string(file.begin() + 1, file.begin() + 5) : std::string("P000");
    const player::Show show = player::loadShow(screenSetupOf(width, height, colorCode),
                                               {{name.empty() || (name[0] != 'P' && name[0] != 'B') ? "P000" : name,
                                                 protocol::Bytes(file.begin(), file.end())}});
    return pictureOf(player::settledFrame(show, 0), show);
}

ScreenPicture renderScreen(const VirtualController& controller, const player::Readings& readings)
{
    const player::Show show = showOf(controller);
    // shownProgram is the first "P" file, the first the show plays.
    return pictureOf(player::settledFrame(show, 0, readings), show);
}

ScreenPicture renderScreenAt(const VirtualController& controller, std::chrono::milliseconds t,
                             const player::Readings& readings)
{
    const player::Show show = showOf(controller);
    return pictureOf(player::frameAt(show, t, readings), show);
}

} // namespace lv::sim
