/*
 * Drives SendReport::progress with one send item at a time and records, through a stub front end,
 * which front-end calls it makes and in what order. The first table pairs job code, requester
 * kind, state and whether the parameters dialog is open with the calls expected. Later blocks
 * cover a quiet requester, a read-back file saved to disk and a preparing item. Each report given
 * the log folder appends one line to the log, and the end of the test counts those lines and
 * checks that a missing folder is not recreated.
 */
#include "session/sendreport.h"

#include "protocol/commands.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace lv;
using namespace lv::protocol;
using namespace lv::session;
namespace fs = std::filesystem;

namespace {

// Turns every SendFrontEnd callback into a short string in calls, so one vector comparison checks
// both which callbacks ran and their order.
struct FrontEnd : SendFrontEnd {
    std::vector<std::string> calls;
    bool parametersOpen = false;
    void hideProgress() override { calls.push_back("hide"); }
    void popup(const std::string& text) override { calls.push_back("popup " + text); }
    void passwordStatus(int screen, int status) override
    {
        calls.push_back("password " + std::to_string(screen) + " " + std::to_string(status));
    }
    // Only the screen-parameters dialog can report open, and only when the case sets
    // parametersOpen; the cases expecting "dialog T" depend on this.
    bool dialogOpen(SendDialog d) const override { return parametersOpen && d == SendDialog::ScreenParameters; }
    void dialogStatus(SendDialog, const std::string& text, const std::string&) override
    {
        calls.push_back("dialog " + text);
    }
    void scanJobEnded(int, bool ok) override { calls.push_back(ok ? "scan ok" : "scan failed"); }
    void lockJobSucceeded(int screen) override { calls.push_back("lock " + std::to_string(screen)); }
    void firmwareAnswer(const Bytes&, bool afterReset) override { calls.push_back(afterReset ? "firmware reset" : "firmware"); }
    void copyrightNotice(const std::string& notice) override { calls.push_back("notice " + notice); }
    void countdown(int seconds, const std::string& text) override
    {
        calls.push_back("countdown " + std::to_string(seconds) + " " + text);
    }
};

} // namespace

