// The multi-screen send against many kvsim controllers at once: serial
// screens on shared ptys, GPRS terminals through the gateway over loopback,
// with the reports handed to this thread the way the editor takes them.
#include "multisendfixture.h"

#include "session/gateway.h"
#include "session/lastsend.h"
#include "session/multisend.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "compiler/fonts.h"
#include "document/project.h"
#include "document/templates.h"
#include "gateway/kvgprs.h"
#include "platform/savefile.h"
#include "protocol/commands.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace lv;
using namespace lv::session;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Row = MultiSendRow;
using namespace lv::multisendfixture;

namespace {

void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    compiler::installFontAliases();
    static int argc = 1;
    static char name[] = "session_multisend_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// What a window would show, kept to check the rules of the run.
struct Watcher : MultiSendListener {
    const MultiSendScheduler* scheduler = nullptr;
    std::map<int, int> sendingOnPort; // rows being sent per serial port, now
    int mostOnOnePort = 0;
    int mostJobs = 0;
    std::vector<int> endOrder;
    int runsOver = 0;
    std::function<void(int, const Row&)> onEnd;

    void rowChanged(int, const Row&) override
    {
        std::map<int, int> onPort;
        for (const Row& r : scheduler->rows())
            if (r.state == Row::State::Sending && r.sendMode == 0)
                mostOnOnePort = std::max(mostOnOnePort, ++onPort[r.comPort]);
        mostJobs = std::max(mostJobs, scheduler->jobsUnderWay());
    }
    void rowEnded(int row, const Row& r) override
    {
        endOrder.push_back(row);
        if (onEnd)
            onEnd(row, r);
    }
    void runOver() override { ++runsOver; }
};

class MultiSend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override
    {
        m_folder = fs::temp_directory_path()
            / ("lv_multisend_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override
    {
        m_scheduler.reset();
        m_service.reset();
        m_kvsim.clear();
        if (m_gateway)
            kvstop();
        fs::remove_all(m_folder);
    }

    // Writes the documents of the screens and opens the folder: screen k is
    // "Screen k", Screen_src "src-k", one 64 x 16 temperature area.
    void open(const std::vector<ScreenSpec>& specs)
    {
        ASSERT_EQ(multisendfixture::writeFolder(m_folder, specs, m_kvsim.ports), "");
        OpenOptions options;
        options.root = m_folder;
        ASSERT_EQ(m_workspace.open(options), OpenFailure::None) << m_workspace.failureText();
        ASSERT_EQ(m_workspace.project().screenCount(), static_cast<int>(specs.size()));

        m_service = std::make_unique<SendService>(m_workspace, m_frontEnd, true);
        m_service->environment().timeoutUnit = 100ms;
        m_service->environment().pause = [](std::chrono::milliseconds) {};
        m_scheduler = std::make_unique<MultiSendScheduler>(m_workspace, *m_service);
        m_watcher.scheduler = m_scheduler.get();
        m_scheduler->setListener(&m_watcher);
    }

    // A kvsim on a new pty, known as COM<port>; call before open().
    sim::VirtualController& serialController(int port, sim::FaultConfig faults = {})
    {
        EXPECT_EQ(m_kvsim.addSerial(port, faults), "");
        return *m_kvsim.controllers.back();
    }

    // A kvsim GPRS terminal registered with the gateway; call after open().
    sim::VirtualController& gprsController(const std::string& id, sim::FaultConfig faults = {})
    {
        if (!m_gateway) {
            m_gateway = std::make_unique<Gateway>(m_workspace);
            EXPECT_TRUE(m_gateway->start().ok());
        }
        EXPECT_EQ(m_kvsim.addGprs(id, m_gateway->port(), faults), "");
        EXPECT_TRUE(m_gateway->waitForTerminal(id, 5s));
        return *m_kvsim.controllers.back();
    }

    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limit.count())
                return false;
            pump();
        }
        return true;
    }
    bool runOver() { return waitUntil([&] { return m_scheduler->over(); }); }

    // Every port and slot of the run free; once the test's own jobs have
    // ended too, every send item idle.
    void expectAllFree()
    {
        EXPECT_TRUE(m_service->waitIdle(20s, pump));
        for (const tagSendThread& item : m_workspace.project().sendItems())
            EXPECT_EQ(item.thread.load(), nullptr);
        EXPECT_TRUE(m_scheduler->busyPorts().empty());
        EXPECT_EQ(m_scheduler->jobsUnderWay(), 0);
        EXPECT_EQ(m_scheduler->runState(), MultiSendScheduler::RunState::Stopped);
    }

    const Row& row(int i) { return m_scheduler->rows()[static_cast<size_t>(i)]; }

    static std::vector<std::string> srcs(int n)
    {
        std::vector<std::string> all;
        for (int k = 0; k < n; ++k)
            all.push_back("src-" + std::to_string(k));
        return all;
    }

    fs::path m_folder;
    Workspace m_workspace;
    SendFrontEnd m_frontEnd;
    multisendfixture::Controllers m_kvsim;
    std::vector<std::unique_ptr<sim::VirtualController>>& m_controllers = m_kvsim.controllers;
    std::vector<std::unique_ptr<sim::LinkEndpoint>>& m_links = m_kvsim.links;
    std::unique_ptr<Gateway> m_gateway;
    std::unique_ptr<SendService> m_service;
    std::unique_ptr<MultiSendScheduler> m_scheduler;
    Watcher m_watcher;
};

} // namespace

