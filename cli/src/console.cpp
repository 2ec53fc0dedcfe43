/*
 * Shows progress and messages for a command. status() goes to standard error: on a terminal it
 * redraws one progress-bar line, and elsewhere it prints a line only when the text changes.
 * error() and warning() call finish() first, so a message never lands on the bar's line. info()
 * goes to standard output, except with --json.
 */
#include "console.h"

#include "i18n/translate.h"

#include "platform/process.h"

#include <cstdio>

namespace lv::cli {

Console::Console(bool json)
    : m_json(json)
    , m_terminal(platform::standardErrorIsTerminal())
{
}

void Console::status(int percent, const std::string& text)
{
    if (m_json)
        return;
    // Without a terminal, a change of percent alone prints nothing, and an empty text is never
    // printed.
    if (!m_terminal) {
        if (text != m_last && !text.empty())
            std::fprintf(stderr, "%3d%%  %s\n", percent, text.c_str());
        m_last = text;
        return;
    }
    constexpr int kWidth = 30;
    const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // At 45 %, 45 × 30 / 100 = 13 '#' and 17 '-'.
    const int filled = clamped * kWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '-');
    // 57 characters plus "..." keep the shown text at 60 at most.
    std::string shown = text.size() > 60 ? text.substr(0, 57) + "..." : text;
    // "\r" returns to the line's start and "\033[K" clears the rest, so a shorter text leaves
    // nothing of the longer one behind.
    std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s", bar.c_str(), clamped, shown.c_str());
    std::fflush(stderr);
    m_barShown = true;
    m_last = text;
}

void Console::finish()
{
    if (m_barShown) {
        std::fprintf(stderr, "\n");
        m_barShown = false;
    }
}

void Console::error(const std::string& text)
{
    finish();
    std::fprintf(stderr, "lumivarta-cli: %s\n", text.c_str());
}

void Console::warning(const std::string& text)
{
    finish();
    std::fprintf(stderr, "%s\n", formatText(tr("warning: %1"), {text}).c_str());
}

void Console::info(const std::string& text)
{
    if (!m_json)
        std::printf("%s\n", text.c_str());
}

} // namespace lv::cli
