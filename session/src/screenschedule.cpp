/*
 * Turns a screen's program list into what the player simulation needs. screenSchedule compiles
 * each program through BuildProgramFiles and loads the named files into a Show. It then attaches
 * the timer and brightness control that the screen's settings would send, collecting compile and
 * setting warnings along the way. neverPlayingPrograms compiles each program again with its areas
 * removed and asks the player which programs can never play at the given time. whyText and
 * neverPlaysText give the translated sentences for the player's reasons.
 */
#include "session/screenschedule.h"
#include "session/playback.h"

#include "session/programrules.h"
#include "session/timerjobs.h"

#include "compiler/program.h"
#include "compiler/screenparams.h"
#include "document/operations.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

namespace lv::session {

namespace {

// The timer and brightness commands the screen's settings send; settings
// that could not be sent leave the controller as it was (never told).
player::ScreenControl controlOf(const doc::Json& screen, std::vector<std::string>& warnings)
{
    player::ScreenControl control;
    Result<Job> timer = buildTimerJob(doc::timerSettings(screen));
    // The two jobs are built independently: a failed timer job only adds its error text to
    // warnings, and the brightness job is still tried.
    if (timer)
        player::applyControlPayload(control, timer->payload);
    else
        warnings.push_back(timer.error());
    Result<Job> brightness = buildBrightnessJob(doc::brightnessSettings(screen));
    if (brightness)
        player::applyControlPayload(control, brightness->payload);
    else
        warnings.push_back(brightness.error());
    return control;
}

} // namespace

Result<ScreenSchedule> screenSchedule(const Workspace& workspace, const doc::Json& screen, const doc::Json& programs)
{
    ScreenSchedule out;
    const compiler::CompileOptions options = workspace.compileOptions();
    // The callback compiles one program at the position and kind BuildProgramFiles passes in;
    // warnings from every compile go into out.warnings whether or not it succeeds.
    const protocol::ProgramFiles files = BuildProgramFiles(programs, false, [&](int index, int kind) {
        const doc::Json& program = programs[static_cast<std::size_t>(index)];
        compiler::CompileResult compiled = compiler::compileProgramRecord(screen, program, index, kind, options);
        out.warnings.insert(out.warnings.end(), compiled.warnings.begin(), compiled.warnings.end());
        // A failed compile yields no bytes and an error naming the program's position and
        // Pro_name, e.g. Program 2 "Sale": followed by the compiler's error.
        if (!compiled.ok())
            return CompiledProgram{{}, formatText(tr("Program %1 \"%2\": %3"),
                                                  {std::to_string(index), doc::readString(program, "Pro_name"),
                                                   compiled.error})};
        return CompiledProgram{std::move(compiled.bytes), {}};
    });
    // Any error text from building the files ends the call, and the warnings gathered so far are
    // not returned.
    if (!files.error.empty())
        return fail(files.error);

    player::ScreenSetup setup;
    if (std::string error; !playerScreenSetup(screen, setup, error))
        return fail(error);

    // The file names carry the program's position: "P003", "B001".
    std::vector<player::NamedFile> named;
    std::vector<bool> sent(programs.size(), false);
    for (const protocol::tagSendInfo& file : files.files) {
        named.push_back({file.fileName, file.data});
        // Only four-character names give a position, read from the digits after the first letter:
        // "P003" gives 3. Any other name records -1, so programOf stays parallel to named.
        const int position = file.fileName.size() == 4 ? std::atoi(file.fileName.c_str() + 1) : -1;
        out.programOf.push_back(position);
        // Positions outside the program list are kept in programOf but mark nothing as sent.
        if (position >= 0 && position < static_cast<int>(sent.size()))
            sent[static_cast<std::size_t>(position)] = true;
    }
    // unticked lists, in ascending order, every program position that no file name carried.
    for (std::size_t p = 0; p < sent.size(); ++p)
        if (!sent[p])
            out.unticked.push_back(static_cast<int>(p));
    out.show = player::loadShow(setup, named);

    out.control = controlOf(screen, out.warnings);
    return out;
}

std::vector<NeverPlayingProgram> neverPlayingPrograms(const doc::Json& screen, const doc::Json& programs,
                                                      player::WallClock now)
{
    std::vector<player::NamedFile> files;
    std::vector<int> positionOf;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        // A copy, so the caller's program keeps its areas; with Pro_lstArea emptied, the compiled
        // record holds no areas.
        doc::Json bare = programs[p];
        bare["Pro_lstArea"] = doc::Json::array();
        const compiler::CompileResult compiled = compiler::compileProgramRecord(
            screen, bare, static_cast<int>(p), static_cast<int>(doc::readInt(bare, "Pro_showstyle")));
        if (!compiled.ok() || compiled.bytes.size() < 5)
            continue; // what cannot be compiled is said where it is sent
        // The file name is taken from compiled bytes 1 to 4, and positionOf remembers which
        // program each file came from, because skipped programs leave gaps.
        files.push_back({std::string(compiled.bytes.begin() + 1, compiled.bytes.begin() + 5), compiled.bytes});
        positionOf.push_back(static_cast<int>(p));
    }
    player::ScreenSetup setup;
    const player::Show show = player::loadShow(setup, files);
    std::vector<std::string> ignored;
    std::vector<NeverPlayingProgram> out;
    // n.program indexes positionOf to report the program's list position; warnings from building
    // the control are discarded here.
    for (const player::NeverPlays& n : player::neverPlaying(show, controlOf(screen, ignored), now))
        out.push_back({positionOf[static_cast<std::size_t>(n.program)], n.cause, neverPlaysText(n.cause)});
    return out;
}

std::string whyText(player::Why why)
{
    switch (why) {
    case player::Why::Plays: return tr("plays");
    case player::Why::WaitsItsTurn: return tr("waits its turn");
    case player::Why::BeforeItsDates: return tr("its play dates have not begun");
    case player::Why::AfterItsDates: return tr("its play dates are over");
    case player::Why::OutsideItsHours: return tr("outside its play time");
    case player::Why::NotThisWeekday: return tr("not on this weekday");
    case player::Why::ScreenOff: return tr("the timer has the screen off");
    case player::Why::PoweredOff: return tr("the screen is switched off");
    }
    // A value outside the listed enumerators falls through the switch and gives an empty string.
    return {};
}

std::string neverPlaysText(player::NeverCause cause)
{
    switch (cause) {
    case player::NeverCause::DatesOver: return tr("its play dates ended before today");
    case player::NeverCause::EndBeforeStart: return tr("its play dates end before they begin");
    case player::NeverCause::NoWeekday: return tr("no weekday is ticked");
    case player::NeverCause::EmptyWindows: return tr("every play time ends where it begins");
    case player::NeverCause::NoWeekdayInDates: return tr("none of its play dates falls on a ticked weekday");
    case player::NeverCause::OffDuringWindows: return tr("the timer has the screen off whenever its play time is open");
    case player::NeverCause::PoweredOff: return tr("the screen is switched off");
    }
    // As in whyText, an unlisted cause gives an empty string.
    return {};
}

} // namespace lv::session
