#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace lv::platform {

// Sets an environment variable of this process unless it is set already.
void setEnvironmentDefault(const char* name, const std::string& value);

// A short text that tells this computer's users apart (the user id), for
// names of private folders in shared places such as the temporary folder.
std::string userTag();

// The local date and time of a moment, as this computer's time zone gives it.
std::tm localTime(std::time_t moment);

// Runs the program at `path` in place of this one with `args` (args[0] is the
// name it is given) and ends with its exit code. Returns only when the program
// cannot be started.
void replaceProcess(const std::string& path, std::vector<std::string> args);

// Whether standard input, or standard error, is a terminal: someone who can be
// asked, who sees progress lines redrawn in place.
bool standardInputIsTerminal();
bool standardErrorIsTerminal();

// One line of standard input, without its line end; at a terminal what is
// typed is not shown. Nothing at the end of the input.
std::optional<std::string> readHiddenLine();

} // namespace lv::platform
