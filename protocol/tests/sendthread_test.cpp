/*
 * Drives the Sender through whole jobs against simulated controllers. These are kvsim behind a pty
 * (PtySim), a scripted pty controller that can hold back, rewrite or ignore answers by line speed
 * (ScriptedPty), and GPRS terminals registered with the kvgprs gateway on localhost. SendTest
 * writes SysSetup.ini into a per-test folder, maps COM7 to the device, records pauses instead of
 * waiting them out, and runs each request through StartSend and waitIdle. Recorder collects the
 * reports coming from the job threads. Checks compare the item's end state (2 after success, 1
 * after failure), status codes, report texts and what the controller stored.
 */
#include "protocol/sendthread.h"

#include "protocol/answers.h"
#include "protocol/commands.h"
#include "protocol/crc16.h"
#include "protocol/screencommands.h"

#include "gateway/kvgprs.h"
#include "sim/linkendpoint.h"
#include "sim/virtualcontroller.h"

#include "ptypair.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace lv;
using namespace lv::protocol;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// This is the screen record's Com_port. The Sender resolves it through the alias to the device
// under test, and the port failure text shows it as COM7.
constexpr int kComNumber = 7;
// The elapsed-time bounds below are built as multiples of this unit.
constexpr auto kTimeoutUnit = 100ms; // Screen_ReadWaitTimeOut 2 waits 200 ms
// The screen record's Gprs_id is also the name every simulated terminal registers under, so the
// gateway routes the screen's frames to that terminal.
const char* const kTerminal = "KV-GP000042";

// Every report of the jobs, as a headless front end takes them.
class Recorder : public SendObserver {
public:
    // Job threads call in while the test reads, so every member takes the lock.
    void progress(int screen, const tagSendStatus& status) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back({screen, status});
    }
    // The screen index is dropped; only the warning text is kept.
    void settingWarning(int, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_warnings.push_back(text);
    }
    std::vector<std::string> warnings() const
    {
        std::lock_guard lock(m_mutex);
        return m_warnings;
    }
    // Callers get copies, so they can read them while a job is still reporting.
    std::vector<std::string> texts() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& r : m_reports)
            out.push_back(r.second.text);
        return out;
    }
    std::vector<std::pair<int, tagSendStatus>> reports() const
    {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // Only the reports are cleared. Warnings build up for the Recorder's whole life, which is why
    // later checks look at the last warning rather than at the count.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_reports.clear();
    }
    // Counts exact matches, which is how attempts are counted through their repeated under-way
    // report.
    int count(const std::string& text) const
    {
        const auto all = texts();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, tagSendStatus>> m_reports;
    std::vector<std::string> m_warnings;
};

// A controller file: type, name, length, filler, the CRC of everything before.
Bytes controllerFile(std::uint8_t type, const std::string& name, std::size_t size, std::uint8_t seed = 1)
{
    // Byte 0 is the type and bytes 1 to 4 the four-character name. Bytes 5 to 8 hold the size
    // little-endian, so 700 gives BC 02 00 00. Then comes filler i*7+seed, and finally the CRC of
    // all bytes before it, low byte first. The seed lets two files of one size differ. A caller
    // that edits bytes afterwards must compute the CRC again.
    Bytes file(size, 0);
    file[0] = type;
    std::copy(name.begin(), name.end(), file.begin() + 1);
    for (int i = 0; i < 4; ++i)
        file[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    for (std::size_t i = 9; i + 2 < size; ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + seed);
    const std::uint16_t crc = CalcCRC16(ByteView(file).first(size - 2));
    file[size - 2] = static_cast<std::uint8_t>(crc);
    file[size - 1] = static_cast<std::uint8_t>(crc >> 8);
    return file;
}

doc::Json screenRecord(int sendMode)
{
    // This is a 128 by 32 one-colour screen of controller type 51 on COM7 at 57600 baud and
    // address 1. Its answer time-out of 2 units is 200 ms here. Screen_name "Hall" shows up in the
    // GPRS program-send texts.
    doc::Json s;
    s["Screen_name"] = "Hall";
    s["Screen_control"] = 0x51;
    s["Screen_Width"] = 128;
    s["Screen_Height"] = 32;
    s["Screen_color"] = 1;
    s["Screen_Reality_Memory"] = 716;
    s["Screen_SendMode"] = sendMode;
    s["Screen_ReadWaitTimeOut"] = 2;
    s["Com_port"] = kComNumber;
    s["Com_baudrate"] = 57600;
    s["Com_address"] = 1;
    s["Gprs_id"] = kTerminal;
    s["Gprs_Unitsize"] = 900;
    s["Gprs_Unittime"] = 0;
    return s;
}

// A program folder with its SysSetup.ini, a Sender and a screen's send item.
class SendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep parallel processes and tests from sharing a folder
        // or its settings.
        m_folder = fs::temp_directory_path()
            / ("lv_send_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        writeSettings(1);
        // Two items are made so that a running job's item can be moved into the second slot.
        m_items.resize(2);
    }
    void TearDown() override
    {
        // The Sender and its threads go before the folder whose settings they read.
        m_sender.reset();
        fs::remove_all(m_folder);
    }

    void writeSettings(int attempts, int dataLen = 512, const char* comExtra = "")
    {
        // The attempt count goes into both [Com] and [DE-RIDA], and any extra lines land inside
        // [Com]. Rewriting the file between runs changes the next job without a new Sender, which
        // the CRC tests rely on.
        std::ofstream(m_folder / "SysSetup.ini") << "[Com]\nnErrReSendTimes=" << attempts << "\nnSendUnit=256\n"
                                                << comExtra << "[DE-RIDA]\nnErrReSendTimes=" << attempts
                                                << "\nDataLen=" << dataLen << "\n";
    }

    // realPauses: the jobs wait their pauses out (a stop ends them), as
    // outside tests; otherwise the pauses are only counted.
    Sender& sender(const std::string& device, ProgramFilesBuilder builder = {}, bool realPauses = false)
    {
        SendEnvironment env;
        env.sysSetupIni = m_folder / "SysSetup.ini";
        env.portNames.setAlias(kComNumber, device);
        env.timeoutUnit = kTimeoutUnit;
        env.buildProgramFiles = std::move(builder);
        // Unless real pauses are asked for, the pause hook only records each length. Jobs with
        // block, restart or retry pauses then run at full speed, and pausesOf can count the
        // pauses.
        if (!realPauses)
            env.pause = [this](std::chrono::milliseconds ms) {
                std::lock_guard lock(m_pauseMutex);
                m_pauses.push_back(ms);
            };
        // Assigning a new Sender destroys the one before it.
        m_sender = std::make_unique<Sender>(env);
        return *m_sender;
    }

    SendRequest request(int job, Bytes payload, int sendMode = 0, std::uint8_t kind = 255)
    {
        // Index 0, device type 51 and destination 1 match the screen record. The requester kind is
        // 255 unless a case passes another, and the fixture's Recorder takes the reports.
        SendRequest r;
        r.screenIndex = 0;
        r.jobCode = job;
        r.payload = std::move(payload);
        r.caption = "Job";
        r.requesterKind = kind;
        r.sendMode = sendMode;
        r.screen = screenRecord(sendMode);
        r.head.DstAddr = 1;
        r.head.DeviceType = 0x51;
        r.observer = &m_recorder;
        return r;
    }

    // Runs one job to its end.
    void run(SendRequest r, std::chrono::milliseconds within = 5s)
    {
        // Stops the test at once if the job is refused or is still running after the bound. After
        // the job the item must no longer point at a thread.
        ASSERT_TRUE(m_sender->StartSend(std::move(r), m_items));
        ASSERT_TRUE(m_sender->waitIdle(within)) << "the job did not end in time";
        EXPECT_EQ(m_items[0].thread.load(), nullptr);
    }

    int pausesOf(std::chrono::milliseconds ms)
    {
        // Only recorded pauses are counted, so this stays 0 when real pauses are used.
        std::lock_guard lock(m_pauseMutex);
        return static_cast<int>(std::count(m_pauses.begin(), m_pauses.end(), ms));
    }

    fs::path m_folder;
    std::vector<tagSendThread> m_items;
    Recorder m_recorder;
    std::unique_ptr<Sender> m_sender;
    std::mutex m_pauseMutex;
    std::vector<std::chrono::milliseconds> m_pauses;
};

// kvsim on a pty.
struct PtySim {
    explicit PtySim(sim::ControllerConfig config = {}, sim::FaultConfig faults = {})
        : controller(config)
    {
        // The endpoint opens its own pty and serves the controller on it. A failure is reported,
        // but the object is still built, with a null link.
        std::string error;
        link = sim::LinkEndpoint::openPty(controller, faults, error);
        EXPECT_TRUE(link) << error;
    }
    template <typename F>
    auto with(F f)
    {
        // The result type must be default-constructible; f runs through the endpoint's
        // withController and its value is handed back.
        decltype(f(controller)) result{};
        link->withController([&](sim::VirtualController& c) { result = f(c); });
        return result;
    }
    sim::VirtualController controller;
    std::unique_ptr<sim::LinkEndpoint> link;
};

