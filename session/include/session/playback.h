#pragma once

// Playing programs before they are sent: the files a send would carry, built
// by the send's own builder and read by the player, and the clock a Play
// window runs them on. The preview command and the Play window both use
// this, so that what they show is what the controller will get.

#include "compiler/program.h"
#include "document/json.h"
#include "player/frame.h"
#include "player/schedule.h"
#include "player/show.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::session {

struct PlayableShow {
    enum class Outcome {
        Plays,      // `show` holds what the controller would play
        Refused,    // a program cannot be compiled, or the screen cannot be shown: `error` says why
        NothingToPlay, // no ticked program (or the chosen one) has areas
    };
    Outcome outcome = Outcome::Refused;
    std::string error;
    player::Show show;
    std::vector<std::string> warnings; // the compiler's, as a send would give them
    std::vector<std::string> programNames; // Pro_name of each program played, in the order played
    // Set: the screen is played from this moment of the controller's clock
    // on, as its schedule has it under `control` (the program of the moment,
    // dark while the screen is off); else from the show's start, program
    // after program.
    std::optional<player::WallClock> clockStart;
    player::ScreenControl control;
};

// What `screenRecord` would play after a send of its ticked programs
// (`program` empty), or of program `program` alone as if it were the only one
// ticked. `screenNumber` only names the screen in messages.
PlayableShow buildPlayableShow(const doc::Json& screenRecord, const doc::Json& programs, std::optional<int> program,
                               const compiler::CompileOptions& options, int screenNumber);

// The player's panel for a screen record: its size and colours, and the code
// page text is written in. Fails with the reason when the record says no
// size or colours that can be shown.
bool playerScreenSetup(const doc::Json& screenRecord, player::ScreenSetup& setup, std::string& error);

// The moment a show is at, from a monotonic clock the caller reads (in
// milliseconds): it runs at 1, 4 or 16 times true speed, can be paused,
// moved to any moment and started again. It keeps no frame; the frame is
// the player's at position().
class PlayClock {
public:
    explicit PlayClock(std::int64_t nowMs = 0) : m_anchorNow(nowMs) {}

    std::int64_t position(std::int64_t nowMs) const;
    bool paused() const { return m_paused; }
    int speed() const { return m_speed; }

    void pause(std::int64_t nowMs);
    void resume(std::int64_t nowMs);
    // Speeds other than 1, 4 and 16 are taken as 1.
    void setSpeed(int speed, std::int64_t nowMs);
    // Positions below 0 are taken as 0.
    void seek(std::int64_t positionMs, std::int64_t nowMs);
    // Back to the start, playing at true speed.
    void restart(std::int64_t nowMs);

private:
    std::int64_t m_anchorNow = 0; // the clock's reading when m_anchorPosition was the position
    std::int64_t m_anchorPosition = 0;
    int m_speed = 1;
    bool m_paused = false;
};

// Where "next page" goes from `positionMs`: the moment the first area moves
// on to another page (the parts of a page are passed over), or the next
// program begins; `positionMs` itself when nothing plays.
std::int64_t nextPageAt(const player::Show& show, std::int64_t positionMs);

} // namespace lv::session
