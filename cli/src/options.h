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
    bool direct = false;                // params-write to whichever controller is on the line
    std::optional<std::string> mode;    // --mode: a scanning mode ("1/16" ... "static")
    std::optional<int> item;            // --item: a flow item's position in its mode (from 0)
    int waitSeconds = 60;               // --wait: for the folder lock and for a GPRS terminal
    std::optional<int> forSeconds;      // --for: how long "gateway" runs
    std::vector<std::string> words;     // the command and its arguments
    std::vector<std::string> passThrough; // what follows "sim serial|gprs" or "sim show"
};

// Reads argv into options. Returns the error text for the operator, empty
// when the arguments are understood.
std::string parse(int argc, char** argv, Options& options);

using session::wholeNumber;

extern const char* const kUsage;

} // namespace lv::cli