TEST_F(MultiSend, SerialScreensTakeTurnsGprsGoesSideBySideAndASilentScreenHoldsUpNobody)
{
    // Screens 0-5: two on each of COM11, COM12, COM13. Screen 6: COM14, whose
    // controller never answers, waited for 4 s an attempt. Screens 7-10: GPRS.
    for (int port = 11; port <= 13; ++port)
        serialController(port, slowAnswers(5ms));
    sim::FaultConfig silent;
    silent.fault = sim::Fault::Silent;
    serialController(14, silent);
    std::vector<ScreenSpec> specs;
    for (int k = 0; k < 6; ++k)
        specs.push_back(serial(11 + k / 2));
    specs.push_back(serial(14, 40));
    for (int k = 0; k < 4; ++k)
        specs.push_back(gprs("KV-GP00000" + std::to_string(k)));
    open(specs);
    for (int k = 0; k < 4; ++k)
        gprsController("KV-GP00000" + std::to_string(k), slowAnswers(5ms));

    ASSERT_TRUE(m_scheduler->start(srcs(11)).ok());
    EXPECT_EQ(m_scheduler->runState(), MultiSendScheduler::RunState::Running);
    ASSERT_TRUE(runOver());

    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(row(k).state, Row::State::Finished);
        EXPECT_EQ(row(k).result, k == 6 ? Row::Result::Failed : Row::Result::Done) << row(k).cause;
    }
    EXPECT_NE(row(6).cause.find("failed"), std::string::npos) << row(6).cause;
    // The silent one's row says what its code means and what to check.
    EXPECT_NE(row(6).advice.find("No answer at address "), std::string::npos) << row(6).advice;
    EXPECT_EQ(row(0).advice, "");
    EXPECT_EQ(row(0).address, "COM11");
    EXPECT_EQ(row(7).address, "KV-GP000000");
    EXPECT_EQ(m_watcher.mostOnOnePort, 1) << "two screens on one line at once";
    // Three lines, the silent one and four terminals at once.
    EXPECT_GE(m_watcher.mostJobs, 5);
    // Every other screen ended before the silent one gave up.
    ASSERT_EQ(m_watcher.endOrder.size(), 11u);
    EXPECT_EQ(m_watcher.endOrder.back(), 6);
    EXPECT_EQ(m_watcher.runsOver, 1);
    expectAllFree();

    // Each controller holds the program; each screen that took it is noted.
    for (std::size_t c = 0; c < m_controllers.size(); ++c)
        if (c != 3)
            m_links[c]->withController([&](sim::VirtualController& v) { EXPECT_EQ(v.state().files.count("P000"), 1u) << c; });
    const auto noted = doc::readLastProgramSends(m_workspace.folder());
    EXPECT_EQ(noted.size(), 10u);
    EXPECT_EQ(noted.count("src-6"), 0u);
    ASSERT_TRUE(lastProgramSend(m_workspace, 0));
    EXPECT_EQ(lastProgramSend(m_workspace, 0)->programs.size(), 1u);

    // "Retry failed" sends the silent screen alone again; the line answers now.
    m_links[3]->setFaults({});
    ASSERT_TRUE(m_scheduler->retryFailed().ok());
    ASSERT_TRUE(runOver());
    EXPECT_EQ(row(6).result, Row::Result::Done) << row(6).cause;
    EXPECT_EQ(m_watcher.endOrder.size(), 12u) << "only the failed row was sent again";
    EXPECT_FALSE(m_scheduler->retryFailed().ok()) << "nothing failed any more";
}

