/*
 * Turns a virtual controller's stored programs, dynamic data and power, timer and brightness state
 * into a picture of its LED screen. showOf builds a player::Show from the controller's
 * configuration and program files, and controlOf rebuilds a player::ScreenControl from its state.
 * The player then computes a frame: settled, at a time from the start, or at a wall clock.
 * pictureOf maps each LED's planes to RGB, dims it by the frame's brightness and records area,
 * border and description details alongside the raw planes. renderProgram does the same for a lone
 * program file, with no controller behind it.
 */
#include "sim/screenrender.h"

#include "sim/virtualcontroller.h"

#include "protocol/colorcode.h"
#include "protocol/transferfiles.h"

#include <algorithm>

namespace lv::sim {

player::ScreenSetup screenSetupOf(int width, int height, int colorCode, int pixelOrder)
{
    player::ScreenSetup s;
    // Sizes are held to 0–4096, so a configured width of 70000 becomes 4096 and a negative height
    // becomes 0 before the player sizes its screen.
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
    // The locked program alone is loaded only when shownProgram agrees it still names a stored
    // file. Otherwise every program file whose name starts with 'P' is loaded, followed by every
    // one starting with 'B'.
    if (!state.lockedProgram.empty() && locked == state.lockedProgram) {
        files.push_back({locked, state.files.at(locked).data});
    } else {
        for (const char kind : {'P', 'B'})
            for (const auto& [name, file] : state.files)
                if (file.type == protocol::kFileTypeProgram && !name.empty() && name[0] == kind)
                    files.push_back({name, file.data});
    }
    // The player gets dynamic data only when some was received; an empty block gives no view at
    // all rather than an empty one.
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
    // Light as a share of full: (level + 1) / 16, so the dimmest still shows.
    const std::uint32_t light = frame.screenOn ? static_cast<std::uint32_t>(std::clamp(frame.brightness, 0, 15) + 1) : 0;
    std::transform(frame.leds.leds.begin(), frame.leds.leds.end(), s.leds.begin(), [&](std::uint8_t planes) {
        const std::uint32_t rgb = player::ledRgb(planes, show.screen);
        // At full light (level 15, light 16) the colour passes unchanged. Otherwise each channel
        // is scaled: level 7 gives light 8, so a channel of 0xFF becomes 255 * 8 / 16 = 127.
        if (light == 16)
            return rgb;
        const auto dim = [light](std::uint32_t c) { return c * light / 16; };
        return dim(rgb >> 16 & 0xFF) << 16 | dim(rgb >> 8 & 0xFF) << 8 | dim(rgb & 0xFF);
    });
    // Only areas with a page to show count as drawn; a negative page counts as not drawn.
    for (const player::AreaState& a : frame.areas)
        s.areasDrawn += a.page >= 0;
    // A border is reported only when a program is playing (index not negative) and that program's
    // border is both on and wider than zero.
    s.border = frame.program >= 0 && show.programs[static_cast<std::size_t>(frame.program)].border.on
            && show.programs[static_cast<std::size_t>(frame.program)].border.width > 0;
    s.description = frame.describe();
    s.planes = frame.leds;
    s.screen = show.screen;
    return s;
}

player::ScreenControl controlOf(const VirtualController& controller)
{
    const VirtualController::State& state = controller.state();
    player::ScreenControl control;
    control.powered = state.powerOn;
    if (state.timerEnabled) {
        // The timer command as it came: A3 01 01, length, count, the groups.
        protocol::Bytes payload = {0xA3, 0x01, 0x01};
        // Only whole four-byte groups count. A 10-byte timer gives 2 groups and a length of 1 + 8
        // = 9, written low byte then high byte, and its two trailing bytes are left out.
        const std::size_t groups = state.timer.size() / 4;
        const std::size_t length = 1 + groups * 4;
        payload.push_back(static_cast<std::uint8_t>(length & 0xFF));
        payload.push_back(static_cast<std::uint8_t>(length >> 8));
        payload.push_back(static_cast<std::uint8_t>(groups));
        for (std::size_t b = 0; b < groups * 4; ++b)
            payload.push_back(state.timer[b]);
        player::applyControlPayload(control, payload);
    }
    // Each stored level is capped at 15, since the brightness table command copies bytes without
    // checking them.
    for (std::size_t s = 0; s < control.levels.size(); ++s)
        control.levels[s] = std::min<std::uint8_t>(state.brightness[s], 15);
    // Mode 2 is the one set by the brightness command that carries a table, rather than a single
    // level.
    control.brightnessByTime = state.brightnessMode == 2;
    return control;
}

// Unlike the other renderers this one passes controlOf's result to the player, so power, timer and
// brightness state decide the frame at the given wall clock time.
ScreenPicture renderScreenAtClock(const VirtualController& controller, player::WallClock at,
                                  const player::Readings& readings)
{
    const player::Show show = showOf(controller);
    return pictureOf(player::frameAtClock(show, controlOf(controller), at, readings), show);
}

ScreenPicture renderProgram(protocol::ByteView file, int width, int height, int colorCode)
{
    // A file of at least five bytes takes bytes 1 to 4 as its name. A shorter file, or one whose
    // name starts with neither 'P' nor 'B', is loaded as P000.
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
