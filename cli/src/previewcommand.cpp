// preview: what the screen would show, from the program files a send would
// carry, played by the same player as the virtual controller.
#include "commands.h"

#include "session/playdescription.h"
#include "session/playback.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "player/frame.h"
#include "player/ledimage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lv::cli {

namespace {

// Takes the whole text as a number or nothing. "2.5" gives 2.5. "2.5s" is rejected because end
// stops at 's'. Infinities and NaN fail isfinite. The empty check is needed because strtod leaves
// end on the terminator of "", which would otherwise pass.
std::optional<double> decimal(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Checks the options, builds the show a send would carry for one screen, and writes a PNG of one
// frame or a GIF of a stretch of play. It then reports warnings, player problems and the file
// written, and a JSON summary with --json.
ExitCode previewCommand(Context& c)
{
    const Options& o = c.options;
    // Exactly one of --png and --gif: both or neither is a usage error.
    if (o.png.has_value() == o.gif.has_value()) {
        c.console.error(tr("Say what to write: --png FILE [--at SECONDS] or --gif FILE --seconds N."));
        return ExitUsage;
    }
    // These are the defaults when an option is absent. A given option overwrites its value with
    // decimal's result, so a failed parse leaves it empty and the check that follows rejects it.
    std::optional<double> at = 0.0, seconds = 10.0, temperature = 25.0, humidity = 50.0;
    // --at is only accepted with --png and must not be negative.
    if (o.at && (!o.png || !(at = decimal(*o.at)) || *at < 0)) {
        c.console.error(tr("--at needs a number of seconds from 0, with --png."));
        return ExitUsage;
    }
    // --seconds is only accepted with --gif and must lie in (0, 3600]. For example, 0 and 3600.5
    // are both refused.
    if (o.seconds && (!o.gif || !(seconds = decimal(*o.seconds)) || *seconds <= 0 || *seconds > 3600)) {
        c.console.error(tr("--seconds needs a number of seconds above 0 and up to 3600, with --gif."));
        return ExitUsage;
    }
    if ((o.temperature && (!(temperature = decimal(*o.temperature)) || *temperature < -100 || *temperature > 200))
        || (o.humidity && (!(humidity = decimal(*o.humidity)) || *humidity < 0 || *humidity > 100))) {
        c.console.error(tr("--temperature needs degrees Celsius from -100 to 200, --humidity a percentage from 0 to 100."));
        return ExitUsage;
    }

    session::Workspace workspace;
    int s = -1;
    const doc::Json* programs = nullptr;
    if (const ExitCode opened = openScreen(c, workspace, false, s, &programs); opened != ExitOk)
        return opened;
    const doc::Json& screen = workspace.project().screens()[static_cast<size_t>(s)];
    // --program must be a position in the screen's program list, from 0 to size - 1.
    if (o.program && (*o.program < 0 || *o.program >= static_cast<int>(programs->size()))) {
        c.console.error(formatText(tr("Screen %1 has no program number %2."),
                                   {std::to_string(s), std::to_string(*o.program)}));
        return ExitRefused;
    }

    // The files a send would carry, built by the send's own builder and read
    // by the player: the ticked programs, or program P alone.
    session::PlayableShow playable = session::buildPlayableShow(screen, *programs, o.program,
                                                                workspace.compileOptions(), s);
    // Any outcome other than Plays stops here with the builder's own message.
    if (playable.outcome != session::PlayableShow::Outcome::Plays) {
        c.console.error(playable.error);
        return ExitRefused;
    }
    const std::vector<std::string>& warnings = playable.warnings;
    const player::Show& show = playable.show;
    const player::ScreenSetup& setup = show.screen;
    player::Readings readings;
    // Each optional holds a value by now, either its default or a checked parse.
    readings.temperature = *temperature;
    readings.humidity = *humidity;

    std::string error, written, description;
    if (o.png) {
        // Without --at, the settled frame at time 0 is used. With --at, the frame at that time is
        // used: 1.2345 s becomes llround(1234.5) = 1235 ms.
        const player::Frame frame = !o.at
            ? player::settledFrame(show, 0, readings)
            : player::frameAt(show, std::chrono::milliseconds(std::llround(*at * 1000)), readings);
        // Only the PNG path sets a description. For a GIF it stays empty, is not printed, and goes
        // out as "" in the JSON.
        description = session::describeFrame(frame);
        if (!player::writeLedPng(frame.leds, setup, o.png->string(), error)) {
            c.console.error(formatText(tr("%1 cannot be written."), {o.png->string()}));
            return ExitFailure;
        }
        written = o.png->string();
    } else {
        player::AnimationOptions animation;
        // The GIF covers the requested length in milliseconds: 2.5 s gives 2500.
        animation.lengthMs = std::llround(*seconds * 1000);
        animation.readings = readings;
        if (!player::writeLedAnimation(show, o.gif->string(), animation, error)) {
            c.console.error(formatText(tr("%1 cannot be written: %2"), {o.gif->string(), error}));
            return ExitFailure;
        }
        written = o.gif->string();
    }
    // The builder's warnings come first, then the player's problems, and both only once the file
    // has been written.
    for (const std::string& w : warnings)
        c.console.warning(w);
    std::vector<std::string> notes;
    for (const player::Problem& p : show.problems)
        notes.push_back(session::playerProblemText(p));
    for (const std::string& n : notes)
        c.console.warning(n);
    c.console.info(written);
    if (!description.empty())
        c.console.info(description);
    if (o.json) {
        doc::Json played = doc::Json::array();
        for (const player::Program& p : show.programs)
            played.push_back({{"name", p.name}, {"seconds", static_cast<double>(p.durationMs) / 1000.0}});
        std::printf("%s\n", doc::Json({{"ok", true},
                                       {"file", written},
                                       {"programs", played},
                                       {"shown", description},
                                       {"warnings", warnings},
                                       {"notes", notes}})
                                .dump(2)
                                .c_str());
    }
    return ExitOk;
}

} // namespace lv::cli
