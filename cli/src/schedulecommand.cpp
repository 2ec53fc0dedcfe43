// schedule: when each program would play after a send, played by the same
// schedule as the virtual controller, and the programs that can never play.
#include "commands.h"

#include "session/screenschedule.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "platform/process.h"
#include "player/schedule.h"

#include <cstdio>
#include <ctime>

namespace lv::cli {

namespace {

// Midnight starting today on this computer's clock.
player::WallClock startOfToday()
{
    // The current time converted to this computer's local calendar date.
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localTime(now);
    using namespace std::chrono;
    // tm_year counts years from 1900 and tm_mon counts months from 0, hence the +1900 and the +1
    // on the month.
    const year_month_day day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    // local_days gives the start of that day as a local date-time, with no time-zone shift
    // applied.
    return player::WallClock{local_days{day}};
}

} // namespace

// Plays the screen's schedule over a stretch of time (by default from midnight today for seven
// days), then prints each span with what plays, the programs that can never play and those not
// sent. It returns ExitNeverPlays when any program can never play.
ExitCode scheduleCommand(Context& c)
{
    const Options& o = c.options;
    // When --from fails to parse, the default --to has nothing to count from and stays empty too,
    // so the check below refuses.
    const std::optional<player::WallClock> from = o.from ? player::parseWallClock(*o.from) : startOfToday();
    const std::optional<player::WallClock> to =
        o.to ? player::parseWallClock(*o.to)
             : (from ? std::optional(*from + std::chrono::days(7)) : std::nullopt);
    // --to must come after --from, never equal to it. A gap of exactly 366 days is still accepted.
    if (!from || !to || *to <= *from || *to - *from > std::chrono::days(366)) {
        c.console.error(tr("--from and --to need a date and time such as \"2026-12-15 21:00\", --to after --from, "
                           "at most a year apart."));
        return ExitUsage;
    }

    session::Workspace workspace;
    int s = -1;
    const doc::Json* programs = nullptr;
    if (const ExitCode opened = openScreen(c, workspace, false, s, &programs); opened != ExitOk)
        return opened;
    const doc::Json& screen = workspace.project().screens()[static_cast<size_t>(s)];
    // The schedule is built for this screen; a failure refuses with its own message.
    Result<session::ScreenSchedule> built = session::screenSchedule(workspace, screen, *programs);
    if (!built) {
        c.console.error(built.error());
        return ExitRefused;
    }
    const session::ScreenSchedule& schedule = *built;
    const player::Show& show = schedule.show;
    // Turns a document position into the program's name. A position outside the list, such as -1,
    // gives an empty name instead of failing.
    const auto programName = [&](int position) {
        if (position < 0 || position >= static_cast<int>(programs->size()))
            return std::string();
        return doc::readString((*programs)[static_cast<std::size_t>(position)], "Pro_name");
    };
    // Shows the player's file name followed by the document's name for that program in quotes.
    const auto label = [&](std::size_t p) {
        return show.programs[p].name + " \"" + programName(schedule.programOf[p]) + "\"";
    };

    const std::vector<player::ScheduleSpan> spans = player::scheduleTimeline(show, schedule.control, *from, *to);
    // Never playing is judged from the start of the stretch asked about.
    const std::vector<player::NeverPlays> never = player::neverPlaying(show, schedule.control, *from);

    for (const std::string& w : schedule.warnings)
        c.console.warning(w);
    c.console.info(formatText(tr("Screen %1 \"%2\": from %3 to %4"),
                              {std::to_string(s), doc::readString(screen, "Screen_name"),
                               player::formatWallClock(*from), player::formatWallClock(*to)}));
    // Each span reads "off", or the programs that play in it, or "on, nothing to play", followed
    // by the brightness when the screen is on.
    for (const player::ScheduleSpan& span : spans) {
        std::string what;
        if (!span.screenOn) {
            what = tr("off");
        } else {
            for (std::size_t p = 0; p < span.programs.size(); ++p)
                if (span.programs[p] == player::Why::Plays)
                    what += (what.empty() ? "" : ", ") + label(p);
            if (what.empty())
                what = tr("on, nothing to play");
            // Levels as the operator sets them: 1 (dark) to 16 (bright).
            what += "; " + formatText(tr("brightness %1"), {std::to_string(span.brightness + 1)});
        }
        c.console.info("  " + player::formatWallClock(span.from) + " - " + player::formatWallClock(span.to) + "  "
                       + what);
    }
    // never holds player indexes; programOf maps each one back to its position in the document's
    // program list.
    if (!never.empty()) {
        c.console.info(tr("Can never play:"));
        for (const player::NeverPlays& n : never) {
            const int position = schedule.programOf[static_cast<std::size_t>(n.program)];
            c.console.info("  " + formatText(tr("Program %1 \"%2\": %3"),
                                             {std::to_string(position), programName(position),
                                              session::neverPlaysText(n.cause)}));
        }
    }
    // Unticked programs are already document positions, so no mapping is needed here.
    if (!schedule.unticked.empty()) {
        std::string list;
        for (const int p : schedule.unticked)
            list += (list.empty() ? "" : ", ") + std::to_string(p) + " \"" + programName(p) + "\"";
        c.console.info(formatText(tr("Not sent (unticked or without areas): %1"), {list}));
    }

    if (o.json) {
        doc::Json played = doc::Json::array();
        for (std::size_t p = 0; p < show.programs.size(); ++p)
            played.push_back({{"file", show.programs[p].name},
                              {"program", schedule.programOf[p]},
                              {"name", programName(schedule.programOf[p])}});
        doc::Json timeline = doc::Json::array();
        for (const player::ScheduleSpan& span : spans) {
            doc::Json playing = doc::Json::array();
            doc::Json why = doc::Json::object();
            // Every program ends up in exactly one place: in playing, or in why under its file
            // name with the reason it is not playing.
            for (std::size_t p = 0; p < span.programs.size(); ++p) {
                if (span.programs[p] == player::Why::Plays)
                    playing.push_back(show.programs[p].name);
                else
                    why[show.programs[p].name] = player::whyName(span.programs[p]);
            }
            timeline.push_back({{"from", player::formatWallClock(span.from)},
                                {"to", player::formatWallClock(span.to)},
                                {"on", span.screenOn},
                                {"brightness", span.brightness},
                                {"playing", playing},
                                {"why", why}});
        }
        // The time the screen is on with nothing to play, for a fleet check.
        std::int64_t idleMinutes = 0;
        // Minutes are truncated span by span: a span of 90 seconds adds 1, and two such spans add
        // 2, not 3.
        for (const player::ScheduleSpan& span : spans)
            if (span.idle())
                idleMinutes += std::chrono::duration_cast<std::chrono::minutes>(span.to - span.from).count();
        doc::Json neverJson = doc::Json::array();
        for (const player::NeverPlays& n : never) {
            const int position = schedule.programOf[static_cast<std::size_t>(n.program)];
            neverJson.push_back({{"file", show.programs[static_cast<std::size_t>(n.program)].name},
                                 {"program", position},
                                 {"name", programName(position)},
                                 {"cause", player::neverCauseName(n.cause)},
                                 {"reason", session::neverPlaysText(n.cause)}});
        }
        // ok reflects only the never-plays list; idle time and unticked programs do not change it.
        std::printf("%s\n", doc::Json({{"ok", never.empty()},
                                       {"screen", s},
                                       {"from", player::formatWallClock(*from)},
                                       {"to", player::formatWallClock(*to)},
                                       {"programs", played},
                                       {"timeline", timeline},
                                       {"idleMinutes", idleMinutes},
                                       {"never", neverJson},
                                       {"unticked", schedule.unticked},
                                       {"warnings", schedule.warnings}})
                                .dump(2)
                                .c_str());
    }
    // Idle time and unticked programs do not affect the exit code either.
    return never.empty() ? ExitOk : ExitNeverPlays;
}

} // namespace lv::cli
