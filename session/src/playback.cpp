/*
 * Turns a screen record and its programs into a show the built-in player can run, and keeps a play
 * position that can be paused, sped up and moved. buildPlayableShow picks the programs and
 * compiles each one through BuildProgramFiles. It then checks the screen with playerScreenSetup
 * and hands the named files to player::loadShow. PlayClock keeps one anchor, a position at a
 * moment, and works out every later position from the time passed since that moment. nextPageAt
 * draws frames ahead of the position to find where the page or the program next changes.
 */
#include "session/playback.h"

#include "session/programrules.h"

#include "compiler/screenparams.h"
#include "document/operations.h"
#include "i18n/translate.h"
#include "platform/codepage.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace lv::session {

// Fills the player's setup from the record: width and height from the display geometry, colours
// and pixel order from the compiler's screen parameters, and the code page from the platform. A
// CompileError from reading the parameters becomes the error text. Sizes outside 1..16384 on
// either side are refused with a message.
bool playerScreenSetup(const doc::Json& screenRecord, player::ScreenSetup& setup, std::string& error)
{
    const doc::DisplayGeometry geometry = doc::displayGeometry(screenRecord);
    setup.width = geometry.width;
    setup.height = geometry.height;
    try {
        const compiler::ScreenParams params = compiler::readScreenParams(screenRecord);
        setup.colors = params.colors;
        setup.pixelOrder = params.pixelOrder;
    } catch (const compiler::CompileError& e) {
        error = e.what();
        return false;
    }
    setup.codePage = platform::ansiCodePage();
    if (setup.width <= 0 || setup.height <= 0 || setup.width > 16384 || setup.height > 16384) {
        error = formatText(tr("The screen's size %1 x %2 cannot be shown."),
                           {std::to_string(setup.width), std::to_string(setup.height)});
        return false;
    }
    return true;
}

PlayableShow buildPlayableShow(const doc::Json& screenRecord, const doc::Json& programs, std::optional<int> program,
                               const compiler::CompileOptions& options, int screenNumber)
{
    PlayableShow result;
    // The send's own builder: the ticked programs, or one alone as if it
    // were the only one ticked.
    doc::Json selection = programs;
    // With one program given, only that index stays ticked and every other program is unticked on
    // the copy, so BuildProgramFiles compiles that program alone.
    if (program)
        for (std::size_t p = 0; p < selection.size(); ++p)
            selection[p]["Pro_SelectStatus"] = static_cast<int>(p) == *program;
    // The callback's index is the program's place in the whole list. Warnings are kept even when
    // compiling fails, while a name is added only for a program that compiled.
    const protocol::ProgramFiles files = BuildProgramFiles(selection, false, [&](int index, int kind) {
        const doc::Json& record = selection[static_cast<size_t>(index)];
        compiler::CompileResult compiled = compiler::compileProgramRecord(screenRecord, record, index, kind, options);
        result.warnings.insert(result.warnings.end(), compiled.warnings.begin(), compiled.warnings.end());
        if (!compiled.ok())
            return CompiledProgram{{}, formatText(tr("Program %1 \"%2\": %3"),
                                                  {std::to_string(index), doc::readString(record, "Pro_name"),
                                                   compiled.error})};
        result.programNames.push_back(doc::readString(record, "Pro_name"));
        return CompiledProgram{std::move(compiled.bytes), {}};
    });
    if (!files.error.empty()) {
        result.error = files.error;
        return result;
    }
    // An empty list of files with no error means no ticked program has areas, which is a separate
    // outcome from a failure.
    if (files.files.empty()) {
        result.outcome = PlayableShow::Outcome::NothingToPlay;
        result.error = program ? formatText(tr("Program %1 of screen %2 has no areas: nothing to play."),
                                            {std::to_string(*program), std::to_string(screenNumber)})
                               : formatText(tr("No program of screen %1 is ticked and has areas: nothing to play."),
                                            {std::to_string(screenNumber)});
        return result;
    }
    player::ScreenSetup setup;
    if (!playerScreenSetup(screenRecord, setup, result.error))
        return result;
    std::vector<player::NamedFile> named;
    for (const protocol::tagSendInfo& file : files.files)
        named.push_back({file.fileName, file.data});
    result.show = player::loadShow(setup, named);
    result.outcome = PlayableShow::Outcome::Plays;
    return result;
}

