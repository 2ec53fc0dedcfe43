// A screen's ticked programs compiled by the real compiler on the
// user-interface thread and sent to kvsim, over a pty and through the gateway,
// with the reports handed to that thread the way the editor takes them.
#include "protocol/commands.h"
#include "protocol/sendreport.h"
#include "protocol/sendthread.h"

#include "compiler/fonts.h"
#include "compiler/program.h"
#include "document/templates.h"
#include "gateway/kvgprs.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "sim/linkendpoint.h"
#include "sim/screenrender.h"
#include "sim/virtualcontroller.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace lv;
using namespace lv::protocol;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Creates one QGuiApplication for the whole process, using the offscreen platform so no display is
// needed, and never deletes it. The platform variable must be set before the application exists to
// take effect.
void ensureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    compiler::installFontAliases();
    // argc and argv are static because Qt keeps referring to them for the application's lifetime.
    static int argc = 1;
    static char name[] = "protocol_program_send_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// A fixed creation time keeps the new records the same from run to run.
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

Screen makeScreen(int sendMode)
{
    Screen s;
    s.record = doc::newScreenRecord(context(), 1);
    s.record["Screen_Width"] = 128;
    s.record["Screen_Height"] = 32;
    s.record["Screen_color"] = 1;
    s.record["Screen_control"] = 0x51;
    // Send mode 0 takes the serial path and 1 the GPRS path, as the two tests below use them.
    s.record["Screen_SendMode"] = sendMode;
    s.record["Screen_ReadWaitTimeOut"] = 5;
    // Port 7 is the number send() aliases to the device path, and the GPRS id is the one the
    // simulated controller registers with.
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
        // Programs 0, 1 and 3 are ticked; 2 is not and must never reach the controller.
        p["Pro_SelectStatus"] = i != 2;
        s.programs.push_back(p);
    }
    return s;
}

// The editor's side: where every call arrives, and on which thread.
struct Window : SendFrontEnd {
    std::vector<std::string> statuses;
    int offThread = 0;
    int hidden = 0;
    void showStatus(int, const tagSendStatus& status) override
    {
        statuses.push_back(status.text);
        // Counts reports delivered on any thread but the application's; the tests expect none.
        offThread += QThread::currentThread() != qApp->thread();
    }
    void hideProgress() override { ++hidden; }
};

