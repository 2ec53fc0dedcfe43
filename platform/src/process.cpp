/*
 * Wraps platform differences for environment defaults, user identity and local time. It also
 * covers running another program in place of this one, terminal checks and reading a line without
 * echo.
 */
#include "platform/process.h"

#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace lv::platform {

// A variable that is already set is left alone, even when its value differs from the default.
void setEnvironmentDefault(const char* name, const std::string& value)
{
    if (std::getenv(name))
        return;
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 0);
#endif
}

// On POSIX the tag is the numeric user id; on Windows it is the USERNAME variable, or "user" when
// that is unset.
std::string userTag()
{
#ifdef _WIN32
    const char* user = std::getenv("USERNAME");
    return user ? std::string(user) : std::string("user");
#else
    return std::to_string(::getuid());
#endif
}

// Uses the reentrant conversion so that concurrent callers do not share a static result.
std::tm localTime(std::time_t moment)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

// args is taken by value so the char pointers into its strings stay valid through the call, and
// the list ends with the null pointer exec expects. On POSIX this returns only when execv fails;
// on Windows it also returns when the spawn fails.
void replaceProcess(const std::string& path, std::vector<std::string> args)
{
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
#ifdef _WIN32
    // Windows has no exec that keeps the console and the exit code: the
    // program runs as a child and this process ends with its code.
    const intptr_t code = _spawnv(_P_WAIT, path.c_str(), raw.data());
    if (code != -1)
        std::exit(static_cast<int>(code));
#else
    ::execv(path.c_str(), raw.data());
#endif
}

bool standardInputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) == 1;
#endif
}

bool standardErrorIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

std::optional<std::string> readHiddenLine()
{
    const bool terminal = standardInputIsTerminal();
#ifdef _WIN32
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD savedMode = 0;
    if (terminal && GetConsoleMode(input, &savedMode))
        SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
    termios saved{};
    if (terminal) {
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
#endif
    std::string line;
    // Echo is turned off only for a terminal, and it is restored before any return, including at
    // end of input.
    const bool got = static_cast<bool>(std::getline(std::cin, line));
#ifdef _WIN32
    if (terminal && savedMode)
        SetConsoleMode(input, savedMode);
#else
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
#endif
    // End of input or a read error gives nullopt, which differs from an empty line.
    if (!got)
        return std::nullopt;
    // Drops the carriage return left by a CRLF line ending.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace lv::platform