// A scripted controller on a pty: kvsim's answers, but held back, rewritten
// or spoilt as a test says, and only at a given line speed.
class ScriptedPty {
public:
    using Rewrite = std::function<std::optional<Bytes>(int request, const Bytes& answer)>;
    explicit ScriptedPty(sim::ControllerConfig config = {}) : m_controller(config)
    {
        // The reading loop runs on its own thread from construction until the destructor sets the
        // stop flag.
        m_thread = std::thread([this] { loop(); });
    }
    ~ScriptedPty()
    {
        // The loop checks the flag at least every 10 ms, when its poll times out, so the join
        // waits for little more than one poll.
        m_stop = true;
        m_thread.join();
    }
    const std::string& device() const { return m_pty.device; }
    void rewrite(Rewrite r)
    {
        std::lock_guard lock(m_mutex);
        m_rewrite = std::move(r);
    }
    // Answers only while the port is set to this speed (B9600, ...); 0: any.
    void answerOnlyAt(speed_t speed) { m_speed = speed; }
    // Every whole frame received is counted, whether it was answered or not.
    int requests() const { return m_requests; }
    std::vector<speed_t> speeds() const
    {
        std::lock_guard lock(m_mutex);
        return m_seenSpeeds;
    }
    sim::VirtualController& controller() { return m_controller; }

private:
    void loop()
    {
        sim::FrameAssembler frames;
        while (!m_stop) {
            pollfd p{m_pty.master, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            // A single read may hold part of a frame or several frames; the assembler hands back
            // only whole ones.
            for (const Bytes& frame : frames.feed(ByteView(buffer, static_cast<size_t>(n)))) {
                std::lock_guard lock(m_mutex);
                // The index counts every frame, including frames left unanswered for their speed,
                // so a rewrite sees each request's place in the whole sequence.
                const int index = m_requests++;
                termios t{};
                ::tcgetattr(m_pty.keepOpen, &t);
                // A pty's line settings belong to the terminal, not to one open descriptor. The
                // speed the Sender set on its own open of the device can therefore be read here
                // through the slave kept open.
                m_seenSpeeds.push_back(::cfgetospeed(&t));
                // A frame at another speed is counted and its speed logged, but it gets no answer,
                // as from a controller listening at another baud rate.
                if (m_speed != 0 && ::cfgetospeed(&t) != m_speed)
                    continue;
                std::optional<Bytes> answer = m_controller.answer(frame);
                // The rewrite may pass the answer on, change it, or drop it by returning nullopt.
                if (answer && m_rewrite)
                    answer = m_rewrite(index, *answer);
                if (answer)
                    [[maybe_unused]] const auto w = ::write(m_pty.master, answer->data(), answer->size());
            }
        }
    }

    sim::VirtualController m_controller;
    mutable std::mutex m_mutex;
    Rewrite m_rewrite;
    std::atomic<speed_t> m_speed{0};
    std::vector<speed_t> m_seenSpeeds;
    test::PtyPair m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
};

// An answer frame with its payload changed.
Bytes withPayload(const Bytes& answer, const std::function<void(Bytes&)>& change)
{
    // UnpackFrame's payload ends with the two CRC bytes, which are taken off before the change.
    // The frame is then packed again from the same head.
    tagFrameHead head{};
    int result = 0;
    Bytes payload = UnpackFrame(answer, head, result);
    payload.resize(payload.size() - 2); // the CRC
    change(payload);
    return PackFrame(head, payload);
}

std::string ofX(const char* form, int status = 0)
{
    // "under" and "ok" give the under-way and success texts for the caption "Job"; any other form
    // gives the failure text with the status.
    const std::string forms = form;
    if (forms == "under") return UnderWayText("Job");
    if (forms == "ok") return SuccessText("Job");
    return FailureText("Job", status);
}

} // namespace

TEST(SendTexts, ProgressForms)
{
    // FailureText quotes the code in GetErrorText's form, so code 0 carries the unknown-error
    // suffix.
    EXPECT_EQ(UnderWayText("Send program data"), "Send program data......");
    EXPECT_EQ(SuccessText("Job"), "Job Successfully!");
    EXPECT_EQ(CompletedText("Job(2/3)"), "Job(2/3) Completed!");
    EXPECT_EQ(FailureText("Job", 2), "Job failed!(\"Error:2\")");
    EXPECT_EQ(FailureText("Job", 0), "Job failed!(\"Error:0 Other unknown error\")");
    EXPECT_EQ(BlockText("Send program data", 2, 5), "Send program data(2/5)");
    EXPECT_EQ(PortFailureText("COM3"), "Open the serial port (COM3) failed!");

    struct Case {
        int k, n, percent;
    };
    // Halves go to the even neighbour.
    const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {1, 2, 50}, {1, 3, 33}, {2, 3, 67},
                          {1, 200, 0}, {3, 200, 2}, {5, 5, 100}, {1, 1, 100}};
    // 1/8 is 12.5% and gives 12, 3/8 is 37.5% and gives 38, and 3/200 is 1.5% and gives 2.
    for (const Case& c : cases)
        EXPECT_EQ(BlockPercent(c.k, c.n), c.percent) << c.k << "/" << c.n;
}

TEST_F(SendTest, SingleCommandsAndDataAnswersReachTheController)
{
    // One kvsim controller serves every case. Each case runs one single-frame job and expects
    // exactly the under-way and success reports, a last report at 100 percent, and the change that
    // the case's check looks for in the controller's state.
    PtySim sim;
    sender(sim.link->path());
    struct Case {
        int job;
        Bytes payload;
        std::function<bool(const sim::VirtualController&)> done;
        std::uint16_t answerCode; // 0: no answer kept
    };
    // A nonzero answer code means the kept answer must begin with it: the request code with 80 set
    // in the second byte, so A200 is answered by A280. answerLength must match the bytes kept.
    const Case cases[] = {
        {0xA201, buildSystemReset(), [](const auto& c) { return c.state().resets == 1; }, 0},
        {0xA300, buildScreenPower(2), [](const auto& c) { return !c.state().powerOn; }, 0},
        {0xA20C, buildSetScanTime(5), [](const auto& c) { return c.state().scanTime == 5; }, 0},
        {0xA208, buildCancelTimer(), [](const auto&) { return true; }, 0},
        {0xA100, buildFormatStorage(), [](const auto&) { return true; }, 0},
        {0xA203, buildSetClock({2026, 1, 4, 13, 5, 9, 7}), [](const auto&) { return true; }, 0},
        {0xA207, buildBrightness(doc::Json{{"Screen_AdjustLightMode", 0}, {"Screen_Light", 9}}),
         [](const auto& c) { return c.state().brightness[0] == 9; }, 0},
        {0xA301, Bytes{0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x07, 0x30, 0x22, 0x00},
         [](const auto& c) { return c.state().timer.size() == 4; }, 0},
        {0xA20E, buildLockProgram(false, "P000"), [](const auto& c) { return c.state().lockedProgram.empty(); }, 0},
        {0xA210, buildSetPassword("1234", "1234"), [](const auto& c) { return !c.state().password.empty(); }, 0},
        {0xA211, buildRemovePassword(doc::Json{{"Screen_PA1", "1234"}}),
         [](const auto& c) { return c.state().password.empty(); }, 0},
        {0xA306, Bytes{0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}, [](const auto& c) { return c.state().dynamicData.size() == 7; }, 0},
        {0xA401, [] {
             // A network parameter block of the right size: the head with length 44, then zeros.
             Bytes p{0xA4, 0x01, 0x2C, 0x00};
             p.resize(48, 0);
             return p;
         }(), [](const auto& c) { return c.state().networkParameters.size() == 44; }, 0},
        {0xA200, buildPing(), [](const auto&) { return true; }, 0xA280},
        {0xA204, buildQueryFirmware(), [](const auto&) { return true; }, 0xA284},
        {0xA20B, buildReadFirmwareNotice(), [](const auto&) { return true; }, 0xA28B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        // The item is reset so that a previous case's state, job code or answer cannot pass for
        // this one's.
        m_items[0] = tagSendThread{};
        m_recorder.clear();
        run(request(c.job, c.payload));
        EXPECT_EQ(m_items[0].state.load(), 2);
        EXPECT_EQ(m_items[0].jobCode, c.job);
        EXPECT_EQ(m_recorder.texts(), (std::vector<std::string>{ofX("under"), ofX("ok")}));
        EXPECT_EQ(m_recorder.reports().back().second.percent, 100);
        EXPECT_TRUE(sim.with([&](sim::VirtualController& v) { return c.done(v); }));
        if (c.answerCode) {
            ASSERT_GE(m_items[0].answer.size(), 3u);
            EXPECT_EQ(m_items[0].answer[0] << 8 | m_items[0].answer[1], c.answerCode);
            EXPECT_EQ(m_items[0].answerLength, static_cast<int>(m_items[0].answer.size()));
        }
    }
}

TEST_F(SendTest, AttemptsAgainstASilentOrNoisyController)
{
    struct Case {
        int setting;
        int attempts;
        sim::Fault fault;
        int status;
    };
    // The nErrReSendTimes setting gives the number of attempts, and 0, -2 and 1 all give one. A
    // silent controller ends the job with status 2; one answering with garbage ends it with status
    // 3. Each attempt shows one under-way report.
    const Case cases[] = {
        {0, 1, sim::Fault::Silent, 2}, {-2, 1, sim::Fault::Silent, 2}, {1, 1, sim::Fault::Silent, 2},
        {3, 3, sim::Fault::Silent, 2}, {3, 3, sim::Fault::Garbage, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        writeSettings(c.setting);
        PtySim sim({}, {c.fault});
        sender(sim.link->path());
        m_recorder.clear();
        const auto start = std::chrono::steady_clock::now();
        run(request(0xA201, buildSystemReset()));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_recorder.count(ofX("under")), c.attempts);
        EXPECT_EQ(m_recorder.texts().back(), ofX("fail", c.status));
        EXPECT_EQ(m_items[0].status, c.status);
        // An attempt waits two units (200 ms) for its answer, so three silent attempts stay within
        // 600 ms plus a second of slack for the port and the simulator.
        EXPECT_LT(elapsed, c.attempts * 2 * kTimeoutUnit + 1s);
    }
}

TEST_F(SendTest, AnswersWithABrokenCrcFailUnlessTheSettingsAcceptThem)
{
    const Bytes program = controllerFile(0, "P000", 700);
    // A program send takes its files from the builder. It uses requester kind 0 and the caption
    // that its block texts are made from.
    const auto programSend = [&] {
        auto r = request(job::kProgramSend, {}, 0, 0);
        r.caption = "Send program data";
        return r;
    };
    const std::string accepted = BadCrcAcceptedText();

    // Every answer a broken one: each attempt fails as a broken answer (3).
    writeSettings(2);
    PtySim sim({}, {sim::Fault::BadCrc});
    sender(sim.link->path(), [&](int, const doc::Json&, const doc::Json&, bool) {
        ProgramFiles out;
        out.files.push_back(makeSendInfo(program, "Send program data"));
        return out;
    });
    // With two attempts against answers that all carry a bad CRC, the ping reports under-way twice
    // and fails with status 3, keeping nothing. The program send then fails already at its
    // establishing exchange.
    run(request(0xA200, buildPing()));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.count(ofX("under")), 2);
    EXPECT_EQ(m_recorder.texts().back(), ofX("fail", 3));
    EXPECT_TRUE(m_items[0].answer.empty()) << "nothing of a broken answer is kept";
    m_recorder.clear();
    run(programSend());
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts().back(), FailureText(EstablishingText(), 3));

    // A controller whose answers never carry a good CRC: the settings take
    // them, and every one is noted where the send log sees it.
    writeSettings(2, 512, "CheckAnswerCrc=0\n");
    m_recorder.clear();
    // The same controller, still sending bad CRCs, now succeeds, with one accepted-answer note
    // between the under-way and success texts.
    run(request(0xA200, buildPing()));
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_EQ(m_recorder.texts(), (std::vector<std::string>{ofX("under"), accepted, ofX("ok")}));
    m_recorder.clear();
    run(programSend());
    EXPECT_EQ(m_items[0].state.load(), 2);
    // At DataLen 512 a block holds 494 bytes, so the 700-byte program goes in two blocks after the
    // begin frame: three noted answers in all. The stored data must equal the file byte for byte.
    EXPECT_EQ(m_recorder.count(accepted), 3) << "the begin and two blocks";
    EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().files.at("P000").data; }), program);
}

