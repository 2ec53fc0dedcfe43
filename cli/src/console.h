#pragma once

#include <string>

namespace lv::cli {

// What the command line shows while a job runs: a progress bar with the
// status text on a terminal, one plain line per new status otherwise (logs,
// scheduled jobs), nothing at all with --json (scripts read the result).
class Console {
public:
    explicit Console(bool json);
    void status(int percent, const std::string& text);
    void finish(); // ends the progress bar's line
    void error(const std::string& text);
    void warning(const std::string& text);
    void info(const std::string& text); // plain output, not with --json
    bool json() const { return m_json; }

private:
    bool m_json;
    bool m_terminal;
    bool m_barShown = false;
    std::string m_last;
};

} // namespace lv::cli