TEST(SendReport, WhatEachJobAndStateLeadsTo)
{
    struct Case {
        int job;
        int kind;
        int state;
        bool parametersOpen;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0xA20E, 255, 2, false, {"lock 1", "hide"}},
        {0xA20E, 255, 1, false, {"password 1 20", "hide"}},
        {0xA20E, 255, 0, false, {}},
        {0xA1FF, 0, 3, false, {"popup T", "password 1 20", "hide"}},
        {0xA105, 2, 2, true, {"scan ok", "dialog T", "hide"}},
        {0xA105, 2, 1, false, {"password 1 20", "hide", "scan failed"}},
        {0xA105, 4, 2, false, {"countdown 20 Booting the controller(%d Second)......", "hide"}},
        {0xA204, 255, 2, false, {"firmware", "hide"}},
        {0xA2E3, 255, 2, true, {"firmware reset", "hide", "dialog T"}},
        {0xA20B, 255, 2, false, {"notice kvsim notice", "hide"}},
        {0xA200, 255, 4, true, {"popup T", "password 1 20", "hide", "dialog T"}},
        {0xA201, 255, 2, false, {"password 1 20", "hide"}},
    };
    // The process id keeps concurrent test runs from sharing one log folder.
    const fs::path logs = fs::temp_directory_path() / ("lv_sendlog_" + std::to_string(::getpid()));
    fs::create_directories(logs);
    const QDateTime when(QDate(2026, 3, 4), QTime(15, 7, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.job) + " state " + std::to_string(c.state));
        // Two items, with progress called for index 1, so the report must pick its item by index;
        // screenIndex 1 and status 20 reappear in the expected "lock 1" and "password 1 20".
        std::vector<tagSendThread> items(2);
        items[1].screenIndex = 1;
        items[1].jobCode = c.job;
        items[1].requesterKind = static_cast<std::uint8_t>(c.kind);
        items[1].state = static_cast<std::uint8_t>(c.state);
        items[1].status = 20;
        // The expected "notice kvsim notice" ends at the zero byte, so the trailing 'x' must not
        // be read into the notice.
        items[1].answer = {0xA2, 0x8B, 0, 0, 0, 0, 0, 0, 'k', 'v', 's', 'i', 'm', ' ', 'n', 'o', 't', 'i', 'c', 'e', 0, 'x'};
        FrontEnd front;
        front.parametersOpen = c.parametersOpen;
        SendReport report(front, items, logs, false);
        // A fixed clock makes the time stamp of each log line predictable.
        report.setClock([&] { return when; });
        report.progress(1, {100, "T"});
        EXPECT_EQ(front.calls, c.calls);
    }
    // The multi-screen send's jobs end without a pop-up or the password
    // handling; an open dialog still shows their text.
    for (const Case& c : {Case{0xA1FF, 0, 3, false, {"hide"}}, Case{0xA200, 255, 4, true, {"hide", "dialog T"}}}) {
        int multiSend = 0;
        std::vector<tagSendThread> items(1);
        items[0].jobCode = c.job;
        items[0].requesterKind = static_cast<std::uint8_t>(c.kind);
        items[0].state = static_cast<std::uint8_t>(c.state);
        // The requester is matched by address: the same pointer is handed to setQuietRequester
        // below.
        items[0].requester = &multiSend;
        FrontEnd front;
        front.parametersOpen = c.parametersOpen;
        // An empty log folder means these reports write no log line, which keeps the later count
        // at one line per table case plus one.
        SendReport report(front, items, {}, false);
        report.setQuietRequester(&multiSend, true);
        report.progress(0, {100, "T"});
        EXPECT_EQ(front.calls, c.calls);
    }

    // A file read back is written where the operator asked for it.
    {
        std::vector<tagSendThread> items(1);
        items[0].jobCode = job::kReadFile;
        items[0].state = 2;
        items[0].saveFlag = 1;
        items[0].targetPath = (logs / "C000.bin").string();
        // With saveFlag 1 and a targetPath, the report writes the answer bytes unchanged to that
        // path, as the read-back comparison checks.
        items[0].answer = {0, 1, 'C', '0', '0', '0'};
        FrontEnd front;
        SendReport report(front, items, {}, false);
        report.progress(0, {100, "T"});
        std::ifstream saved(logs / "C000.bin", std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), {}), items[0].answer);
        EXPECT_EQ(front.calls, (std::vector<std::string>{"hide"}));
    }

    // A preparing item gets its text shown and logged, nothing more.
    std::vector<tagSendThread> items(1);
    items[0].state = 5;
    items[0].jobCode = 0xA20E;
    FrontEnd front;
    SendReport report(front, items, logs, false);
    report.setClock([&] { return when; });
    // State 5 with progress 0 is only logged; no front-end call is expected.
    report.progress(0, {0, "Sending Program..."});
    EXPECT_TRUE(front.calls.empty());

    std::ifstream log(logs / "2026-03-15.txt");
    std::string line, last;
    int lines = 0;
    while (std::getline(log, line)) {
        ++lines;
        last = line;
    }
    // Twelve table cases plus the preparing item give thirteen lines.
    EXPECT_EQ(lines, static_cast<int>(std::size(cases)) + 1);
    EXPECT_NE(last.find("15:07:09"), std::string::npos) << last;
    // 23 characters: five spaces of padding followed by the 18 characters of the progress text.
    EXPECT_EQ(last.substr(last.size() - 23), "     Sending Program...") << last;
    fs::remove_all(logs);

    // Without the folder nothing is logged, and no folder is made.
    AppendSendLog(logs, "text", when);
    EXPECT_FALSE(fs::exists(logs));
}