TEST_F(SendTest, APortThatWillNotOpenIsTriedOnce)
{
    writeSettings(3);
    // Three attempts are set, yet a port that fails to open ends the job after one under-way
    // report.
    sender("/dev/lumivarta-no-such-port");
    run(request(0xA201, buildSystemReset()));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts(),
              (std::vector<std::string>{ofX("under"), "Open the serial port (COM" + std::to_string(kComNumber) + ") failed!"}));
}

TEST_F(SendTest, ReadBackOfTheScreenParameterFileIsPaddedByLayout)
{
    struct Case {
        sim::Layout layout;
        std::size_t before, after;
    };
    // Both layouts answer the same read, and the kept answer differs only in padding: one zero
    // byte in front for both, and two more bytes behind for the new layout.
    for (const Case& c : {Case{sim::Layout::Old, 1, 0}, Case{sim::Layout::New, 1, 2}}) {
        sim::ControllerConfig config;
        config.layout = c.layout;
        PtySim sim(config);
        sender(sim.link->path());
        m_recorder.clear();
        run(request(job::kReadFile, buildReadFile("C000")));
        ASSERT_EQ(m_items[0].state.load(), 2);
        // The controller's copy, read the way the controller sends it.
        const Bytes own = sim.with([&](sim::VirtualController& v) {
            // The controller's copy is gathered by asking the simulator directly for the begin
            // answer and then each block, in the layout's number (0 for old, 4 for new), until the
            // block marked last.
            Bytes out;
            const int ver = c.layout == sim::Layout::New ? 4 : 0;
            const Bytes first = v.answerPayload(buildReadFile("C000"), ver);
            for (int k = 0;; ++k) {
                Bytes block = v.answerPayload(buildReadBlock(cmd::kReadFileBlock, k), ver);
                // decodeFileBlockAnswer takes a payload as a frame delivers it, with the CRC at
                // its end, so kCrcLength zero bytes stand where the CRC would be.
                block.insert(block.end(), kCrcLength, 0); // where a frame carries its CRC
                const auto b = decodeFileBlockAnswer(block, ver);
                out.insert(out.end(), b->chunk.begin(), b->chunk.end());
                if (b->last)
                    return out;
            }
        });
        const Bytes& got = m_items[0].answer;
        ASSERT_EQ(got.size(), own.size() + c.before + c.after);
        EXPECT_EQ(got.front(), 0);
        EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 1 + static_cast<long>(own.size())), own);
        const auto texts = m_recorder.texts();
        // The second report is the establishing success: the read opens with an establishing
        // exchange.
        EXPECT_EQ(texts[1], SuccessText(EstablishingText()));
        EXPECT_EQ(texts.back(), ofX("ok"));
    }
}

TEST_F(SendTest, ReadingAStoredFileOverSeveralBlocks)
{
    PtySim sim;
    const Bytes file = controllerFile(0, "P007", 1000);
    sender(sim.link->path());
    // The file is first stored by a transfer job, then read back in a separate job.
    run(request(job::kFileTransfer, file));
    ASSERT_EQ(m_items[0].state.load(), 2);
    m_recorder.clear();
    run(request(job::kReadFile, buildReadFile("P007")));
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_EQ(m_items[0].answer, file) << "no padding for files other than the parameter file";
    // Only the success reports carry the running percentage of bytes read.
    std::vector<int> percents;
    for (const auto& [screen, status] : m_recorder.reports())
        if (status.text == ofX("ok"))
            percents.push_back(status.percent);
    // 480-byte blocks: 480, 960, 1000 of 1000 bytes, then the final report.
    EXPECT_EQ(percents, (std::vector<int>{48, 96, 100, 100}));
}

TEST_F(SendTest, FileBlocksHoldDataLenLess18Bytes)
{
    struct Case {
        std::size_t size;
        std::vector<std::string> blocks;
    };
    // At DataLen 512 a block carries 512 - 18 = 494 bytes, so 494 bytes fit one block and 495 need
    // two. Block reports give their place as (b/n).
    const Case cases[] = {{494, {"Job(1/1) Successfully!"}}, {495, {"Job(1/2) Successfully!", "Job(2/2) Successfully!"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        PtySim sim;
        sender(sim.link->path());
        m_recorder.clear();
        const Bytes file = controllerFile(0, "T494", c.size);
        run(request(job::kFileTransfer, file));
        EXPECT_EQ(m_items[0].state.load(), 2);
        std::vector<std::string> blocks;
        for (const std::string& t : m_recorder.texts())
            if (t.find(") Successfully!") != std::string::npos)
                blocks.push_back(t);
        EXPECT_EQ(blocks, c.blocks);
        // Every transfer opens with the establishing exchange.
        EXPECT_EQ(m_recorder.texts().front(), UnderWayText(EstablishingText()));
        EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().files.at("T494").data; }), file);
    }
}