TEST_F(MultiSend, EveryCommandAndEveryWayARowEndsWithoutSending)
{
    // Screen 3's line never answers: its own job keeps it busy for a while.
    serialController(21);
    sim::FaultConfig silent;
    silent.fault = sim::Fault::Silent;
    serialController(22, silent);
    open({serial(21), network(), serial(21, 5, true), serial(22, 10)});
    struct Case {
        MultiCommand command;
        int jobCode;
    };
    const Case cases[] = {
        {MultiCommand::TurnOn, 0xA300}, {MultiCommand::TurnOff, 0xA300},    {MultiCommand::CorrectTime, 0xA203},
        {MultiCommand::Timer, 0xA301},  {MultiCommand::Brightness, 0xA207},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(multiCommandInfo(c.command).name);
        EXPECT_EQ(multiCommandInfo(c.command).jobCode, c.jobCode);
        m_scheduler->setCommand(c.command);
        ASSERT_TRUE(m_scheduler->start({"src-0", "src-1"}).ok());
        ASSERT_TRUE(runOver());
        EXPECT_EQ(row(0).result, Row::Result::Done) << row(0).cause;
        // A network screen is never started and counts as failed.
        EXPECT_EQ(row(1).result, Row::Result::Failed);
        EXPECT_EQ(row(1).address, "192.168.1.9");
        EXPECT_TRUE(row(1).failed());
        expectAllFree();
    }
    m_links[0]->withController([&](sim::VirtualController& v) { EXPECT_FALSE(v.state().powerOn); });

    // A program send: a blank screen is refused by the single send's checks,
    // and a screen whose own job runs is refused as busy; both free the line.
    m_scheduler->setCommand(MultiCommand::Programs);
    Job ping;
    ping.jobCode = 0xA201;
    ping.caption = "ping";
    ping.payload = protocol::buildPing();
    ASSERT_TRUE(m_service->start(3, std::move(ping)));
    ASSERT_TRUE(m_scheduler->start(srcs(4)).ok());
    ASSERT_TRUE(runOver());
    EXPECT_EQ(row(0).result, Row::Result::Done) << row(0).cause;
    EXPECT_EQ(row(2).result, Row::Result::Refused);
    // As the code words it or as the English catalogue renders it.
    EXPECT_TRUE(row(2).cause.find("blank") != std::string::npos || row(2).cause.find("no areas") != std::string::npos)
        << row(2).cause;
    EXPECT_EQ(row(3).result, Row::Result::Busy) << row(3).cause;
    expectAllFree();
}

TEST_F(MultiSend, AtMostTheLimitOfJobsAtOnce)
{
    std::vector<ScreenSpec> specs;
    for (int k = 0; k < 23; ++k)
        specs.push_back(gprs("KV-LIMIT" + std::to_string(100 + k)));
    open(specs);
    for (int k = 0; k < 23; ++k)
        gprsController("KV-LIMIT" + std::to_string(100 + k), slowAnswers(30ms));
    m_scheduler->setCommand(MultiCommand::TurnOn);
    m_scheduler->setMaxJobs(99);
    EXPECT_EQ(m_scheduler->maxJobs(), 20);
    ASSERT_TRUE(m_scheduler->start(srcs(23)).ok());
    EXPECT_EQ(m_scheduler->jobsUnderWay(), 20);
    ASSERT_TRUE(runOver());
    EXPECT_EQ(m_watcher.mostJobs, 20);
    for (const Row& r : m_scheduler->rows())
        EXPECT_EQ(r.result, Row::Result::Done) << r.cause;
    expectAllFree();
}

