#pragma once

#include "session/workspace.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::cli {

// The command line as typed: the global options, the command's words and
// its options. Parsing only; what they mean is up to each command.
struct Options {
    std::optional<std::filesystem::path> root;
    bool json = false;
    bool yes = false;
    std::optional<std::string> code;
    std::optional<std::string> screen;
    std::optional<int> address;
    std::optional<int> program;
    std::optional<std::filesystem::path> out;
    bool dynamic = false;
    bool fit = false;                   // params import: fit the areas into a smaller panel
    bool direct = false;                // params-write to whichever controller is on the line
    std::optional<std::string> mode;    // --mode: a scanning mode ("1/16" ... "static")
    std::optional<int> item;            // --item: a flow item's position in its mode (from 0)
    int waitSeconds = 60;               // --wait: for the folder lock and for a GPRS terminal
    std::optional<int> forSeconds;      // --for: how long "gateway" runs
    bool serve = false;                 // gateway --serve: a service, logging to standard error
    std::vector<std::string> periods;   // --period HH:MM-HH:MM: switch-on timer groups, in order
    std::optional<std::string> fontType;   // --type E|O
    std::optional<int> fontNumber;      // --number 0-2
    std::optional<int> fontWidth;       // --width
    std::optional<int> fontHeight;      // --height
    bool withOld = false;               // --with-old: the password's first line is the old password
    // send to several screens: which ones, how many jobs at once, a dry run,
    // and the timer or brightness plan to send (as typed; the command reads
    // them). The brightness options are device brightness's too.
    std::optional<std::string> screens; // --screens LIST
    bool allScreens = false;            // --all
    bool checkedScreens = false;        // --checked
    bool changedScreens = false;        // --changed: programs changed since last sent
    std::optional<int> jobs;            // --jobs N
    bool dryRun = false;
    std::optional<std::string> timer;          // --timer HH:MM-HH:MM[,...]
    std::optional<std::string> brightness;     // --brightness N
    std::optional<std::string> brightnessPlan; // --brightness-plan HH:MM=N[,...]
    // preview: the pictures to write, the animation's length, the readings
    // (as typed; the command reads them).
    std::optional<std::filesystem::path> png;  // --png FILE
    std::optional<std::string> at;             // --at SECONDS
    std::optional<std::filesystem::path> gif;  // --gif FILE
    std::optional<std::string> seconds;        // --seconds N
    std::optional<std::string> temperature;    // --temperature C
    std::optional<std::string> humidity;       // --humidity H
    // schedule: the stretch of time to show, as typed ("2026-12-15 21:00").
    std::optional<std::string> from;           // --from
    std::optional<std::string> to;             // --to
    std::vector<std::string> words;     // the command and its arguments
    std::vector<std::string> passThrough; // what follows "sim serial|gprs" or "sim show"
};

// Reads argv into options. Returns the error text for the operator, empty
// when the arguments are understood.
std::string parse(int argc, char** argv, Options& options);

using session::wholeNumber;

extern const char* const kUsage;

} // namespace lv::cli