TEST_F(SendTest, FilesAreNamedByTheirTypeAndTheScanFileReportsCompletedBlocks)
{
    struct Case {
        int job;
        Bytes file;
        const char* storedAs;
        const char* last;
    };
    // A scan file is stored as S000 whatever name it carries, and its last block is reported
    // Completed. A screen parameter file is stored as C000, and a font file keeps its own name
    // O001. In each case the block report is the last report, with no closing job text after it.
    const Case cases[] = {
        {job::kFileTransfer, controllerFile(kFileTypeScan, "XXXX", 40), "S000", "Job(1/1) Completed!"},
        {job::kFileTransfer, controllerFile(kFileTypeScreenParameters, "XXXX", 46), "C000", "Job(1/1) Successfully!"},
        {job::kFontFile, controllerFile(kFileTypeFont, "O001", 60), "O001", "Job(1/1) Successfully!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        PtySim sim;
        sender(sim.link->path());
        m_recorder.clear();
        run(request(c.job, c.file, 0, 2));
        EXPECT_EQ(m_items[0].state.load(), 2);
        EXPECT_EQ(m_recorder.texts().back(), c.last);
        EXPECT_EQ(sim.with([&](sim::VirtualController& v) { return v.state().files.count(c.storedAs); }), 1u);
    }
}

TEST_F(SendTest, FirmwareIsSentAsF001AndActivated)
{
    struct Case {
        int firmwareFor;
        int state;
        std::string last;
    };
    const Case cases[] = {{0x51, 2, ofX("ok")}, {0x52, 1, ofX("fail", 7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmwareFor);
        // Type, code of the controller it is for, version, build time, CRC.
        Bytes image = controllerFile(kFileTypeFirmware, "XXXX", 600);
        // Byte 2 holds the code of the controller the image is for, and byte 3 is zero here. The
        // build time text starts at byte 12. These edits spoil controllerFile's CRC, so it is
        // computed again over the first 598 bytes.
        image[2] = static_cast<std::uint8_t>(c.firmwareFor);
        image[3] = 0;
        const std::string built = "2026-01-02 03:04:05";
        std::copy(built.begin(), built.end(), image.begin() + 12);
        const std::uint16_t crc = CalcCRC16(ByteView(image).first(image.size() - 2));
        image[598] = static_cast<std::uint8_t>(crc);
        image[599] = static_cast<std::uint8_t>(crc >> 8);
        PtySim sim;
        sender(sim.link->path());
        m_recorder.clear();
        run(request(job::kFileTransfer, image, 0, 4));
        // 600 bytes go in two blocks, followed by a further exchange reported under way. An image
        // for 51, the screen's controller type, is stored as F001 and becomes the controller's
        // firmware file. One for 52 is stored as F001 too, but the job fails with status 7 and the
        // controller keeps F000.
        EXPECT_EQ(m_items[0].state.load(), c.state);
        const auto texts = m_recorder.texts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[texts.size() - 3], "Job(2/2) Successfully!");
        EXPECT_EQ(texts[texts.size() - 2], ofX("under"));
        EXPECT_EQ(texts.back(), c.last);
        EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().files.count("F001"); }), 1u);
        EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().firmwareFile; }),
                  c.state == 2 ? "F001" : "F000");
    }
}

TEST_F(SendTest, TheParameterFileIsRetriedOnceAtTheAlternateBaudRate)
{
    writeSettings(2);
    ScriptedPty controller;
    // The controller answers only at 9600, while the screen record's baud rate is 57600.
    controller.answerOnlyAt(B9600);
    sender(controller.device());
    Bytes file = controllerFile(kFileTypeScreenParameters, "C000", 46);
    run(request(job::kFileTransfer, file, 0, 1));
    EXPECT_EQ(m_items[0].state.load(), 2);
    // Two begins at 57600, then every request at 9600.
    const auto speeds = controller.speeds();
    ASSERT_GE(speeds.size(), 3u);
    EXPECT_EQ(speeds[0], B57600);
    EXPECT_EQ(speeds[1], B57600);
    EXPECT_TRUE(std::all_of(speeds.begin() + 2, speeds.end(), [](speed_t s) { return s == B9600; }));
    // Two establishing attempts at 57600 go unanswered; the job then opens again at 9600 for a
    // third attempt, which succeeds.
    EXPECT_EQ(m_recorder.count(UnderWayText(EstablishingText())), 3);

    // Any other file, or a controller that answers at neither speed, fails.
    controller.answerOnlyAt(B115200);
    m_recorder.clear();
    run(request(job::kFileTransfer, file, 0, 1));
    EXPECT_EQ(m_items[0].state.load(), 1);
    // Answering only at 115200 leaves two attempts at each of 57600 and 9600, four in all, then a
    // failure with status 2. The other rate is tried once per job, not once per attempt.
    EXPECT_EQ(m_recorder.count(UnderWayText(EstablishingText())), 4);
    EXPECT_EQ(m_recorder.texts().back(), FailureText(EstablishingText(), 2));
    m_recorder.clear();
    controller.answerOnlyAt(B9600);
    run(request(job::kFileTransfer, controllerFile(0, "P001", 46), 0, 1));
    EXPECT_EQ(m_items[0].state.load(), 1);
    // A file of type 0 gets no second rate: its two attempts at 57600 go unanswered and the job
    // fails.
    EXPECT_EQ(m_recorder.count(UnderWayText(EstablishingText())), 2);
}

TEST_F(SendTest, ProgramSendOfSeveralFiles)
{
    PtySim sim;
    const std::vector<Bytes> programs = {controllerFile(0, "P000", 100), controllerFile(0, "P001", 600),
                                         controllerFile(0, "P002", 1200)};
    std::atomic<bool> dynamicOnly{true};
    // The builder records the flag it is called with; a full program send passes false.
    sender(sim.link->path(), [&](int screen, const doc::Json&, const doc::Json&, bool dynamic) {
        EXPECT_EQ(screen, 0);
        dynamicOnly = dynamic;
        ProgramFiles out;
        for (const Bytes& p : programs)
            out.files.push_back(makeSendInfo(p, "Send program data"));
        return out;
    });
    auto r = request(job::kProgramSend, {}, 0, 0);
    r.caption = "Send program data";
    run(r);
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_FALSE(dynamicOnly);
    const auto texts = m_recorder.texts();
    EXPECT_EQ(texts[0], "Converting the program data......");
    EXPECT_EQ(texts[1], "Completed program data converting");
    // At 494 bytes a block, the 100, 600 and 1200-byte programs take 1, 2 and 3 blocks. Numbering
    // starts again at 1 for each file, so each of these texts appears exactly once.
    for (const char* block : {"Send program data(1/1) Successfully!", "Send program data(2/2) Successfully!",
                              "Send program data(3/3) Successfully!"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), block), 1) << block;
    EXPECT_EQ(texts.back(), "Send program data Successfully!");
    for (const Bytes& p : programs) {
        // The name sits in bytes 1 to 4 of each file.
        const std::string name(p.begin() + 1, p.begin() + 5);
        EXPECT_EQ(sim.with([&](sim::VirtualController& v) { return v.state().files.at(name).data; }), p);
    }
}

TEST_F(SendTest, ProgramSendWithNothingSelectedSendsNothing)
{
    PtySim sim;
    doc::Json programs = doc::Json::array();
    // The first program is not selected and the second has no areas. The builder still runs once
    // and returns neither files nor an error, and the job succeeds with only the conversion texts
    // and the success text, without an establishing report.
    programs.push_back({{"Pro_SelectStatus", false}, {"Pro_lstArea", doc::Json::array({doc::Json::object()})}});
    programs.push_back({{"Pro_SelectStatus", true}, {"Pro_lstArea", doc::Json::array()}});
    int compiled = 0;
    sender(sim.link->path(), [&](int, const doc::Json&, const doc::Json&, bool) {
        ++compiled;
        return ProgramFiles{}; // nothing sendable: no files, no error
    });
    auto r = request(job::kProgramSend, {}, 0, 0);
    r.programs = programs;
    run(r);
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_EQ(compiled, 1);
    EXPECT_EQ(sim.link->connected(), true);
    EXPECT_EQ(m_recorder.texts(), (std::vector<std::string>{"Converting the program data......",
                                                            "Completed program data converting", ofX("ok")}));
}

TEST_F(SendTest, ACompileErrorEndsTheProgramSendBeforeAnyExchange)
{
    ScriptedPty controller;
    sender(controller.device(), [](int, const doc::Json&, const doc::Json&, bool) {
        // The builder returns no files and an error text. That text becomes the last report, and
        // the controller receives no frame at all.
        return ProgramFiles{{}, "Picture missing"};
    });
    run(request(job::kProgramSend, {}, 0, 0));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts().back(), "Picture missing");
    EXPECT_EQ(controller.requests(), 0);
}

TEST_F(SendTest, FactoryResetWaitsForTheRestartAndKeepsTheFirmwareAnswer)
{
    PtySim sim;
    sender(sim.link->path());
    run(request(job::kFactoryReset, buildFactoryReset()));
    EXPECT_EQ(m_items[0].state.load(), 2);
    // After the reset the job takes one pause of kFactoryResetRestart through the pause hook, then
    // queries the firmware. The kept answer is the firmware answer, with 84 in its second byte,
    // and the firmware check's under-way text is reported twice before its success.
    EXPECT_EQ(pausesOf(kFactoryResetRestart), 1);
    ASSERT_GE(m_items[0].answer.size(), 2u);
    EXPECT_EQ(m_items[0].answer[1], 0x84);
    EXPECT_EQ(m_recorder.texts(),
              (std::vector<std::string>{ofX("under"), SuccessText("Job"), "Check the current firmware version......",
                                        "Check the current firmware version......",
                                        "Check the current firmware version Successfully!"}));
}