TEST_F(MultiSend, PauseLetsJobsUnderWayFinishAndStopWhilePausedEndsTheRun)
{
    std::vector<ScreenSpec> specs;
    for (int k = 0; k < 8; ++k)
        specs.push_back(gprs("KV-PAUSE" + std::to_string(k)));
    open(specs);
    for (int k = 0; k < 8; ++k)
        gprsController("KV-PAUSE" + std::to_string(k), slowAnswers(20ms));
    m_scheduler->setCommand(MultiCommand::CorrectTime);
    m_scheduler->setMaxJobs(5);
    ASSERT_TRUE(m_scheduler->start(srcs(8)).ok());
    m_scheduler->pause();
    ASSERT_TRUE(waitUntil([&] { return m_scheduler->jobsUnderWay() == 0; }));
    int finished = 0, waiting = 0;
    for (const Row& r : m_scheduler->rows()) {
        finished += r.state == Row::State::Finished;
        waiting += r.state == Row::State::Waiting;
    }
    EXPECT_EQ(finished, 5);
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(m_scheduler->runState(), MultiSendScheduler::RunState::Paused);
    EXPECT_FALSE(m_scheduler->over());

    // Start goes on; pausing again at once leaves three more to wait for.
    ASSERT_TRUE(m_scheduler->start({}).ok());
    EXPECT_EQ(m_scheduler->jobsUnderWay(), 3);
    m_scheduler->pause();
    ASSERT_TRUE(waitUntil([&] { return m_scheduler->jobsUnderWay() == 0; }));
    EXPECT_TRUE(m_scheduler->over());
    EXPECT_EQ(m_watcher.runsOver, 1);

    // Stopped while paused with rows waiting: over at once, nothing left hanging.
    ASSERT_TRUE(m_scheduler->start(srcs(8)).ok());
    m_scheduler->pause();
    ASSERT_TRUE(waitUntil([&] { return m_scheduler->jobsUnderWay() == 0; }));
    m_scheduler->stop();
    EXPECT_TRUE(m_scheduler->over());
    EXPECT_EQ(m_watcher.runsOver, 2);
    EXPECT_EQ(row(7).result, Row::Result::Cancelled);
    EXPECT_FALSE(row(7).failed());
    expectAllFree();
}

TEST_F(MultiSend, CancelInTheMiddleEndsEveryJobWithItsState)
{
    // Two lines, four screens each, slow enough to be caught mid-transfer.
    serialController(31, slowAnswers(40ms));
    serialController(32, slowAnswers(40ms));
    std::vector<ScreenSpec> specs;
    for (int k = 0; k < 8; ++k)
        specs.push_back(serial(31 + k % 2));
    open(specs);
    ASSERT_TRUE(m_scheduler->start(srcs(8)).ok());
    ASSERT_EQ(row(0).state, Row::State::Sending);
    ASSERT_EQ(row(1).state, Row::State::Sending);
    m_scheduler->cancel();
    EXPECT_EQ(row(2).state, Row::State::Cancelled) << "waiting rows at once";
    EXPECT_FALSE(m_scheduler->over()) << "the two jobs under way end first";
    ASSERT_TRUE(runOver());
    EXPECT_EQ(m_watcher.runsOver, 1);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(row(k).state, k < 2 ? Row::State::Finished : Row::State::Cancelled);
        EXPECT_FALSE(row(k).cause.empty());
    }
    EXPECT_EQ(row(0).result, Row::Result::Cancelled) << row(0).cause;
    EXPECT_NE(row(0).cause.find("stopped by the operator"), std::string::npos) << row(0).cause;
    expectAllFree();
}

TEST_F(MultiSend, AScreenListThatChangesDuringARunSendsToNoOtherScreen)
{
    // Three screens taking turns on one line; while the first is sent the
    // list is reloaded without the second, and the third moves up into its place.
    serialController(41, slowAnswers(20ms));
    open({serial(41), serial(41), serial(41)});
    ASSERT_TRUE(m_scheduler->start(srcs(3)).ok());
    ASSERT_EQ(row(0).state, Row::State::Sending);

    const fs::path listPath = m_folder / "projectlist" / "screenlist.json";
    doc::Json list = doc::parseDocument([&] {
                         std::string bytes, error;
                         platform::readWholeFile(listPath, bytes, error);
                         return bytes;
                     }())
                         .value;
    list["ScreenList"].erase(1);
    ASSERT_EQ(platform::saveFileAtomically(listPath, doc::dumpDocument(list)), "");
    ASSERT_TRUE(m_workspace.project().ReadDeviceSP());
    ASSERT_EQ(m_workspace.project().screenCount(), 2);

    ASSERT_TRUE(runOver());
    EXPECT_EQ(row(0).result, Row::Result::Done) << "its job ends with its state, its item gone";
    EXPECT_EQ(row(1).result, Row::Result::Refused);
    EXPECT_NE(row(1).cause.find("removed"), std::string::npos) << row(1).cause;
    EXPECT_EQ(row(2).result, Row::Result::Done) << row(2).cause;
    const auto noted = doc::readLastProgramSends(m_workspace.folder());
    EXPECT_EQ(noted.count("src-0"), 1u);
    EXPECT_EQ(noted.count("src-1"), 0u);
    EXPECT_EQ(noted.count("src-2"), 1u);
    expectAllFree();
}

