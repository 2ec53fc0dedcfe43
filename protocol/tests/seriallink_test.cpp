/*
 * Tests the serial link against a simulated controller on a pseudo-terminal pair. PtyController's
 * thread polls the master side and either echoes every read back or passes the bytes to
 * test::answerRequests, which writes replies in the current Answer mode. That mode is atomic, so a
 * test can switch it between exchanges while the thread keeps running. The tests cover COM-name
 * mapping and INI aliases, every exchange result code, deadline behaviour against trickling and
 * chattering peers, ports that cannot open, and probing that skips echoing ports.
 */
#include "protocol/seriallink.h"

#include "linkpeer.h"
#include "ptypair.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace lv::protocol;
using lv::protocol::test::Answer;
using namespace std::chrono_literals;

namespace {

// A pty pair: the link opens the slave as a serial port, the peer thread
// plays the controller on the master.
class PtyController {
public:
    PtyController()
    {
        // Answers that find the line full are lost, as on a real line: a
        // chattering peer must never hang on a port nobody reads.
        ::fcntl(m_pty.master, F_SETFL, ::fcntl(m_pty.master, F_GETFL) | O_NONBLOCK);
        // The thread is started in the constructor body rather than the initializer list, so every
        // atomic it reads is already initialised and the master is already non-blocking.
        m_thread = std::thread([this] { run(); });
    }
    ~PtyController()
    {
        // run checks m_stop only between polls of at most 20 ms, so join returns within about one
        // poll slice plus one read.
        m_stop = true;
        m_thread.join();
    }
    const std::string& device() const { return m_pty.device; }
    // Read by the peer thread on each batch of bytes, so a new mode applies from the next request
    // the controller sees.
    void answer(Answer how) { m_how = how; }
    void echo(bool on) { m_echo = on; }
    // The running sum of what answerRequests returned; echoed traffic never reaches answerRequests
    // and is not counted.
    int requests() const { return m_requests; }

private:
    void run()
    {
        // Lives across loop iterations, so bytes that answerRequests leaves in it carry over into
        // the next read, which matters when the link sends a frame in 7-byte pieces.
        Bytes pending;
        while (!m_stop) {
            pollfd p{m_pty.master, POLLIN, 0};
            // A timeout or an error both just loop back, which lets the stop flag be seen without
            // any data arriving.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
            // With the master non-blocking, a read can come back empty or fail with no data; both
            // are skipped.
            if (n <= 0)
                continue;
            // Echo mode sends back exactly what was read, so the link reads its own request as the
            // answer.
            if (m_echo) {
                [[maybe_unused]] const auto written = ::write(m_pty.master, buffer, static_cast<size_t>(n));
                continue;
            }
            m_requests += test::answerRequests(pending, buffer, static_cast<size_t>(n), m_how,
                                               [&](const std::uint8_t* bytes, size_t count) {
                                                   [[maybe_unused]] const auto written = ::write(m_pty.master, bytes, count);
                                               });
        }
    }

    test::PtyPair m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<Answer> m_how{Answer::Normal};
    std::atomic<bool> m_echo{false};
    std::atomic<int> m_requests{0};
};

// Accepted answers must carry this DstAddr 7 back as their SrcAddr, as the exchange test checks.
tagFrameHead requestHead()
{
    tagFrameHead head;
    head.DstAddr = 7;
    head.SrcAddr = 0;
    head.DeviceType = 81;
    return head;
}

} // namespace