// The controller's screen shows this program, and something of it is lit:
// its temperature area, 16 LEDs high at the top, and nothing below.
void expectShows(const sim::VirtualController& controller, const Bytes& program)
{
    // Compares the controller's picture with the program rendered on its own, then counts lit LEDs
    // above and below row 16.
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
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override
    {
        // Without the ANSI code page set, the test stops here.
        ASSERT_TRUE(platform::setAnsiCodePage("CP936"));
        // Uses a folder per process id, so runs in parallel processes do not share files.
        m_folder = fs::temp_directory_path() / ("lv_program_send_" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "LogFiles");
        // Gives a resend count of 2 under both the Com and DE-RIDA sections.
        std::ofstream(m_folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=2\n[DE-RIDA]\nnErrReSendTimes=2\n";
        // One send item, whose state shows the outcome once the send ends.
        m_items.resize(1);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Sends the screen's ticked programs and returns the files they compiled to.
    std::map<std::string, Bytes> send(const Screen& screen, const std::string& device)
    {
        SendEnvironment env;
        env.sysSetupIni = m_folder / "SysSetup.ini";
        env.portNames.setAlias(7, device);
        // Time-outs are counted in 100 ms units and pauses are skipped, which keeps retries short.
        env.timeoutUnit = 100ms;
        env.pause = [](std::chrono::milliseconds) {};
        std::map<std::string, Bytes> compiled;
        int compiledOffThread = 0;
        // Compiles through the real compiler and records each successful result under bytes 1 to 4
        // of its output. That is the file name the controller stores it under, and the lookups
        // such as P000 and P002 rely on it.
        env.buildProgramFiles = [&](int, const doc::Json& record, const doc::Json& programs, bool dynamicOnly) {
            compiledOffThread += QThread::currentThread() != qApp->thread();
            return BuildProgramFiles(programs, dynamicOnly, [&](int index, int kind) {
                compiler::CompileResult r = compiler::compileProgramRecord(record, programs[index], index, kind);
                if (r.ok())
                    compiled[std::string(r.bytes.begin() + 1, r.bytes.begin() + 5)] = r.bytes;
                return CompiledProgram{r.bytes, r.error};
            });
        };
        Sender sender(env);
        SendReport report(m_window, m_items, m_folder / "LogFiles", true);
        SendRequest r;
        r.jobCode = job::kProgramSend;
        r.requesterKind = 0;
        r.caption = tr("Send program data");
        r.sendMode = doc::readInt(screen.record, "Screen_SendMode");
        r.screen = screen.record;
        r.programs = screen.programs;
        r.head.DstAddr = 1;
        r.head.DeviceType = 0x51;
        r.observer = &report;
        EXPECT_TRUE(sender.StartSend(r, m_items));
        // waitIdle calls processEvents while it waits, and that is where compile requests and
        // reports posted to the user-interface thread get run.
        EXPECT_TRUE(sender.waitIdle(20s, [] { QCoreApplication::processEvents(); }));
        EXPECT_EQ(compiledOffThread, 0) << "the compiler runs on the user-interface thread";
        EXPECT_EQ(m_window.offThread, 0) << "reports arrive on the user-interface thread";
        return compiled;
    }

    fs::path m_folder;
    std::vector<tagSendThread> m_items;
    Window m_window;
};

} // namespace

TEST_F(ProgramSend, TickedProgramsReachKvsimOverASerialLine)
{
    sim::VirtualController controller;
    std::string error;
    auto link = sim::LinkEndpoint::openPty(controller, {}, error);
    ASSERT_TRUE(link) << error;
    const auto compiled = send(makeScreen(0), link->path());
    // The item must end in state 2; if not, the last status text is shown.
    ASSERT_EQ(m_items[0].state.load(), 2) << m_window.statuses.back();
    // Three ticked programs give three compiled files.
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
    // Each status report writes one log line, so the lines across all log files must match the
    // reports in number.
    for (const auto& entry : fs::directory_iterator(m_folder / "LogFiles")) {
        std::ifstream log(entry.path());
        for (std::string line; std::getline(log, line);)
            ++lines;
    }
    EXPECT_EQ(lines, m_window.statuses.size());
}

TEST_F(ProgramSend, TickedProgramsReachKvsimThroughTheGateway)
{
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    sim::ControllerConfig config;
    config.link = sim::LinkKind::Gprs;
    sim::VirtualController controller(config);
    std::string error;
    auto link = sim::LinkEndpoint::connectGprs(controller, {}, "127.0.0.1", kvport(), "KV-GP000077", error);
    ASSERT_TRUE(link) << error;
    // Waits up to about one second, 200 tries of 5 ms, until the gateway lists the simulated
    // controller, so the send does not start before it has registered.
    for (int i = 0; i < 200; ++i) {
        char list[KVGPRS_LIST_BUFFER];
        kvlist(list);
        if (std::string(list).find("KV-GP000077") != std::string::npos)
            break;
        std::this_thread::sleep_for(5ms);
    }
    // No serial device is given: the GPRS path reaches the controller by its id.
    const auto compiled = send(makeScreen(1), "");
    EXPECT_EQ(m_items[0].state.load(), 2) << m_window.statuses.back();
    ASSERT_EQ(compiled.size(), 3u);
    link->withController([&](sim::VirtualController& v) {
        EXPECT_FALSE(v.state().receivingPrograms) << "program sending ended";
        for (const auto& [name, bytes] : compiled)
            EXPECT_EQ(v.state().files.at(name).data, bytes) << name;
    });
    EXPECT_EQ(m_window.statuses.back(), "Send Lobby of the program data Successfully!");
    link->withController([&](sim::VirtualController& v) { expectShows(v, compiled.at("P000")); });
    link.reset();
    kvstop();
}