TEST_F(MultiSend, TheDryRunCompilesAndChecksLinksWithoutSending)
{
    serialController(51);
    open({serial(51), serial(52), serial(51, 5, true), network()});
    const std::vector<PlannedSend> plans = m_scheduler->plan(srcs(4));
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_TRUE(plans[0].ok) << plans[0].problem;
    ASSERT_EQ(plans[0].files.size(), 1u);
    EXPECT_EQ(plans[0].files[0].rfind("P000 (", 0), 0u) << plans[0].files[0];
    EXPECT_NE(plans[1].problem.find("COM52"), std::string::npos) << plans[1].problem;
    EXPECT_TRUE(plans[2].problem.find("blank") != std::string::npos
                || plans[2].problem.find("no areas") != std::string::npos)
        << plans[2].problem;
    EXPECT_FALSE(plans[3].ok);
    m_links[0]->withController([&](sim::VirtualController& v) { EXPECT_TRUE(v.state().files.empty()); });
    EXPECT_FALSE(fs::exists(doc::lastSendPath(m_workspace.folder())));
}

TEST(MultiSendInputText, PlansTypedForEveryScreen)
{
    struct Case {
        MultiCommand command;
        const char* text;
        bool ok;
        std::size_t periods;    // timer: periods read
        int byTime;             // brightness: -1 none, 0 one level, 1 by time
        int level;              // the first level, 0-15
    };
    const Case cases[] = {
        {MultiCommand::Timer, "", true, 0, -1, 0},                        // each screen's own
        {MultiCommand::Timer, " 07:00-12:00,13:00-22:30 ", true, 2, -1, 0},
        {MultiCommand::Timer, "12:00-07:00", false, 0, -1, 0},            // off before on
        {MultiCommand::Timer, "07:00-12:00,11:00-13:00", false, 0, -1, 0}, // overlapping
        {MultiCommand::Timer, "1:00-2:00,3:00-4:00,5:00-6:00,7:00-8:00", false, 0, -1, 0},
        {MultiCommand::Brightness, "16", true, 0, 0, 15},
        {MultiCommand::Brightness, "1", true, 0, 0, 0},
        {MultiCommand::Brightness, "0", false, 0, -1, 0},
        {MultiCommand::Brightness, "17", false, 0, -1, 0},
        {MultiCommand::Brightness, "06:00=12,19:30=4", true, 0, 1, 11},
        {MultiCommand::Brightness, "06:10=12", false, 0, -1, 0},          // not on the half hour
        {MultiCommand::Brightness, "bright", false, 0, -1, 0},
        {MultiCommand::TurnOn, "whatever", true, 0, -1, 0},               // no plan for this command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Result<MultiSendInput> input = parseMultiSendInput(c.command, c.text);
        ASSERT_EQ(input.ok(), c.ok);
        if (!c.ok) {
            EXPECT_NE(input.error().find(c.text), std::string::npos) << input.error();
            continue;
        }
        EXPECT_EQ(input.value().timer ? input.value().timer->periods.size() : 0u, c.periods);
        EXPECT_EQ(input.value().brightness ? int(input.value().brightness->byTime) : -1, c.byTime);
        if (c.byTime == 0) {
            EXPECT_EQ(input.value().brightness->manualLevel, c.level);
        } else if (c.byTime == 1) {
            EXPECT_EQ(input.value().brightness->entries.at(0).level, c.level);
        }
    }
}

TEST_F(MultiSend, TheTicksAreKeptInTheScreenListWhenSendingStarts)
{
    open({serial(61), serial(61), serial(61)});
    ASSERT_TRUE(storeMultiSendTicks(m_workspace, {"src-0", "src-2"}).ok());
    EXPECT_EQ(multiSendTickedScreens(m_workspace.project()), (std::vector<std::string>{"src-0", "src-2"}));
    // What the next start of the program reads.
    Workspace reopened;
    OpenOptions options;
    options.root = m_folder;
    ASSERT_EQ(reopened.open(options), OpenFailure::None);
    EXPECT_EQ(multiSendTickedScreens(reopened.project()), (std::vector<std::string>{"src-0", "src-2"}));

    // A screen list that cannot be saved keeps every mark as it was.
    fs::permissions(m_folder / "projectlist", fs::perms::owner_read | fs::perms::owner_exec);
    const bool readOnly = !std::ofstream(m_folder / "projectlist" / "probe"); // root writes anyway
    const Status stored = storeMultiSendTicks(m_workspace, {"src-1"});
    fs::permissions(m_folder / "projectlist", fs::perms::owner_all);
    if (readOnly) {
        EXPECT_FALSE(stored.ok());
        EXPECT_EQ(multiSendTickedScreens(m_workspace.project()), (std::vector<std::string>{"src-0", "src-2"}));
    }
}
