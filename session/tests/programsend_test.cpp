// A screen's ticked programs sent by the send service, compiled by the real
// compiler and sent to kvsim, over a pty and through the gateway, with the
// reports handed to the user-interface thread the way the editor takes them.
#include "session/advice.h"
#include "session/gateway.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "compiler/fonts.h"
#include "compiler/program.h"
#include "document/project.h"
#include "document/templates.h"
#include "gateway/kvgprs.h"
#include "i18n/translate.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace lv;
using namespace lv::protocol;
using namespace lv::session;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Creates the one QGuiApplication the tests need, once per process, on the offscreen platform so
// rendering works without a display. argc and argv are static because Qt keeps referring to them
// while the application lives, and the application is never deleted.
void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    // Set before the application is built, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    compiler::installFontAliases();
    static int argc = 1;
    static char name[] = "session_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Gives every record made here the same creation moment.
doc::CreationContext context()
{
    doc::CreationContext c;
    c.now = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
    return c;
}

// A 128 x 32 one-colour screen with four programs: 0, 1 and 3 ticked,
// 2 not; each holds a temperature area, which needs no media files.
struct Screen {
    doc::Json record;
    doc::Json programs = doc::Json::array();
};

// Builds the screen described above with the given Screen_SendMode: 0 for the serial tests, 1 for
// the gateway. Com_port 7 is the port the tests alias to the pty's device, and Gprs_id is the
// terminal id the gateway test connects with. Each area is 64 x 16 at x = 8 × i, so it lights only
// the top 16 rows.
Screen makeScreen(int sendMode)
{
    Screen s;
    s.record = doc::newScreenRecord(context(), 1);
    s.record["Screen_Width"] = 128;
    s.record["Screen_Height"] = 32;
    s.record["Screen_color"] = 1;
    s.record["Screen_control"] = 0x51;
    s.record["Screen_SendMode"] = sendMode;
    s.record["Screen_ReadWaitTimeOut"] = 5;
    s.record["Com_port"] = 7;
    s.record["Com_baudrate"] = 57600;
    s.record["Com_address"] = 1;
    s.record["Gprs_id"] = "KV-GP000077";
    s.record["Gprs_Unittime"] = 0;
    s.record["Screen_name"] = "Lobby";
    for (int i = 0; i < 4; ++i) {
        doc::Json p = doc::newProgramRecord(context(), i, 1, 32);
        doc::Json area = doc::newAreaRecord(context(), 3, 0, p, 128, 32);
        area["Area_X"] = 8 * i;
        area["Area_Width"] = 64;
        area["Area_Height"] = 16;
        p["Pro_lstArea"] = doc::Json::array({area});
        // Program 2 is left unticked, and the send must skip it.
        p["Pro_SelectStatus"] = i != 2;
        s.programs.push_back(p);
    }
    return s;
}

// The editor's side: where every call arrives, and on which thread.
struct Window : SendFrontEnd {
    std::vector<std::string> statuses;
    std::vector<std::string> advice; // beside each status
    // Counts reports that arrived on a thread other than the application's.
    int offThread = 0;
    // Counts hideProgress calls; a good serial send makes exactly one.
    int hidden = 0;
    void showStatus(int, const tagSendStatus& status) override
    {
        statuses.push_back(status.text);
        advice.push_back(status.advice);
        offThread += QThread::currentThread() != qApp->thread();
    }
    void hideProgress() override { ++hidden; }
};

// The controller's screen shows this program, and something of it is lit:
// its temperature area, 16 LEDs high at the top, and nothing below.
void expectShows(const sim::VirtualController& controller, const Bytes& program)
{
    // Compares the controller's LEDs with a rendering of the compiled program at 128 x 32 in one
    // colour. It then checks that the top 16 rows hold lit LEDs and the rest none.
    const sim::ScreenPicture shown = sim::renderScreen(controller);
    const sim::ScreenPicture expected = sim::renderProgram(program, 128, 32, 1);
    ASSERT_EQ(shown.leds.size(), 128u * 32u);
    EXPECT_EQ(shown.leds, expected.leds);
    int inside = 0, below = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            (y < 16 ? inside : below) += shown.leds[static_cast<std::size_t>(y * 128 + x)] != 0;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(below, 0);
}