TEST_F(SendTest, ABusyScreenIsRefused)
{
    writeSettings(3);
    PtySim sim({}, {sim::Fault::Silent});
    sender(sim.link->path());
    ASSERT_TRUE(m_sender->StartSend(request(0xA201, buildSystemReset()), m_items));
    Recorder second;
    auto again = request(0xA300, buildScreenPower(1));
    again.observer = &second;
    // The silent controller with three attempts keeps the first job busy. A second request for the
    // same screen is therefore refused at once: StartSend returns false, the busy text goes to the
    // second request's own observer, and the item keeps the first job.
    EXPECT_FALSE(m_sender->StartSend(again, m_items));
    EXPECT_EQ(second.texts(), (std::vector<std::string>{"Is to the LED communication, please try again later!"}));
    EXPECT_EQ(m_items[0].jobCode, 0xA201) << "the running job keeps its item";
    EXPECT_TRUE(m_sender->waitIdle(5s));
    // The first job still ends failed against the silent controller.
    EXPECT_EQ(m_items[0].state.load(), 1);
    // Idle again: the next job is taken.
    EXPECT_TRUE(m_sender->StartSend(again, m_items));
    EXPECT_TRUE(m_sender->waitIdle(5s));

    // A screen outside the list is no job at all.
    auto outside = request(0xA201, buildSystemReset());
    outside.screenIndex = 5;
    // An index past the item list is accepted by StartSend, yet no job runs.
    EXPECT_TRUE(m_sender->StartSend(outside, m_items));
    EXPECT_EQ(m_sender->runningJobs(), 0);
}

TEST_F(SendTest, FaultsInTheMiddleOfATransferEndTheJob)
{
    writeSettings(2);
    const Bytes file = controllerFile(0, "P005", 3000); // 7 blocks
    enum class Fault { Silent, Garbage, Dropped };
    for (Fault fault : {Fault::Silent, Fault::Garbage, Fault::Dropped}) {
        SCOPED_TRACE(static_cast<int>(fault));
        m_recorder.clear();
        const auto start = std::chrono::steady_clock::now();
        if (fault == Fault::Dropped) {
            // The dropped line comes from kvsim's fault configuration rather than a rewrite, and
            // must fail at the same block with status 2, like silence.
            PtySim sim({}, {sim::Fault::None, 3});
            sender(sim.link->path());
            run(request(job::kFileTransfer, file));
        } else {
            // The begin and two blocks go through, then the line fails.
            ScriptedPty controller;
            // Requests 0 to 2 are the begin frame and blocks 1 and 2. From request 3, the third
            // block, answers are dropped or replaced by three stray bytes.
            controller.rewrite([&](int index, const Bytes& answer) -> std::optional<Bytes> {
                if (index < 3)
                    return answer;
                if (fault == Fault::Silent)
                    return std::nullopt;
                return Bytes{0x11, 0x5A, 0x22};
            });
            sender(controller.device());
            run(request(job::kFileTransfer, file));
            EXPECT_EQ(controller.requests(), 5) << "the third block, tried twice";
        }
        // The bound is two attempts at two units each, plus two seconds for setup.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * 2 * kTimeoutUnit + 2s);
        EXPECT_EQ(m_items[0].state.load(), 1);
        // Garbage ends the job with status 3, while silence and the dropped line end it with 2.
        // The failure text names block 3 of 7 and appears only once.
        const int code = fault == Fault::Garbage ? 3 : 2;
        EXPECT_EQ(m_recorder.texts().back(), FailureText("Job(3/7)", code));
        EXPECT_EQ(m_recorder.count(FailureText("Job(3/7)", code)), 1) << "the last failure is said once";
        // The failed attempt that is tried again says so shortly, with the
        // codes it failed with for the advice beside it.
        const auto reports = m_recorder.reports();
        // Exactly one report announces a retry, after the first failed attempt at block 3. It
        // carries the next attempt, the attempt count 2 and the failed attempt's code.
        const auto retry = std::find_if(reports.begin(), reports.end(),
                                        [](const auto& r) { return r.second.nextAttempt > 0; });
        ASSERT_NE(retry, reports.end());
        EXPECT_EQ(retry->second.text, RetryText("Job(3/7)", 2, 2));
        EXPECT_EQ(retry->second.text, "Job(3/7) failed, retrying (attempt 2 of 2)");
        EXPECT_EQ(retry->second.attempts, 2);
        EXPECT_EQ(retry->second.failedResult, code);
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& r) { return r.second.nextAttempt > 0; }),
                  1);
        EXPECT_EQ(m_sender->runningJobs(), 0);
    }
}

TEST_F(SendTest, NetworkScreensAndJobsWithoutAFlowTellTheOperator)
{
    ScriptedPty controller;
    sender(controller.device());
    // Send mode 2 is refused with the network-screen text before any exchange. The unknown job
    // code below is refused with the link text, and neither job puts a frame on the line.
    run(request(0xA201, buildSystemReset(), 2));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts(),
              (std::vector<std::string>{"Screens on the network are not sent to by this program, nothing was sent!"}));
    m_recorder.clear();
    run(request(0xA999, {0xA9, 0x99, 0, 0, 0}));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts(), (std::vector<std::string>{"This command cannot be sent over this link, nothing was sent!"}));
    EXPECT_EQ(controller.requests(), 0);
}

TEST_F(SendTest, AReloadedListIsNotWrittenByAnOldJob)
{
    writeSettings(2);
    PtySim sim({}, {sim::Fault::Silent});
    sender(sim.link->path());
    ASSERT_TRUE(m_sender->StartSend(request(0xA201, buildSystemReset()), m_items));
    // The screen list is loaded again while the job runs (headless: the
    // job's item writes then find an item that is no longer its own).
    m_items[0] = tagSendThread{};
    // The item is replaced while the job runs. At its end the job must leave the new item as it
    // finds it: state 0 and its own screenSrc.
    m_items[0].screenSrc = "reloaded";
    EXPECT_TRUE(m_sender->waitIdle(5s));
    EXPECT_EQ(m_items[0].state.load(), 0);
    EXPECT_EQ(m_items[0].screenSrc, "reloaded");
}

TEST_F(SendTest, AJobWhoseScreenMovedEndsOnItsOwnItem)
{
    writeSettings(2);
    PtySim sim({}, {sim::Fault::Silent});
    sender(sim.link->path());
    ASSERT_TRUE(m_sender->StartSend(request(0xA201, buildSystemReset()), m_items));
    // A screen is put before it while the job runs: its item is now second.
    const tagSendThread moving = m_items[0];
    // A copy of the running job's item moves to slot 1 with index 1, and slot 0 gets a fresh item.
    // The job must end on the copy, with state 1 and no thread, and its last report must name
    // screen 1.
    m_items[1] = moving;
    m_items[1].screenIndex = 1;
    m_items[0] = tagSendThread{};
    m_items[0].screenSrc = "new";
    EXPECT_TRUE(m_sender->waitIdle(5s));
    EXPECT_EQ(m_items[1].state.load(), 1);
    EXPECT_EQ(m_items[1].thread.load(), nullptr);
    EXPECT_EQ(m_items[0].state.load(), 0);
    EXPECT_EQ(m_items[0].screenSrc, "new");
    // Its reports named the screen where it is now.
    EXPECT_EQ(m_recorder.reports().back().first, 1);
}

// ---- GPRS ----

namespace {

// A GPRS terminal that answers through kvsim and lets a test rewrite answers.
class ScriptedTerminal {
public:
    using Rewrite = std::function<std::optional<Bytes>(const Bytes& answer)>;
    ScriptedTerminal(sim::ControllerConfig config, Rewrite rewrite)
        : m_controller(config), m_rewrite(std::move(rewrite)), m_socket(m_io)
    {
        using asio::ip::tcp;
        // The three-byte reply to the registration is read here, before the reader thread starts,
        // so it is never taken for frame bytes.
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(kvport())));
        asio::write(m_socket, asio::buffer(std::string("REGISTER ") + kTerminal + "\n"));
        char ok[3];
        asio::read(m_socket, asio::buffer(ok));
        m_thread = std::thread([this] { loop(); });
    }
    ~ScriptedTerminal()
    {
        // Closed only once the reading thread is gone.
        asio::error_code ignored;
        // Shutting down both directions makes the blocked read_some return an error, which ends
        // the loop.
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_thread.join();
        m_socket.close(ignored);
    }

private:
    void loop()
    {
        sim::FrameAssembler frames;
        std::uint8_t buffer[4096];
        for (;;) {
            asio::error_code error;
            // Any read error, the shutdown's included, ends the loop. Frames split across reads
            // are joined by the assembler.
            const size_t n = m_socket.read_some(asio::buffer(buffer), error);
            if (error)
                return;
            for (const Bytes& frame : frames.feed(ByteView(buffer, n))) {
                std::optional<Bytes> answer = m_controller.answer(frame);
                // Each answer passes through the rewrite, which may change it or drop it by
                // returning nullopt.
                if (answer)
                    answer = m_rewrite(*answer);
                if (answer)
                    asio::write(m_socket, asio::buffer(*answer), error);
            }
        }
    }

    sim::VirtualController m_controller;
    Rewrite m_rewrite;
    // The context is declared before the socket that is built on it in the initialiser list.
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::thread m_thread;
};

