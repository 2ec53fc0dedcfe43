#pragma once

namespace lv::cli {

// Exit codes, one per way a command can end; documented in the README.
enum ExitCode {
    ExitOk = 0,          // done
    ExitFailure = 1,     // something on this computer failed (a file, a folder)
    ExitUsage = 2,       // wrong arguments
    ExitDocument = 3,    // a document could not be read; nothing was written
    ExitBusy = 4,        // the screen already has a job running
    ExitNoAnswer = 5,    // the job failed: no answer, a broken answer or an error status
    ExitMismatch = 6,    // the controller does not match the screen's parameters
    ExitOldFirmware = 7, // the controller's firmware is too old
    ExitRefused = 8,     // refused input: wrong access code, unknown screen or program, nothing to send
    ExitSomeFailed = 9,  // a send to several screens: at least one of them failed (each one's result is printed)
    ExitWarnings = 10,   // sent, with warnings: a file was missing or could not be used, its placeholder page went instead
    ExitNeverPlays = 11, // schedule: a ticked program can never play (each one and why is printed)
    ExitAttention = 12,  // status: a screen is offline, failing, changed since sent or runs another plan than saved
    ExitStopped = 130,   // Ctrl+C or SIGTERM stopped the jobs under way (each one says so); 128 + SIGINT, as shells report it
};

// The exit code of a send item's final state.
inline ExitCode exitCodeForState(int state)
{
    switch (state) {
    case 2: return ExitOk;
    case 3: return ExitMismatch;
    case 4: return ExitOldFirmware;
    default: return ExitNoAnswer;
    }
}

} // namespace lv::cli