TEST(SerialPortNames, StableMapAndAliases)
{
    SerialPortNames names;
    struct Case {
        const char* com;
        const char* device;
    };
    // Going by these cases, COM1 to COM32 map to ttyS0 to ttyS31, COM33 maps to ttyUSB0, and COM65
    // to COM96 map to ttyACM0 to ttyACM31; the COM name is matched regardless of case.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"}, {"com32", "/dev/ttyS31"}, {"COM33", "/dev/ttyUSB0"},
        {"COM65", "/dev/ttyACM0"}, {"COM96", "/dev/ttyACM31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names.deviceFor(c.com), c.device) << c.com;
        // Reverse lookups return the COM name in upper case, so "com32" is expected back as
        // "COM32".
        std::string upper = c.com;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(names.comNameFor(c.device), upper) << c.device;
    }
    // Numbers outside the mapped range, non-numeric suffixes, other prefixes and the empty string
    // all map to an empty device.
    for (const char* notMapped : {"COM0", "COM97", "COMX", "LPT1", "", "COM"})
        EXPECT_EQ(names.deviceFor(notMapped), "") << notMapped;
    EXPECT_EQ(names.comNameFor("/dev/ttyS32"), "");
    EXPECT_EQ(names.comNameFor("/dev/pts/3"), "");

    // The process id in the file name keeps parallel test runs from sharing one INI file.
    const auto ini = std::filesystem::temp_directory_path() / ("lv_ports_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(ini) << "[Ports]\nCOM7=/dev/pts/9\nCOM1=/dev/ttyUSB4\nCOM300=/dev/null\n";
    const SerialPortNames aliased = SerialPortNames::fromSettings(ini);
    EXPECT_EQ(aliased.deviceFor("COM7"), "/dev/pts/9");
    EXPECT_EQ(aliased.deviceFor("COM1"), "/dev/ttyUSB4") << "an alias wins over the map";
    EXPECT_EQ(aliased.comNameFor("/dev/pts/9"), "COM7");
    EXPECT_EQ(aliased.deviceFor("COM300"), "") << "only COM1 to COM255";
    std::filesystem::remove(ini);
    // 9600 and 57600 swap with each other, and any other rate, such as 115200, falls back to 9600.
    EXPECT_EQ(AlternateBaudRate(9600), 57600);
    EXPECT_EQ(AlternateBaudRate(57600), 9600);
    EXPECT_EQ(AlternateBaudRate(115200), 9600);
}

TEST(SerialLink, EveryResultAgainstAControllerOnAPty)
{
    PtyController controller;
    SerialPortNames names;
    names.setAlias(7, controller.device());
    SerialSettings settings;
    settings.portName = "COM7";
    settings.timeoutMs = 300;
    settings.com.nSendUnit = 7; // the frame goes out in small pieces
    // One link serves all nine cases, so each exchange has to leave the port ready for the next.
    SerialLink link(settings, names);

    const Bytes payload = {0xA2, 0x01, 0xA5, 0x5A};
    struct Case {
        Answer how;
        int result;
    };
    const Case cases[] = {
        {Answer::Normal, kResultAccepted}, {Answer::InTwoParts, kResultAccepted}, {Answer::Silent, kResultNoAnswer},
        {Answer::Garbage, kResultBadFrame}, {Answer::Broken, kResultBadFrame},  {Answer::WrongDst, kResultDstMismatch},
        {Answer::WrongSrc, kResultSrcMismatch}, {Answer::BadCrc, kResultBadFrame},
        // The serial link has no sequence check.
        {Answer::OwnLayout, kResultAccepted},
    };
    for (const Case& c : cases) {
        controller.answer(c.how);
        tagFrameHead answer{};
        Bytes answerPayload;
        // On failure the Answer mode is printed as a number, to show which case failed.
        EXPECT_EQ(link.exchange(requestHead(), payload, answer, answerPayload), c.result) << static_cast<int>(c.how);
        if (c.result == kResultAccepted) {
            // Bytes 5 to 8 of the answer payload must equal the four request bytes, and the status
            // for command 0xA201 must read 0.
            ASSERT_GE(answerPayload.size(), 9u);
            EXPECT_EQ(GetAnswerStatus(0xA201, answerPayload), 0);
            EXPECT_EQ(Bytes(answerPayload.begin() + 5, answerPayload.begin() + 9), payload);
            EXPECT_EQ(answer.SrcAddr, 7);
        }
        // A link that checks CRCs rejects a bad CRC as kResultBadFrame and does not flag it as a
        // wrong CRC taken.
        EXPECT_FALSE(link.tookWrongCrc());
    }
    // Nine cases and nine requests: each exchange, failing or not, sent exactly one request, with
    // no retry.
    EXPECT_EQ(controller.requests(), 9);

    // A controller whose CRCs are never right, on a link told not to check.
    settings.checkAnswerCrc = false;
    // A second link opened on the same pty after the first, reusing the same settings apart from
    // the CRC check.
    SerialLink trusting(settings, names);
    controller.answer(Answer::BadCrc);
    tagFrameHead answer{};
    Bytes answerPayload;
    EXPECT_EQ(trusting.exchange(requestHead(), payload, answer, answerPayload), kResultAccepted);
    // The answer is accepted despite its bad CRC, and the link reports that it took one.
    EXPECT_TRUE(trusting.tookWrongCrc());
    EXPECT_EQ(GetAnswerStatus(0xA201, answerPayload), 1) << "the changed status byte, as it came";
    controller.answer(Answer::Normal);
    // The flag describes only the latest exchange: a following good answer clears it.
    EXPECT_EQ(trusting.exchange(requestHead(), payload, answer, answerPayload), kResultAccepted);
    EXPECT_FALSE(trusting.tookWrongCrc());
}

TEST(SerialLink, TheWaitEndsAtTheDeadlineWhateverTheLineDoes)
{
    PtyController controller;
    SerialPortNames names;
    names.setAlias(7, controller.device());
    SerialSettings settings;
    settings.portName = "COM7";
    const Bytes payload = {0xA2, 0x01};
    tagFrameHead answer{};
    Bytes answerPayload;

    // A slow line: the answer comes a byte at a time over well over a second,
    // many more reads than the time-out has 5 ms slices; it arrives in time.
    settings.timeoutMs = 3000;
    controller.answer(Answer::Trickle);
    EXPECT_EQ(SerialLink(settings, names).exchange(requestHead(), payload, answer, answerPayload), kResultAccepted);
    // The trickled answer's payload is longer than a normal one's by test::kTrickledPadding and
    // kCrcLength bytes.
    EXPECT_EQ(answerPayload.size(), 9 + test::kTrickledPadding + kCrcLength);

    // A device that babbles without a frame start: the wait takes the whole
    // time-out, and not much more, however much it sends.
    settings.timeoutMs = 500;
    controller.answer(Answer::Chatter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SerialLink(settings, names).exchange(requestHead(), payload, answer, answerPayload), kResultBadFrame);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Bounded on both sides: at least the 500 ms time-out, and less than 300 ms beyond it.
    EXPECT_GE(elapsed, 500ms);
    EXPECT_LT(elapsed, 500ms + 300ms);
}

TEST(SerialLink, NoPortAndPortsThatWillNotOpen)
{
    SerialSettings settings;
    settings.timeoutMs = 100;
    tagFrameHead answer{};
    Bytes payload;

    settings.portName = "com0";
    // "com0" maps to no COM number at all, which gives kResultNoPort rather than a failed open.
    EXPECT_EQ(SerialLink(settings, {}).exchange(requestHead(), {}, answer, payload), kResultNoPort);

    SerialPortNames names;
    names.setAlias(9, "/dev/lumivarta-no-such-port");
    settings.portName = "COM9";
    // An alias to a path that does not exist gives kResultPortFailed, and so does a valid COM
    // number with no device.
    EXPECT_EQ(SerialLink(settings, names).exchange(requestHead(), {}, answer, payload), kResultPortFailed);
    settings.portName = "COM250"; // no device known for it
    EXPECT_EQ(SerialLink(settings, names).exchange(requestHead(), {}, answer, payload), kResultPortFailed);

    // A time-out under 5 ms means no read at all.
    PtyController controller;
    names.setAlias(3, controller.device());
    settings.portName = "COM3";
    settings.timeoutMs = 4;
    EXPECT_EQ(SerialLink(settings, names).exchange(requestHead(), {}, answer, payload), kResultNoAnswer);
}

TEST(SerialLink, ProbingSkipsPortsThatEcho)
{
    PtyController controller, echoing;
    echoing.echo(true);
    SerialPortNames names;
    names.setAlias(4, echoing.device());
    names.setAlias(5, controller.device());
    names.setAlias(6, "/dev/lumivarta-no-such-port");
    // COM4 echoes the request, COM5 answers it, and COM6 cannot be opened.
    const PortProbe probe = ProbePorts(names, {"COM4", "COM5", "COM6"});
    EXPECT_EQ(probe.defaultPort, "COM5");
    EXPECT_EQ(probe.usablePorts, std::vector<int>{5});
    // Skipped ports are listed in probe order, each followed by a semicolon.
    EXPECT_EQ(probe.skippedPorts, "COM4;COM6;");
    // With nothing to probe, the default port is "COM0".
    EXPECT_EQ(ProbePorts(names, {}).defaultPort, "COM0");
}

int main(int argc, char** argv)
{
    // The Qt application object is created before any test runs and lives for the whole run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