sim::ControllerConfig gprsController()
{
    sim::ControllerConfig c;
    c.link = sim::LinkKind::Gprs;
    return c;
}

class GprsSendTest : public SendTest {
protected:
    void SetUp() override
    {
        SendTest::SetUp();
        // The gateway is started on port 0. The port it listens on is read back through kvport()
        // wherever one is needed.
        ASSERT_TRUE(kvstart("127.0.0.1", 0));
        // GPRS screens go through the gateway, so the Sender gets no device.
        sender("");
    }
    void TearDown() override
    {
        // The Sender goes before the gateway it sends through.
        SendTest::TearDown();
        kvstop();
    }
    std::unique_ptr<sim::LinkEndpoint> terminal(sim::VirtualController& controller, sim::FaultConfig faults = {})
    {
        std::string error;
        auto link = sim::LinkEndpoint::connectGprs(controller, faults, "127.0.0.1", kvport(), kTerminal, error);
        EXPECT_TRUE(link) << error;
        // The gateway lists the terminal once it has taken the registration.
        for (int i = 0; i < 200; ++i) {
            char list[KVGPRS_LIST_BUFFER];
            kvlist(list);
            if (std::string(list).find(kTerminal) != std::string::npos)
                break;
            // Polls up to 200 times, 5 ms apart, about a second, and then goes on regardless.
            std::this_thread::sleep_for(5ms);
        }
        return link;
    }
};

} // namespace

TEST_F(GprsSendTest, IdentificationRefusesControllersThatDoNotFit)
{
    struct Case {
        const char* what;
        std::function<void(sim::ControllerConfig&)> configure;
        int job;
        int state;
        std::string text;
    };
    const std::string mismatch = "Parameter inconsistency, reload the LED parameters!";
    // In each case one controller property disagrees with the screen record, and a send-mode-1 job
    // opens with the identification. Firmware that is too old ends the job with state 4 and leaves
    // the ping's code A200 on the item; the other refusals end with state 3 and keep the job's
    // code. A class mismatch is reported as a model error for the clock job and as a parameter
    // mismatch for the reset. A controller in reset state refuses the reset but lets the clock job
    // through.
    const Case cases[] = {
        {"old firmware", [](auto& c) { c.firmwareDate = {10, 8, 9}; }, 0xA201, 4,
         "The controller firmware is too old, please upgrade the firmware!"},
        {"other class, configuration job", [](auto& c) { c.modelCode = 0x52; }, 0xA203, 3,
         "Controller type inconsistencies, please re-select the controller model"},
        {"other class, program job", [](auto& c) { c.modelCode = 0x52; }, 0xA201, 3, mismatch},
        {"reset state", [](auto& c) { c.resetState = 0; }, 0xA201, 3,
         "Controller is currently in reset state, reset the parameters of the controller!"},
        {"width", [](auto& c) { c.width = 64; }, 0xA201, 3, mismatch},
        {"height", [](auto& c) { c.height = 16; }, 0xA201, 3, mismatch},
        {"colours", [](auto& c) { c.colorCode = 3; }, 0xA201, 3, mismatch},
        {"reset state, configuration job", [](auto& c) { c.resetState = 0; }, 0xA203, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ControllerConfig config = gprsController();
        c.configure(config);
        sim::VirtualController controller(config);
        auto link = terminal(controller);
        m_items[0] = tagSendThread{};
        m_recorder.clear();
        // A203, the clock job, stands for a configuration job; A201, the reset, stands for a
        // program job.
        Bytes payload = c.job == 0xA203 ? buildSetClock({}) : buildSystemReset();
        run(request(c.job, payload, 1));
        EXPECT_EQ(m_items[0].state.load(), c.state);
        if (c.state != 2) {
            EXPECT_EQ(m_recorder.texts().back(), c.text);
        }
        EXPECT_EQ(m_items[0].jobCode, c.state == 4 ? 0xA200 : c.job);
        // The link is dropped before the next case registers another terminal under the same
        // identifier.
        link.reset();
    }
}

TEST_F(GprsSendTest, PingAnswersOfAnyOtherLengthFailTheIdentification)
{
    for (int change : {-1, +1}) {
        SCOPED_TRACE(change);
        ScriptedTerminal terminal(gprsController(), [&](const Bytes& answer) {
            // The ping answer's payload (A2 80) is made one byte shorter or one longer; either
            // length fails the identification.
            return withPayload(answer, [&](Bytes& p) {
                if (p.size() >= 2 && p[0] == 0xA2 && p[1] == 0x80)
                    p.resize(p.size() + change);
            });
        });
        // The terminal registers in its constructor, but nothing waits for the gateway to list it,
        // so a short sleep gives the gateway time to take it.
        std::this_thread::sleep_for(50ms);
        m_recorder.clear();
        run(request(0xA201, buildSystemReset(), 1));
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_recorder.texts().back(), FailureText(EstablishingText(), kStatusBadIdentification));
        EXPECT_EQ(m_items[0].status, kStatusBadIdentification) << "a code of its own, for the advice";
    }
}

TEST_F(GprsSendTest, AFreeStorageAnswerWithoutTheCountEndsOnACodeOfItsOwn)
{
    ScriptedTerminal terminal(gprsController(), [&](const Bytes& answer) {
        return withPayload(answer, [&](Bytes& p) {
            // The free-storage answer (A1 92) is cut to 6 bytes. The exchange itself works, so
            // linkResult stays accepted while the job ends with the storage-unreadable status.
            if (p.size() >= 2 && p[0] == 0xA1 && p[1] == 0x92)
                p.resize(6);
        });
    });
    std::this_thread::sleep_for(50ms);
    sender("", [&](int, const doc::Json&, const doc::Json&, bool) {
        ProgramFiles out;
        out.files.push_back(makeSendInfo(controllerFile(0, "P000", 1000), "Send program data"));
        return out;
    });
    m_recorder.clear();
    run(request(job::kProgramSend, {}, 1, 0));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts().back(), "Failed to check the storage volume!");
    EXPECT_EQ(m_items[0].status, kStatusStorageUnreadable);
    EXPECT_EQ(m_items[0].linkResult, kResultAccepted);
}

TEST_F(GprsSendTest, CommandsAndFilesAfterIdentification)
{
    sim::VirtualController controller(gprsController());
    auto link = terminal(controller);
    run(request(0xA201, buildSystemReset(), 1));
    EXPECT_EQ(m_items[0].state.load(), 2);
    // On GPRS each job opens with the establishing exchange, reported under way and successful
    // before the job's own texts.
    EXPECT_EQ(m_recorder.texts(),
              (std::vector<std::string>{UnderWayText(EstablishingText()), SuccessText(EstablishingText()),
                                        ofX("under"), ofX("ok")}));
    link->withController([](sim::VirtualController& v) { EXPECT_EQ(v.state().resets, 1); });

    const Bytes file = controllerFile(0, "T495", 495);
    m_recorder.clear();
    // 495 bytes need two blocks at DataLen 512.
    run(request(job::kFileTransfer, file, 1));
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_EQ(m_recorder.texts().back(), "Job(2/2) Successfully!");
    link->withController([&](sim::VirtualController& v) { EXPECT_EQ(v.state().files.at("T495").data, file); });

    // The parameter file read back: the controller class in front, ping bytes 29 and 30 behind.
    m_recorder.clear();
    run(request(job::kReadFile, buildReadFile("C000"), 1));
    EXPECT_EQ(m_items[0].state.load(), 2);
    EXPECT_EQ(m_items[0].answer.front(), 0);
}

