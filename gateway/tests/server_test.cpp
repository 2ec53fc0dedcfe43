/*
 * Exercises the gateway server end to end over loopback TCP. Each test starts a server on port 0
 * and connects Terminal objects that register with a "REGISTER <id>" line and wait for "OK". It
 * then checks bytes in both directions, the newline-separated list of registered identifiers, and
 * when connections get closed. Terminal, receiveFor and waitFor all poll against a deadline
 * instead of blocking, so a server that never answers gives a failed expectation rather than a
 * hung test. The last two tests drive the C-style exports (kvstart, kvsend, kvrecv, kvlist,
 * kvstop) instead of the class, one of them from eight threads at once.
 */
#include "gateway/handshake.h"
#include "gateway/kvgprs.h"
#include "gateway/server.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <memory>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A GPRS terminal as the tests play it: blocking socket, reads with a deadline.
class Terminal {
public:
    // m_io is declared before m_socket, so it is already constructed when the initialiser list
    // binds the socket to it; no_delay turns off Nagle's algorithm so short lines go out at once.
    explicit Terminal(int port) : m_socket(m_io)
    {
        m_socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        m_socket.set_option(tcp::no_delay(true));
    }
    bool registerAs(const std::string& id)
    {
        write("REGISTER " + id + "\n");
        // Only three bytes are read, the length of "OK\n"; an error reply such as "ERR not a
        // registration\n" yields "ERR" and the comparison fails.
        return readFor(3, 2s) == "OK\n";
    }
    void write(const std::string& bytes) { asio::write(m_socket, asio::buffer(bytes)); }
    // Reads until n bytes arrived, the peer closed, or the deadline passed.
    std::string readFor(std::size_t n, std::chrono::milliseconds deadline)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            asio::error_code error;
            // available() counts bytes already buffered, so the read_some below returns without
            // blocking; capping the chunk at n - got.size() leaves any bytes past n in the socket
            // for a later read.
            const std::size_t available = m_socket.available(error);
            if (error)
                break;
            // No bytes can mean nothing has come yet or that the peer hung up; closedByPeer tells
            // them apart so a closed socket ends the loop at once instead of waiting out the
            // deadline.
            if (available == 0) {
                if (closedByPeer())
                    break;
                std::this_thread::sleep_for(2ms);
                continue;
            }
            std::string chunk(std::min(available, n - got.size()), '\0');
            const std::size_t r = m_socket.read_some(asio::buffer(chunk), error);
            if (error)
                break;
            got.append(chunk.data(), r);
        }
        return got;
    }
    bool closedByPeer()
    {
        // A zero timeout makes poll a check only; a readable socket whose peeked recv returns 0 is
        // at end of stream, while waiting data makes recv return 1 and leaves the byte unread.
        pollfd p{m_socket.native_handle(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char c;
        return ::recv(m_socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    bool waitClosed(std::chrono::milliseconds deadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (closedByPeer())
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

private:
    asio::io_context m_io;
    tcp::socket m_socket;
};

// Polls the server for up to three seconds, appending each chunk until n bytes have come, and
// returns fewer on timeout so callers can compare sizes; it sleeps only after an empty call, so a
// backlog drains without pauses.
std::string receiveFor(lv::gateway::Server& server, const std::string& id, std::size_t n)
{
    std::string got;
    std::uint8_t buffer[KVGPRS_RECV_BUFFER];
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        const std::size_t r = server.receive(id, buffer, sizeof buffer);
        got.append(reinterpret_cast<char*>(buffer), r);
        if (r == 0)
            std::this_thread::sleep_for(2ms);
    }
    return got;
}

// The last check after the deadline still counts a condition that became true during the final
// sleep.
bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// The view points into text without copying, so it is valid only while text lives; a temporary
// string passed here lasts until the end of the full expression, which covers a call like
// server.send(id, bytes("x")).
std::span<const std::uint8_t> bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(GatewayServer, TerminalsRegisterAndExchangeBytes)
{
    lv::gateway::Server server;
    // Port 0 lets the system pick a free port, which server.port() then reports; the next two
    // lines expect a second start on the same address and port to succeed and one on another
    // address to be refused.
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    EXPECT_TRUE(server.start("127.0.0.1", server.port())) << "same address again";
    EXPECT_FALSE(server.start("127.0.0.2", 0)) << "another address while running";

    Terminal a(server.port()), b(server.port());
    ASSERT_TRUE(a.registerAs("KV-GP000001"));
    ASSERT_TRUE(b.registerAs("KV-GP000002"));
    // b has already had its "OK", yet the list is polled, so the entry may appear a little after
    // the reply.
    EXPECT_TRUE(waitFor([&] { return server.list().find("KV-GP000002\n") != std::string::npos; }));
    EXPECT_NE(server.list().find("KV-GP000001\n"), std::string::npos);

    ASSERT_TRUE(server.send("KV-GP000002", bytes("\xA5\xA5request\x5A")));
    EXPECT_EQ(b.readFor(10, 2s), "\xA5\xA5request\x5A");
    EXPECT_FALSE(server.send("KV-GP000009", bytes("x"))) << "offline terminal";

    // 5006 bytes ending in "answer" check that a write arriving in several pieces comes out whole
    // and in order: the last six bytes match only if nothing was lost or reordered.
    a.write(std::string(5000, 'q') + "answer");
    const std::string got = receiveFor(server, "KV-GP000001", 5006);
    EXPECT_EQ(got.size(), 5006u);
    EXPECT_EQ(got.substr(5000), "answer");
    std::uint8_t buffer[KVGPRS_RECV_BUFFER];
    // Nothing terminal a sent may show up under b's identifier.
    EXPECT_EQ(server.receive("KV-GP000002", buffer, sizeof buffer), 0u);
    server.stop();
    // stop is expected to close every terminal's socket and leave the list empty.
    EXPECT_TRUE(a.waitClosed(2s));
    EXPECT_EQ(server.list(), "");
}

TEST(GatewayServer, ReconnectReplacesTheStaleConnection)
{
    lv::gateway::Server server;
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    EXPECT_EQ(server.connection("KV-GP000003"), 0u) << "offline";
    Terminal old(server.port());
    ASSERT_TRUE(old.registerAs("KV-GP000003"));
    // connection() gives 0 while the identifier is offline; a second registration under the same
    // identifier must give another nonzero value and close the older socket.
    const unsigned int first = server.connection("KV-GP000003");
    EXPECT_NE(first, 0u);
    Terminal fresh(server.port());
    ASSERT_TRUE(fresh.registerAs("KV-GP000003"));
    // A sender waiting for an answer on the old connection can tell.
    EXPECT_NE(server.connection("KV-GP000003"), first);
    EXPECT_NE(server.connection("KV-GP000003"), 0u);
    EXPECT_TRUE(old.waitClosed(2s));
    EXPECT_EQ(server.list(), "KV-GP000003\n");
    ASSERT_TRUE(server.send("KV-GP000003", bytes("to the new one")));
    EXPECT_EQ(fresh.readFor(14, 2s), "to the new one");
}

TEST(GatewayServer, BadAndSlowHandshakesAreRefused)
{
    lv::gateway::Server::Limits limits;
    // At 200 ms, the silent and half-line terminals below are dropped well within their 2 s
    // waitClosed.
    limits.handshakeTimeout = 200ms;
    lv::gateway::Server server(limits);
    ASSERT_TRUE(server.start("127.0.0.1", 0));

    Terminal wrong(server.port());
    wrong.write("HELLO\n");
    EXPECT_EQ(wrong.readFor(100, 2s), "ERR not a registration\n");
    EXPECT_TRUE(wrong.waitClosed(2s));

    Terminal oversized(server.port());
    // The line has no newline, so the refusal must come once it grows too long, without waiting
    // for its end.
    oversized.write("REGISTER " + std::string(1000, 'x'));
    EXPECT_EQ(oversized.readFor(100, 2s), "ERR registration line too long\n");

    Terminal silent(server.port());
    EXPECT_TRUE(silent.waitClosed(2s)) << "no registration within the time-out";
    Terminal halfLine(server.port());
    // An unfinished registration is dropped like a silent one, and none of these four terminals
    // ends up listed.
    halfLine.write("REGISTER KV");
    EXPECT_TRUE(halfLine.waitClosed(2s));
    EXPECT_EQ(server.list(), "");
}

TEST(GatewayServer, MemoryStaysBoundedUnderFloodsAndStuckReaders)
{
    lv::gateway::Server::Limits limits;
    // The flood is 300006 bytes against a capacity of 1000; the expectations below require the
    // newest 1000 to be kept, so bytes 994 to 999 are "newest". The 200 ms sleep gives the server
    // time to take in the flood first.
    limits.receiveCapacity = 1000;
    limits.sendQueueCapacity = 500;
    lv::gateway::Server server(limits);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    Terminal flood(server.port());
    ASSERT_TRUE(flood.registerAs("flood"));
    flood.write(std::string(300000, 'z') + "newest");
    Terminal other(server.port());
    ASSERT_TRUE(other.registerAs("calm")) << "a flood does not stall other terminals";
    std::this_thread::sleep_for(200ms);
    const std::string kept = receiveFor(server, "flood", 1000);
    EXPECT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.substr(994), "newest");

    // "calm" never reads, yet exactly 500 bytes are accepted while 501 are refused whole, so the
    // queue limit is inclusive.
    EXPECT_FALSE(server.send("calm", bytes(std::string(501, 'x')))) << "more than the queue holds";
    EXPECT_TRUE(server.send("calm", bytes(std::string(500, 'x'))));
}

TEST(GatewayExports, ManyTerminalsFromManyThreads)
{
    // The exports drive one server behind free functions; kvport reports 0 once it is stopped.
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    const int port = kvport();
    ASSERT_GT(port, 0);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 12;
    constexpr int kRounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread registers 12 terminals "T<t>-<i>" (96 in all), then runs 20 rounds per
        // terminal: kvsend a request, read it at the terminal, write back "ans " + request, and
        // gather it with kvrecv. For t=3, i=5, round 7 the request "req T3-5 7" is 10 bytes and
        // the answer 14. Failures go into the atomic counter, which is checked once after the
        // join.
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<Terminal>> terminals;
            for (int i = 0; i < kPerThread; ++i) {
                terminals.push_back(std::make_unique<Terminal>(port));
                if (!terminals.back()->registerAs("T" + std::to_string(t) + "-" + std::to_string(i)))
                    failures++;
            }
            char list[KVGPRS_LIST_BUFFER];
            kvlist(list);
            if (std::string(list).find("T" + std::to_string(t) + "-" + std::to_string(kPerThread - 1) + "\n")
                == std::string::npos)
                failures++;
            unsigned char buffer[KVGPRS_RECV_BUFFER];
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string id = "T" + std::to_string(t) + "-" + std::to_string(i);
                    const std::string request = "req " + id + " " + std::to_string(round);
                    if (!kvsend(id.c_str(), reinterpret_cast<const unsigned char*>(request.data()),
                                static_cast<int>(request.size())))
                        failures++;
                    if (terminals[static_cast<size_t>(i)]->readFor(request.size(), 2s) != request)
                        failures++;
                    terminals[static_cast<size_t>(i)]->write("ans " + request);
                    std::string answer;
                    const auto end = std::chrono::steady_clock::now() + 2s;
                    while (answer.size() < request.size() + 4 && std::chrono::steady_clock::now() < end) {
                        const int n = kvrecv(id.c_str(), buffer);
                        answer.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
                        if (n == 0)
                            std::this_thread::sleep_for(1ms);
                    }
                    if (answer != "ans " + request)
                        failures++;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The terminals hung up with their threads.
    char list[KVGPRS_LIST_BUFFER];
    // Each thread's terminals are destroyed when its lambda returns, closing their sockets, so the
    // list must empty within three seconds.
    EXPECT_TRUE(waitFor([&] { kvlist(list); return list[0] == '\0'; }));
    kvstop();
    EXPECT_EQ(kvport(), 0);
    kvlist(list);
    EXPECT_STREQ(list, "");
    // After kvstop, sending to a formerly registered identifier fails.
    EXPECT_FALSE(kvsend("T0-0", reinterpret_cast<const unsigned char*>("x"), 1));
}

TEST(GatewayExports, ListKeepsWholeIdentifiersWithinTheBuffer)
{
    ASSERT_TRUE(kvstart("127.0.0.1", 0));
    std::vector<std::unique_ptr<Terminal>> terminals;
    for (int i = 0; i < 160; ++i) {
        terminals.push_back(std::make_unique<Terminal>(kvport()));
        std::string id = std::to_string(i);
        id += std::string(lv::gateway::kMaxIdentifier - id.size(), 'x'); // 65 bytes a line: 10400 in all
        ASSERT_TRUE(terminals.back()->registerAs(id));
    }
    char list[KVGPRS_LIST_BUFFER + 16];
    // The '#' fill and 16 spare bytes show whether kvlist writes past KVGPRS_LIST_BUFFER; 160
    // lines of 65 bytes exceed the buffer, and a size divisible by 65 means the list was cut at a
    // line boundary.
    std::memset(list, '#', sizeof list);
    kvlist(list);
    const std::string text(list);
    EXPECT_LT(text.size(), static_cast<size_t>(KVGPRS_LIST_BUFFER));
    EXPECT_EQ(text.size() % 65, 0u) << "only whole lines";
    EXPECT_EQ(list[KVGPRS_LIST_BUFFER], '#') << "nothing written past the buffer";
    kvstop();
}
