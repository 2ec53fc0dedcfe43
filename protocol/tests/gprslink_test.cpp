/*
 * Drives GprsLink::exchange through the real gateway against a terminal played on loopback, one
 * Answer mode at a time, and checks the result code each mode provokes. GprsController connects to
 * the gateway's port, registers its terminal id and waits for the three-byte reply. Only then does
 * it start a thread that feeds every arriving byte to answerRequests. The test sets the mode with
 * answer() before each exchange; the mode is atomic because the reader thread reads it while the
 * test thread writes it. The gateway is started with kvstart first and stopped with kvstop last.
 */
#include "protocol/gprslink.h"

#include "gateway/kvgprs.h"
#include "linkpeer.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lv::protocol;
using lv::protocol::test::Answer;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A GPRS terminal on loopback that registers with the gateway and answers
// each request frame as told.
class GprsController {
public:
    GprsController(int port, std::string id) : m_socket(m_io)
    {
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        const std::string line = "REGISTER " + id + "\n";
        asio::write(m_socket, asio::buffer(line));
        char ok[3];
        // asio::read fills all three bytes or throws, so the constructor returns only after the
        // gateway has answered the registration.
        asio::read(m_socket, asio::buffer(ok));
        m_thread = std::thread([this] { run(); });
    }
    ~GprsController()
    {
        // Shutting down and closing the socket makes the blocked read_some in run() fail, which
        // ends the thread; joining before that would hang.
        asio::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_thread.join();
    }
    void answer(Answer how) { m_how = how; }

private:
    void run()
    {
        // Kept across reads, since a request can arrive in several pieces and only whole frames
        // are answered.
        Bytes pending;
        std::uint8_t buffer[4096];
        for (;;) {
            asio::error_code error;
            const size_t n = m_socket.read_some(asio::buffer(buffer), error);
            // Any read error, including the one the destructor causes, ends the thread.
            if (error)
                return;
            test::answerRequests(pending, buffer, n, m_how, [&](const std::uint8_t* bytes, size_t count) {
                asio::write(m_socket, asio::buffer(bytes, count), error);
            });
        }
    }

    asio::io_context m_io;
    tcp::socket m_socket;
    std::thread m_thread;
    std::atomic<Answer> m_how{Answer::Normal};
};

} // namespace

TEST(GprsLink, EveryResultThroughTheGateway)
{
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    GprsController controller(kvport(), "KV-GP000005");
    // Registration is seen by the gateway before OK is written.
    GprsSettings settings;
    settings.terminalId = "KV-GP000005";
    settings.chunkSize = 9;
    settings.chunkPauseMs = 0;
    // 300 ms bounds the wait for a Silent terminal, and for Chatter the check below allows at most
    // twice that.
    settings.timeoutMs = 300;
    GprsLink link(settings);

    tagFrameHead request;
    request.DstAddr = 3;
    request.SrcAddr = 0;
    request.ProtocolVer = 4;
    // The last payload byte is 0x5B, so the request itself carries an escape.
    const Bytes payload = {0xA2, 0x01, 0x5B};
    struct Case {
        Answer how;
        int result;
    };
    const Case cases[] = {
        {Answer::Normal, kResultAccepted},     {Answer::InTwoParts, kResultAccepted},
        {Answer::Silent, kResultNoAnswer},     {Answer::Garbage, kResultBadFrame},
        {Answer::Broken, kResultBadFrame},     {Answer::WrongDst, kResultDstMismatch},
        {Answer::WrongSrc, kResultSrcMismatch}, {Answer::OwnLayout, kResultAccepted},
        {Answer::BadCrc, kResultBadFrame},
    };
    for (const Case& c : cases) {
        controller.answer(c.how);
        tagFrameHead answer{};
        Bytes answerPayload;
        EXPECT_EQ(link.exchange(request, payload, answer, answerPayload), c.result) << static_cast<int>(c.how);
        if (c.result == kResultAccepted) {
            // answerFor sends A0 01 and three zero bytes, followed by up to four request payload
            // bytes, so answer bytes 5 to 7 echo this three-byte payload.
            EXPECT_EQ(Bytes(answerPayload.begin() + 5, answerPayload.begin() + 8), payload);
            // The controller's own layout byte, whatever the request's was.
            EXPECT_EQ(answer.ProtocolVer, c.how == Answer::OwnLayout ? 5 : 4);
        }
    }

    // A request header that does not carry 0 in the never-sent type fields
    // cannot match any answer.
    tagFrameHead typed = request;
    typed.ProtecolType = 2;
    controller.answer(Answer::Normal);
    tagFrameHead answer{};
    Bytes answerPayload;
    EXPECT_EQ(link.exchange(typed, payload, answer, answerPayload), kResultProtocolTypeMismatch);
    typed.ProtecolType = 0;
    typed.PHYType = 1;
    EXPECT_EQ(link.exchange(typed, payload, answer, answerPayload), kResultPhyTypeMismatch);

    // With the CRC check off, a bad-CRC answer is accepted, but tookWrongCrc still reports it.
    GprsSettings trustingSettings = settings;
    trustingSettings.checkAnswerCrc = false;
    GprsLink trusting(trustingSettings);
    controller.answer(Answer::BadCrc);
    EXPECT_EQ(trusting.exchange(request, payload, answer, answerPayload), kResultAccepted);
    EXPECT_TRUE(trusting.tookWrongCrc());

    // A terminal that babbles without a frame start ends the wait at the
    // time-out, though bytes keep coming.
    controller.answer(Answer::Chatter);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.exchange(request, payload, answer, answerPayload), kResultBadFrame);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + 300ms);
    std::this_thread::sleep_for(test::kChatterTime); // until it has had its say

    GprsSettings offline = settings;
    offline.terminalId = "KV-GP000099";
    // A terminal id that never registered is refused by the gateway.
    EXPECT_EQ(GprsLink(offline).exchange(request, payload, answer, answerPayload), kResultGatewayRefused);
    kvstop();
}