TEST_F(GprsSendTest, ATerminalThatRegistersAgainIsReachedOnItsNewConnection)
{
    // A modem reconnects while its old connection is still half open (it
    // takes bytes and answers nothing): the newest registration is the one
    // the gateway sends to, and the old connection is closed.
    sim::VirtualController stale(gprsController()), renewed(gprsController());
    // The first terminal takes bytes and answers nothing; the second registers under the same
    // identifier. The gateway must close the first connection, waited for up to two seconds, and
    // the reset must reach the second.
    auto oldLink = terminal(stale, {sim::Fault::Silent});
    auto newLink = terminal(renewed);
    for (int i = 0; i < 200 && oldLink->connected(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(oldLink->connected()) << "the gateway closes the connection the terminal left";
    run(request(0xA201, buildSystemReset(), 1));
    EXPECT_EQ(m_items[0].state.load(), 2) << m_recorder.texts().back();
    newLink->withController([](sim::VirtualController& v) { EXPECT_EQ(v.state().resets, 1); });
    newLink.reset();
    oldLink.reset();

    // The terminal registers again while an answer is awaited on its old
    // connection: that exchange fails at once rather than at its time-out,
    // and the next attempt reaches the new connection.
    writeSettings(2);
    sim::VirtualController halfOpen(gprsController()), reconnected(gprsController());
    auto first = terminal(halfOpen, {sim::Fault::Silent});
    m_recorder.clear();
    SendRequest r = request(0xA201, buildSystemReset(), 1);
    r.screen["Screen_ReadWaitTimeOut"] = 100; // 10 s
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_sender->StartSend(std::move(r), m_items));
    // Waits until the first establishing attempt is under way, then 200 ms more so that its frame
    // has gone to the silent connection.
    for (int i = 0; i < 300 && m_recorder.count(UnderWayText(EstablishingText())) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    auto second = terminal(reconnected);
    ASSERT_TRUE(m_sender->waitIdle(8s));
    // Ending within 3 s, far inside the 10 s answer wait, shows that the exchange on the old
    // connection failed at the new registration and that the second of two attempts was sent to
    // the new connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(m_items[0].state.load(), 2) << m_recorder.texts().back();
    EXPECT_EQ(m_recorder.count(UnderWayText(EstablishingText())), 2) << "the ping was tried again";
    second->withController([](sim::VirtualController& v) { EXPECT_EQ(v.state().resets, 1); });
}

TEST_F(GprsSendTest, FontFilesAndDynamicDataAreNotSentOverGprs)
{
    sim::VirtualController controller(gprsController());
    auto link = terminal(controller);
    // Both the font file job and the dynamic data are refused on GPRS with the link text. The
    // controller must end with no files and no dynamic data.
    for (const auto& [job, payload] : {std::pair{0xA1FE, controllerFile(kFileTypeFont, "O001", 60)},
                                       std::pair{0xA306, Bytes{0xA3, 0x06, 0x01, 0x02, 0x00, 0xFF, 0x00}}}) {
        SCOPED_TRACE(job);
        m_recorder.clear();
        run(request(job, payload, 1));
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_recorder.texts().back(), "This command cannot be sent over this link, nothing was sent!");
    }
    link->withController([](sim::VirtualController& v) {
        EXPECT_TRUE(v.state().files.empty());
        EXPECT_TRUE(v.state().dynamicData.empty());
    });
}

TEST_F(GprsSendTest, RetriesWaitTwoSecondsBetweenAttempts)
{
    writeSettings(3);
    sim::VirtualController controller(gprsController());
    auto link = terminal(controller, {sim::Fault::Silent});
    run(request(0xA201, buildSystemReset(), 1));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.count(UnderWayText(EstablishingText())), 3);
    // Three silent attempts give two pauses of kGprsRetryPause, one between each pair; the pauses
    // are counted here, not waited out.
    EXPECT_EQ(pausesOf(kGprsRetryPause), 2);
    EXPECT_EQ(m_recorder.texts().back(), FailureText(EstablishingText(), 2));
}

TEST_F(GprsSendTest, AnswersWithABrokenCrcFailUnlessTheSettingsAcceptThem)
{
    sim::VirtualController controller(gprsController());
    auto link = terminal(controller, {sim::Fault::BadCrc});
    run(request(0xA201, buildSystemReset(), 1));
    EXPECT_EQ(m_items[0].state.load(), 1);
    // With the CRC check on, the identification already fails with status 3.
    EXPECT_EQ(m_recorder.texts().back(), FailureText(EstablishingText(), 3));

    // The [Com] key holds for GPRS screens too.
    writeSettings(1, 512, "CheckAnswerCrc=0\n");
    m_recorder.clear();
    run(request(0xA201, buildSystemReset(), 1));
    EXPECT_EQ(m_items[0].state.load(), 2);
    // The identification's two answers and the reset's.
    EXPECT_EQ(m_recorder.count(BadCrcAcceptedText()), 3);
    link->withController([](sim::VirtualController& v) { EXPECT_EQ(v.state().resets, 1); });
}

TEST_F(GprsSendTest, ProgramSendReadsTheDirectoryAndSendsOnlyWhatIsMissing)
{
    sim::VirtualController controller(gprsController());
    auto link = terminal(controller);
    // The first run sends P000 (700 bytes) and P001 (5000 bytes) to an empty controller, reporting
    // one begin. The controller's events are collected under their own lock, as it reports them
    // while the job runs.
    std::vector<Bytes> programs = {controllerFile(0, "P000", 700), controllerFile(0, "P001", 5000)};
    sender("", [&](int, const doc::Json&, const doc::Json&, bool) {
        ProgramFiles out;
        for (const Bytes& p : programs)
            out.files.push_back(makeSendInfo(p, "Send program data"));
        return out;
    });
    std::vector<std::string> events;
    std::mutex eventsMutex;
    link->withController([&](sim::VirtualController& v) {
        v.onEvent = [&](const std::string& e) {
            std::lock_guard lock(eventsMutex);
            events.push_back(e);
        };
    });
    auto r = request(job::kProgramSend, {}, 1, 0);
    r.caption = "Send program data";
    run(r);
    ASSERT_EQ(m_items[0].state.load(), 2) << m_recorder.texts().back();
    EXPECT_EQ(m_recorder.texts().back(), "Send Hall of the program data Successfully!");
    EXPECT_EQ(m_recorder.count("Begin sending Hall of the program data Successfully!"), 1);

    // Again with one program changed: the unchanged one stays, the stale one goes.
    programs[1] = controllerFile(0, "P002", 300);
    {
        std::lock_guard lock(eventsMutex);
        events.clear();
    }
    m_recorder.clear();
    // P001 is no longer built and P002 is, so the directory read leads to one deletion (P001) and
    // one file received (P002). P000 is unchanged and stays where it is.
    run(r);
    ASSERT_EQ(m_items[0].state.load(), 2);
    link->withController([&](sim::VirtualController& v) {
        EXPECT_EQ(v.state().files.count("P001"), 0u);
        EXPECT_EQ(v.state().files.at("P002").data, programs[1]);
        EXPECT_EQ(v.state().files.at("P000").data, programs[0]);
    });
    {
        std::lock_guard lock(eventsMutex);
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("deleted", 0) == 0; }), 1);
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("received", 0) == 0; }), 1);
    }

    // Everything already there: nothing deleted, nothing sent, begin and end all the same.
    {
        std::lock_guard lock(eventsMutex);
        events.clear();
    }
    m_recorder.clear();
    // A third run with the same files brings only the begin and end events.
    run(r);
    EXPECT_EQ(m_items[0].state.load(), 2);
    {
        std::lock_guard lock(eventsMutex);
        EXPECT_EQ(events, (std::vector<std::string>{"program sending begins", "program sending ends"}));
    }
    // The handler is cleared because it refers to locals of this function.
    link->withController([](sim::VirtualController& v) { v.onEvent = nullptr; });
}

TEST_F(GprsSendTest, ControllersThatAnswerInTheirOwnLayoutAreUnderstood)
{
    // A controller puts its own layout in byte 11 of every answer, whatever
    // the request carried: the identification is asked in 0 and the rest in 4.
    for (const sim::Layout layout : {sim::Layout::Old, sim::Layout::New}) {
        SCOPED_TRACE(static_cast<int>(layout));
        sim::ControllerConfig config = gprsController();
        config.layout = layout;
        sim::VirtualController controller(config);
        auto link = terminal(controller);
        // A stale file, so that the directory has entries to read and delete.
        run(request(job::kFileTransfer, controllerFile(0, "P009", 1000), 1));
        ASSERT_EQ(m_items[0].state.load(), 2) << m_recorder.texts().back();

        const Bytes program = controllerFile(0, "P000", 2000);
        // The Sender is replaced to add a builder. In either layout the program send must delete
        // P009 and store P000, and the C000 read must also succeed.
        sender("", [&](int, const doc::Json&, const doc::Json&, bool) {
            ProgramFiles out;
            out.files.push_back(makeSendInfo(program, "Send program data"));
            return out;
        });
        m_recorder.clear();
        run(request(job::kProgramSend, {}, 1, 0));
        EXPECT_EQ(m_items[0].state.load(), 2) << m_recorder.texts().back();
        link->withController([&](sim::VirtualController& v) {
            EXPECT_EQ(v.state().files.count("P009"), 0u);
            EXPECT_EQ(v.state().files.at("P000").data, program);
        });
        m_recorder.clear();
        run(request(job::kReadFile, buildReadFile("C000"), 1));
        EXPECT_EQ(m_items[0].state.load(), 2);
        link.reset();
        // A plain Sender again, for the next layout's file transfer.
        sender("");
    }
}