class ProgramSend : public ::testing::Test {
protected:
    // The application is made once for the suite, before any test runs.
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override
    {
        // A folder named after the process id keeps parallel runs apart, and removing it first
        // clears what an interrupted run left.
        m_folder = fs::temp_directory_path() / ("lv_program_send_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "LogFiles");
        // Both sections allow two attempts. Later tests rewrite SysSetup.ini with a [Com] section
        // alone to change that count.
        std::ofstream(m_folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=2\n[DE-RIDA]\nnErrReSendTimes=2\n"
                                                    "[Platform]\nAnsiCodePage=CP936\n";
        std::ofstream(m_folder / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\n"
                                                 "DE-RIDA_SERVER_PORT=0\n";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Puts the screen into the program folder's documents and opens it.
    void open(const Screen& screen)
    {
        OpenOptions options;
        options.root = m_folder;
        options.create = true;
        // Opens the folder as a program folder, creating its documents; failureText explains a
        // refusal.
        ASSERT_EQ(m_workspace.open(options), OpenFailure::None) << m_workspace.failureText();
        doc::Project& project = m_workspace.project();
        doc::Json record = screen.record;
        // The stored screen keeps the project's own Screen_src and Screen_ProjectName, and
        // everything else comes from the test's record.
        record["Screen_src"] = project.screens()[0]["Screen_src"];
        record["Screen_ProjectName"] = project.screens()[0]["Screen_ProjectName"];
        project.screens()[0] = record;
        *project.programs(0) = screen.programs;
        // Both saves return an empty string on success, and the send starts only after them.
        ASSERT_EQ(project.saveScreenList(), "");
        ASSERT_EQ(project.saveProgramDocument(0), "");
    }

    // Sends the screen's ticked programs; returns the files the compiler
    // makes of them, by name.
    std::map<std::string, Bytes> send(const std::string& device)
    {
        SendService service(m_workspace, m_window, true);
        // With no device the port is not aliased, as in the gateway test.
        if (!device.empty())
            service.setPortAlias(7, device);
        // Timeouts counted in units of 100 ms and a pause hook that returns at once keep a failing
        // send short. The advice still quotes the screen's own setting, as in within 2 seconds.
        service.environment().timeoutUnit = 100ms;
        service.environment().pause = [](std::chrono::milliseconds) {};
        EXPECT_TRUE(service.startProgramSend(0, false).ok());
        // Waits up to 20 s while pumping the Qt event loop, through which the reports reach
        // m_window on the user-interface thread.
        EXPECT_TRUE(service.waitIdle(20s, [] { QCoreApplication::processEvents(); }));
        EXPECT_EQ(m_window.offThread, 0) << "reports arrive on the user-interface thread";

        std::map<std::string, Bytes> compiled;
        const doc::Json& record = m_workspace.project().screens()[0];
        const doc::Json& programs = *m_workspace.project().programs(0);
        // Compiles each ticked program again with the workspace's options, to get the bytes the
        // controller should hold.
        for (std::size_t i = 0; i < programs.size(); ++i) {
            if (!doc::readBool(programs[i], "Pro_SelectStatus"))
                continue;
            const compiler::CompileResult r = compiler::compileProgramRecord(
                record, programs[i], static_cast<int>(i), doc::readInt(programs[i], "Pro_showstyle"),
                m_workspace.compileOptions());
            EXPECT_TRUE(r.ok()) << r.error;
            // Bytes 1 to 4 of a compiled program are its file name, such as P000, which keys the
            // map.
            compiled[std::string(r.bytes.begin() + 1, r.bytes.begin() + 5)] = r.bytes;
        }
        return compiled;
    }

    // The first send item. The tests expect state 2 after a good send and 1 after a failed or
    // stopped one.
    const tagSendThread& item() { return m_workspace.project().sendItems()[0]; }

    fs::path m_folder;
    Workspace m_workspace;
    Window m_window;
};

} // namespace

// Programs 0, 1 and 3 give three files, each stored on the controller byte for byte, and P002
// never arrives.
TEST_F(ProgramSend, TickedProgramsReachKvsimOverASerialLine)
{
    sim::VirtualController controller;
    std::string error;
    auto link = sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    open(makeScreen(0));
    const auto compiled = send(link->path());
    ASSERT_EQ(item().state.load(), 2) << m_window.statuses.back();
    ASSERT_EQ(compiled.size(), 3u);
    link->withController([&](sim::VirtualController& v) {
        EXPECT_EQ(v.state().files.count("P002"), 0u) << "not ticked";
        for (const auto& [name, bytes] : compiled)
            EXPECT_EQ(v.state().files.at(name).data, bytes) << name;
    });
    EXPECT_EQ(m_window.statuses.back(), "Send program data Successfully!");
    EXPECT_EQ(m_window.hidden, 1);
    // The screen shows the first program: its temperature area, outlined.
    link->withController([&](sim::VirtualController& v) { expectShows(v, compiled.at("P000")); });
    // Every report went to the send log.
    std::size_t lines = 0;
    // Counts lines across every file in LogFiles, expecting one line per report shown in the
    // window.
    for (const auto& entry : fs::directory_iterator(m_folder / "LogFiles")) {
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);)
            ++lines;
    }
    EXPECT_EQ(lines, m_window.statuses.size());
}

TEST_F(ProgramSend, TickedProgramsReachKvsimThroughTheGateway)
{
    // Send mode 1 makes the same send go through the gateway.
    open(makeScreen(1));
    Gateway gateway(m_workspace);
    ASSERT_TRUE(gateway.start().ok());
    sim::ControllerConfig config;
    config.link = sim::LinkKind::Gprs;
    sim::VirtualController controller(config);
    std::string error;
    // The simulated controller dials the gateway's port as terminal KV-GP000077, the screen's
    // Gprs_id. The send starts only once the gateway has seen that terminal.
    auto link = sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", gateway.port(), "KV-GP000077", error);
    ASSERT_TRUE(link) << error;
    ASSERT_TRUE(gateway.waitForTerminal("KV-GP000077", 5s));
    const auto compiled = send("");
    EXPECT_EQ(item().state.load(), 2) << m_window.statuses.back();
    ASSERT_EQ(compiled.size(), 3u);
    link->withController([&](sim::VirtualController& v) {
        EXPECT_FALSE(v.state().receivingPrograms) << "program sending ended";
        for (const auto& [name, bytes] : compiled)
            EXPECT_EQ(v.state().files.at(name).data, bytes) << name;
    });
    // Over the gateway, the closing line names the screen, Lobby.
    EXPECT_EQ(m_window.statuses.back(), "Send Lobby of the program data Successfully!");
    link->withController([&](sim::VirtualController& v) { expectShows(v, compiled.at("P000")); });
    link.reset();
    kvstop();
}

TEST_F(ProgramSend, AScreenAtAnotherAddressEndsWithTheAdviceToCheckTheAddress)
{
    // A new screen gets the next free address; the controller on the line
    // answers at 1. The end of the job says so, in the window and the log.
    sim::VirtualController controller;
    std::string error;
    auto link = sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    Screen screen = makeScreen(0);
    // Address 2 with a 2-second wait: the advice must quote both, the pty's path, and the two
    // attempts set in SysSetup.ini.
    screen.record["Com_address"] = 2;
    screen.record["Screen_ReadWaitTimeOut"] = 2;
    open(screen);
    send(link->path());
    ASSERT_EQ(item().state.load(), 1);
    EXPECT_EQ(item().linkResult, kResultNoAnswer);
    const std::string& advice = m_window.advice.back();
    EXPECT_NE(advice.find("No answer at address 2 within 2 seconds."), std::string::npos) << advice;
    EXPECT_NE(advice.find(link->path()), std::string::npos) << advice;
    EXPECT_NE(advice.find("2 time(s)"), std::string::npos) << advice;
    EXPECT_NE(advice.find("Check: the controller's address"), std::string::npos) << advice;
    // Only the end carries advice: the reports under way do not.
    for (std::size_t i = 0; i + 1 < m_window.advice.size(); ++i)
        EXPECT_EQ(m_window.advice[i], "") << m_window.statuses[i];
    std::string log;
    for (const auto& entry : fs::directory_iterator(m_folder / "LogFiles")) {
        std::ifstream in(entry.path());
        // Reads every log file whole into one string, so the window's advice can be searched for
        // as one piece of text.
        log += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find(advice), std::string::npos);
}

TEST_F(ProgramSend, AFailedBlockIsReportedOnceByEachAttemptAndTheEndSaysItOnce)
{
    // The controller takes the announcement and goes silent: the first block
    // fails on every attempt.
    Screen screen = makeScreen(0);
    screen.record["Screen_ReadWaitTimeOut"] = 1;
    open(screen);
    // Runs once with one attempt and once with two. Each pass gets a new controller and pty but
    // keeps the same workspace and send item.
    for (int attempts : {1, 2}) {
        SCOPED_TRACE(attempts);
        m_window.statuses.clear();
        m_window.advice.clear();
        // Written before send() builds its service, so each pass gets its own attempt count.
        std::ofstream(m_folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=" << attempts << "\n";
        sim::VirtualController controller;
        std::string error;
        sim::FaultConfig faults;
        faults.dropAfter = 1;
        auto link = sim::LinkEndpoint::openPty(controller, faults, error);
        ASSERT_TRUE(link) << error;
        send(link->path());
        ASSERT_EQ(item().state.load(), 1);
        const std::string last = m_window.statuses.back();
        // The last status names block 1 as (1/... and ends the job as failed, and it must appear
        // only once.
        EXPECT_NE(last.find("(1/"), std::string::npos) << last;
        EXPECT_NE(last.find(" failed!"), std::string::npos) << last;
        EXPECT_EQ(std::count(m_window.statuses.begin(), m_window.statuses.end(), last), 1) << "the end, said once";
        EXPECT_NE(m_window.advice.back(), "");
        // Each attempt that is tried again: said shortly, without a bare
        // code, and with the advice for what it failed on.
        std::vector<std::size_t> retries;
        for (std::size_t i = 0; i < m_window.statuses.size(); ++i)
            if (m_window.statuses[i].find("retrying") != std::string::npos)
                retries.push_back(i);
        // One attempt gives no retry line; two attempts give one, which reads attempt 2 of 2.
        ASSERT_EQ(retries.size(), static_cast<std::size_t>(attempts - 1));
        for (std::size_t i : retries) {
            EXPECT_NE(m_window.statuses[i].find("(1/"), std::string::npos) << m_window.statuses[i];
            EXPECT_NE(m_window.statuses[i].find("failed, retrying (attempt 2 of 2)"), std::string::npos)
                << m_window.statuses[i];
            EXPECT_EQ(m_window.statuses[i].find("Error:"), std::string::npos) << m_window.statuses[i];
            // The retry's advice quotes address 1 and the 1-second wait set above.
            EXPECT_NE(m_window.advice[i].find("No answer at address 1 within 1 seconds."), std::string::npos)
                << m_window.advice[i];
        }
        // Every failure that reaches the window carries its advice.
        for (std::size_t i = 0; i < m_window.statuses.size(); ++i) {
            if (m_window.statuses[i].find("failed") != std::string::npos) {
                EXPECT_NE(m_window.advice[i], "") << m_window.statuses[i];
            }
        }
    }
}

// The service is built here rather than through send(), so the test can stop it while the job
// runs.
TEST_F(ProgramSend, AJobStoppedAfterAFailedAttemptCarriesNoAdvice)
{
    // The controller goes silent after the announcement; the operator stops
    // the send while the block is being tried again.
    Screen screen = makeScreen(0);
    screen.record["Screen_ReadWaitTimeOut"] = 3;
    open(screen);
    // Three attempts leave room to stop after the first retry is reported.
    std::ofstream(m_folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=3\n";
    sim::VirtualController controller;
    std::string error;
    sim::FaultConfig faults;
    faults.dropAfter = 1;
    auto link = sim::LinkEndpoint::openPty(controller, faults, error);
    ASSERT_TRUE(link) << error;
    SendService service(m_workspace, m_window, true);
    service.setPortAlias(7, link->path());
    service.environment().timeoutUnit = 100ms;
    service.environment().pause = [](std::chrono::milliseconds) {};
    ASSERT_TRUE(service.startProgramSend(0, false).ok());
    const auto retried = [&] {
        return std::any_of(m_window.statuses.begin(), m_window.statuses.end(),
                           [](const std::string& s) { return s.find("retrying") != std::string::npos; });
    };
    // Polls for a retrying status for up to 500 × 10 ms = 5 s, pumping events so the reports
    // arrive.
    for (int i = 0; i < 500 && !retried(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(retried());
    service.stopAll();
    ASSERT_TRUE(service.waitIdle(10s, [] { QCoreApplication::processEvents(); }));
    EXPECT_EQ(item().state.load(), 1);
    EXPECT_NE(m_window.statuses.back().find("stopped by the operator"), std::string::npos) << m_window.statuses.back();
    EXPECT_EQ(m_window.advice.back(), "") << "the stop, not the failed attempt before it, ends the job";
    const JobOutcome outcome = service.outcome(0);
    CodeKind kind = CodeKind::State;
    int code = 0;
    // adviceCode returns false for the stopped job's outcome; kind and code are its out
    // parameters.
    EXPECT_FALSE(adviceCode(outcome, kind, code));
}