// Position is the anchor position plus the time since the anchor times the speed. Example: anchor
// 1000 ms set at now 5000, speed 4, asked at now 5500 gives 1000 + 500 × 4 = 3000. A clock going
// backwards counts as no time passed.
std::int64_t PlayClock::position(std::int64_t nowMs) const
{
    if (m_paused)
        return m_anchorPosition;
    return m_anchorPosition + std::max<std::int64_t>(0, nowMs - m_anchorNow) * m_speed;
}

void PlayClock::pause(std::int64_t nowMs)
{
    // Re-anchoring at the current position freezes it there, so later calls return it until
    // resume.
    m_anchorPosition = position(nowMs);
    m_anchorNow = nowMs;
    m_paused = true;
}

void PlayClock::resume(std::int64_t nowMs)
{
    m_anchorPosition = position(nowMs);
    m_anchorNow = nowMs;
    m_paused = false;
}

void PlayClock::setSpeed(int speed, std::int64_t nowMs)
{
    // The time before this call is counted at the old speed, and only what follows uses the new
    // one. Any speed other than 4 or 16 becomes 1.
    m_anchorPosition = position(nowMs);
    m_anchorNow = nowMs;
    m_speed = speed == 4 || speed == 16 ? speed : 1;
}

void PlayClock::seek(std::int64_t positionMs, std::int64_t nowMs)
{
    // Keeps the paused state and the speed as they are, and a negative target becomes 0.
    m_anchorPosition = std::max<std::int64_t>(0, positionMs);
    m_anchorNow = nowMs;
}

void PlayClock::restart(std::int64_t nowMs)
{
    m_anchorPosition = 0;
    m_anchorNow = nowMs;
    m_speed = 1;
    m_paused = false;
}

namespace {

// The moment the frame next changes page or part, or program.
std::int64_t nextChangeAt(const player::Frame& frame, std::int64_t positionMs)
{
    // Looks for the smallest remaining time among areas that show a page and the program. When
    // nothing counts down, the position itself is returned, so the caller sees no progress.
    std::int64_t soonest = std::numeric_limits<std::int64_t>::max();
    for (const player::AreaState& a : frame.areas)
        if (a.page >= 0 && a.remainingMs > 0)
            soonest = std::min(soonest, a.remainingMs);
    if (frame.programRemainingMs > 0)
        soonest = std::min(soonest, frame.programRemainingMs);
    if (soonest == std::numeric_limits<std::int64_t>::max())
        return positionMs;
    return positionMs + soonest;
}

// Pages (and parts) pass one change at a time; a page of thousands of parts
// is left at the last part looked at rather than searched to its end.
constexpr int kMostChanges = 4096;

} // namespace

std::int64_t nextPageAt(const player::Show& show, std::int64_t positionMs)
{
    player::Frame frame;
    player::drawFrameAt(show, std::chrono::milliseconds(positionMs), {}, frame);
    // A negative program means nothing plays, so there is no later change to find.
    if (frame.program < 0)
        return positionMs;
    const int program = frame.program;
    std::vector<int> pages;
    for (const player::AreaState& a : frame.areas)
        pages.push_back(a.page);
    std::int64_t at = positionMs;
    // Steps from change to change, redrawing each time. Stops on the first moment where the
    // program, the number of areas or any area's page differs from the start. A change of part
    // within the same page does not stop it.
    for (int i = 0; i < kMostChanges; ++i) {
        const std::int64_t next = nextChangeAt(frame, at);
        if (next <= at)
            return at;
        at = next;
        player::drawFrameAt(show, std::chrono::milliseconds(at), {}, frame);
        if (frame.program != program || frame.areas.size() != pages.size())
            return at;
        for (std::size_t a = 0; a < pages.size(); ++a)
            if (frame.areas[a].page != pages[a])
                return at;
    }
    return at;
}

} // namespace lv::session