TEST_F(GprsSendTest, StorageShortageEndsTheSendBeforeAnyFileChanges)
{
    struct Case {
        const char* what;
        std::uint32_t storageBlocks;
        int realityMemory;
    };
    // The program is 3*4096+100 = 12388 bytes. In the first case the controller reports 3 storage
    // blocks; in the second its storage is large but the screen record's memory figure is 1.
    // Either case ends with the storage-short status, and P009, which a send would delete as
    // stale, must remain the only file. The check therefore comes before any deletion.
    const Case cases[] = {{"controller storage", 3, 716}, {"screen's memory figure", 2048, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ControllerConfig config = gprsController();
        config.storageBlocks = c.storageBlocks;
        sim::VirtualController controller(config);
        auto link = terminal(controller);
        // A stale program already on the controller.
        const Bytes stale = controllerFile(0, "P009", 4000);
        // A plain Sender stores the stale program first; the next Sender adds the builder.
        sender("");
        run(request(job::kFileTransfer, stale, 1));
        ASSERT_EQ(m_items[0].state.load(), 2);

        sender("", [&](int, const doc::Json&, const doc::Json&, bool) {
            ProgramFiles out;
            out.files.push_back(makeSendInfo(controllerFile(0, "P000", 3 * 4096 + 100), "Send program data"));
            return out;
        });
        auto r = request(job::kProgramSend, {}, 1, 0);
        r.screen["Screen_Reality_Memory"] = c.realityMemory;
        m_recorder.clear();
        run(r);
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_recorder.texts().back(), "The available storage is not enough!");
        EXPECT_EQ(m_items[0].status, kStatusStorageShort);
        link->withController([&](sim::VirtualController& v) {
            EXPECT_EQ(v.state().files.size(), 1u);
            EXPECT_EQ(v.state().files.count("P009"), 1u) << "nothing deleted";
        });
        link.reset();
    }
}

TEST_F(GprsSendTest, ADroppedTerminalEndsTheTransfer)
{
    writeSettings(2);
    sim::VirtualController controller(gprsController());
    // 4000 bytes take nine blocks at 494 bytes a block. The terminal drops through its fault
    // configuration, and the job must fail within 3 s with no job left running.
    auto link = terminal(controller, {sim::Fault::None, 5});
    const auto start = std::chrono::steady_clock::now();
    run(request(job::kFileTransfer, controllerFile(0, "P004", 4000), 1));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(m_sender->runningJobs(), 0);
}

TEST_F(SendTest, APasswordStatusInTheMiddleOfATransferEndsTheJobThere)
{
    // The controller gets a password while a file of many blocks is on its
    // way: the next block is refused with status 23, and the job ends failed
    // with that status (the front ends turn it into the password message),
    // storing nothing and leaving the port free for the next job.
    sim::ControllerConfig config;
    config.strictPassword = true;
    // The controller enforces passwords strictly and is slowed by 20 ms in its fault setting, so a
    // 20000-byte transfer takes long enough to be interrupted.
    PtySim sim(config, {sim::Fault::None, -1, 20ms});
    sender(sim.link->path());
    ASSERT_TRUE(m_sender->StartSend(request(job::kFileTransfer, controllerFile(0, "P003", 20000)), m_items));
    // Waits for three reports, so that blocks are on their way, then sets the password from the
    // controller's side.
    for (int i = 0; i < 200 && m_recorder.texts().size() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    sim.with([](sim::VirtualController& v) {
        v.setPasswordFromElsewhere("abc123");
        return 0;
    });
    ASSERT_TRUE(m_sender->waitIdle(10s));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_items[0].status, 23);
    // "Job(b/n) failed!": the block it was refused at.
    EXPECT_NE(m_recorder.texts().back().find("failed!(\"Error:23\")"), std::string::npos) << m_recorder.texts().back();
    EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().files.count("P003"); }), 0u);
    EXPECT_EQ(m_sender->runningJobs(), 0);

    // The port was let go: a job the controller still allows goes through.
    ASSERT_TRUE(m_sender->StartSend(request(0xA200, buildPing()), m_items));
    ASSERT_TRUE(m_sender->waitIdle(10s));
    EXPECT_EQ(m_items[0].state.load(), 2);
}

TEST_F(SendTest, AStoppedJobEndsBeforeItsNextExchangeAndSaysSo)
{
    // A slow controller and a file of many blocks: the job is in the middle
    // of it when the operator stops it.
    PtySim sim({}, {sim::Fault::None, -1, 20ms});
    sender(sim.link->path());
    const Bytes file = controllerFile(0, "P003", 20000);
    ASSERT_TRUE(m_sender->StartSend(request(job::kFileTransfer, file), m_items));
    // Three reports mean the transfer is under way. stopAll must end the job failed, with the stop
    // text last and nothing stored.
    for (int i = 0; i < 200 && m_recorder.texts().size() < 3; ++i)
        std::this_thread::sleep_for(10ms);
    m_sender->stopAll();
    ASSERT_TRUE(m_sender->waitIdle(5s));
    EXPECT_EQ(m_items[0].state.load(), 1);
    EXPECT_EQ(m_recorder.texts().back(), "Job stopped by the operator.");
    EXPECT_EQ(sim.with([](sim::VirtualController& v) { return v.state().files.count("P003"); }), 0u);
}

TEST_F(SendTest, HandEditedPausesAndTimeOutsCannotHoldAJobOrItsStop)
{
    using Clock = std::chrono::steady_clock;
    const Bytes file = controllerFile(0, "P003", 4000);

    // A block pause of 2147483647 ms is one of 10 s, said once; a stop in the
    // middle of it ends the job at once, reported as stopped.
    {
        // nPackageSleep=2147483647 is warned about once and held to 10 s. Real pauses are used, so
        // the stop has a pause to cut short.
        writeSettings(1, 512, "nPackageSleep=2147483647\n");
        PtySim sim;
        sender(sim.link->path(), {}, true);
        ASSERT_TRUE(m_sender->StartSend(request(job::kFileTransfer, file), m_items));
        // The first block is on its way; its answer comes at once, and the
        // job is in the pause after it a moment later.
        for (int i = 0; i < 300 && m_recorder.count(UnderWayText(BlockText("Job", 1, 9))) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        // 4000 bytes make nine blocks; 300 ms after the first block's under-way report, the job is
        // inside its 10 s pause.
        std::this_thread::sleep_for(300ms);
        const auto stopped = Clock::now();
        m_sender->stopAll();
        ASSERT_TRUE(m_sender->waitIdle(5s));
        // Ending within a second of the stop shows that the pause ends on the stop rather than
        // running its course.
        EXPECT_LT(Clock::now() - stopped, 1s);
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_recorder.texts().back(), "Job stopped by the operator.");
        ASSERT_EQ(m_recorder.warnings().size(), 1u);
        EXPECT_NE(m_recorder.warnings()[0].find("nPackageSleep=2147483647 is outside the range 0 to 10000"),
                  std::string::npos)
            << m_recorder.warnings()[0];
    }

    // A frame written a byte at a time with a pause of "for ever" after each:
    // the writing counts against the answer time-out (2 units), so even a
    // ping ends within time-out x attempts.
    {
        writeSettings(2, 512, "nSendUnit=1\nnUnitSleepValue=2147483647\n");
        PtySim sim;
        sender(sim.link->path(), {}, true);
        m_recorder.clear();
        const auto start = Clock::now();
        run(request(0xA200, buildPing()));
        // The bound is two attempts at two units each (2*2*100 ms = 400 ms) plus 500 ms.
        // Byte-at-a-time writing with endless pauses must still end with no answer inside that
        // time.
        EXPECT_LT(Clock::now() - start, 2 * 2 * kTimeoutUnit + 500ms);
        EXPECT_EQ(m_items[0].state.load(), 1);
        EXPECT_EQ(m_items[0].status, kResultNoAnswer);
    }

    // An answer time-out of -5 is one of 1 unit; one of 10000 is one of 120,
    // and a stop ends the wait for an answer that never comes at once.
    {
        writeSettings(1);
        PtySim sim({}, {sim::Fault::Silent});
        sender(sim.link->path(), {}, true);
        // -5 is held to 1 unit (100 ms), so the silent ping ends within 600 ms. 10000 is held to
        // 120 units (12 s), and a stop after 300 ms must end the wait within 1.3 s. Each value
        // earns a warning naming the key and the value; warnings build up over this test, so only
        // the last one is checked.
        for (const int timeout : {-5, 10000}) {
            SCOPED_TRACE(timeout);
            m_recorder.clear();
            SendRequest r = request(0xA200, buildPing());
            r.screen["Screen_ReadWaitTimeOut"] = timeout;
            const auto start = Clock::now();
            ASSERT_TRUE(m_sender->StartSend(std::move(r), m_items));
            if (timeout > 0) {
                std::this_thread::sleep_for(300ms);
                m_sender->stopAll();
            }
            ASSERT_TRUE(m_sender->waitIdle(5s));
            EXPECT_LT(Clock::now() - start, timeout > 0 ? 1300ms : kTimeoutUnit + 500ms);
            EXPECT_EQ(m_items[0].state.load(), 1);
            ASSERT_FALSE(m_recorder.warnings().empty());
            EXPECT_NE(m_recorder.warnings().back().find("Screen_ReadWaitTimeOut=" + std::to_string(timeout)),
                      std::string::npos);
            if (timeout > 0) {
                EXPECT_EQ(m_recorder.texts().back(), "Job stopped by the operator.");
            }
        }
    }
}
