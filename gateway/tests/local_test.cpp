// The local socket other processes use the gateway through: its messages,
// the turns with a terminal, and a server that stays up whatever a client does.
#include "gateway/leases.h"
#include "gateway/localclient.h"
#include "gateway/localprotocol.h"
#include "gateway/localserver.h"
#include "gateway/server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace lv::gateway;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s)
{
    return {s.begin(), s.end()};
}

// Encoding each message and feeding the decoder one byte at a time must still yield every field
// unchanged. This includes a payload of exactly kMaxBytes, and the test checks that nothing is
// left buffered afterwards.
TEST(LocalProtocol, MessagesComeBackAsTheyWentEvenByteByByte)
{
    std::vector<local::Message> messages(7);
    messages[0] = {local::Type::Hello, {}, local::kVersion, 4242, {}};
    messages[1] = {local::Type::List, {}, 0, 0, {}};
    messages[2] = {local::Type::Send, "KV-GP000001", 0, 0, bytesOf(std::string(5000, 'x'))};
    messages[3] = {local::Type::Begin, "KV-GP000001", 5000, 0, {}};
    messages[4] = {local::Type::Receive, "A", 0, 0, {}};
    messages[5] = {local::Type::Reply, {}, 7, 0, bytesOf("KV-1\nKV-2\n")};
    messages[6] = {local::Type::Reply, {}, 0, 0, std::vector<std::uint8_t>(local::kMaxBytes, 0xAA)};
    std::vector<std::uint8_t> stream;
    for (const local::Message& m : messages) {
        const auto e = local::encode(m);
        stream.insert(stream.end(), e.begin(), e.end());
    }
    local::Decoder decoder;
    std::vector<local::Message> got;
    for (std::uint8_t b : stream) {
        ASSERT_TRUE(decoder.feed(std::span<const std::uint8_t>(&b, 1)));
        while (auto m = decoder.next())
            got.push_back(std::move(*m));
    }
    ASSERT_EQ(got.size(), messages.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, messages[i].type) << i;
        EXPECT_EQ(got[i].id, messages[i].id) << i;
        EXPECT_EQ(got[i].number, messages[i].number) << i;
        EXPECT_EQ(got[i].pid, messages[i].pid) << i;
        EXPECT_EQ(got[i].bytes, messages[i].bytes) << i;
    }
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(LocalProtocol, GarbageBreaksTheStream)
{
    // Frames a body behind a four-byte little-endian length, so a 5-byte body starts 05 00 00 00.
    const auto framed = [](const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
        for (std::uint8_t b : body)
            out.push_back(b);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"an HTTP request", bytesOf("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"length 0", {0, 0, 0, 0, 1}},
        {"length beyond the largest message", {0xff, 0xff, 0xff, 0x7f}},
        {"an unknown type", framed({0x42})},
        {"a hello of another program", framed({1, 'N', 'O', 'T', '-', 'U', 'S', '-', 'A', 'T', '-', 'A', 'L', 'L', '!', 1, 0, 0, 0, 0, 0})},
        {"an identifier with a blank", framed({3, 3, 'a', ' ', 'b'})},
        {"an identifier longer than it says", framed({3, 9, 'a', 'b'})},
        {"an empty identifier", framed({5, 0})},
        {"bytes after a receive", framed({5, 1, 'a', 0})},
        {"a begin without its time-out", framed({6, 1, 'a', 1, 2})},
        {"a list with fields", framed({2, 0})},
    };
    for (const Case& c : cases) {
        local::Decoder decoder;
        decoder.feed(c.bytes);
        while (decoder.next()) {
        }
        // Failure is sticky: after a bad frame the decoder refuses any further input.
        EXPECT_TRUE(decoder.failed()) << c.what;
        EXPECT_FALSE(decoder.feed(bytesOf("more"))) << c.what;
    }
}

TEST(Leases, TurnsComeInTheOrderAskedAndEndByTheClock)
{
    Leases leases;
    std::vector<int> order;
    // A turn on a free terminal is granted at once, so its callback runs inside request().
    const auto first = leases.request("T", 100ms, [&] { order.push_back(1); });
    const auto second = leases.request("T", 10s, [&] { order.push_back(2); });
    const auto third = leases.request("T", 10s, [&] { order.push_back(3); });
    const auto other = leases.request("U", 10s, [&] { order.push_back(9); });
    // Another terminal is not held up by this one's line.
    EXPECT_EQ(order, (std::vector<int>{1, 9}));
    EXPECT_TRUE(leases.permits("T", first));
    EXPECT_FALSE(leases.permits("T", second));
    // While T has a holder, id 0 is not permitted. On V, which nobody holds, it is.
    EXPECT_FALSE(leases.permits("T", 0));
    EXPECT_TRUE(leases.permits("V", 0)); // nobody's

    leases.release(second); // gave up its place while waiting
    leases.expire();
    EXPECT_EQ(order, (std::vector<int>{1, 9})); // the first still has time
    // The first turn ends only after its 100ms and kGrace have passed. The released second request
    // is skipped, so the third gets T.
    std::this_thread::sleep_for(100ms + Leases::kGrace + 20ms);
    leases.expire();
    EXPECT_EQ(order, (std::vector<int>{1, 9, 3}));
    EXPECT_FALSE(leases.permits("T", first)); // too slow: its turn is over
    EXPECT_TRUE(leases.permits("T", third));
    leases.release(first); // late: changes nothing
    EXPECT_TRUE(leases.permits("T", third));
    leases.release(third);
    leases.release(other);
    EXPECT_TRUE(leases.permits("T", 0));
    // T handed out two turns, first and third, and one of them ran out by the clock.
    EXPECT_EQ(leases.counts().at("T").exchanges, 2u);
    EXPECT_EQ(leases.counts().at("T").expired, 1u);
}

// A terminal on a plain TCP socket.
int connectTerminal(int port, const std::string& id)
{
    // Registers like a terminal and waits up to two seconds for the three bytes of the server's
    // "OK\n" answer. It returns -1 if either step fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return -1;
    const std::string line = "REGISTER " + id + "\n";
    (void)!::write(fd, line.data(), line.size());
    char ok[3];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1 || ::read(fd, ok, 3) != 3)
        return -1;
    return fd;
}

int rawClient(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The zero-initialised address keeps a terminator even when strncpy truncates the path.
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? fd : -1;
}

// True when the peer closed the connection within the wait.
bool closedWithin(int fd, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 20ms slices. A read of zero or an error counts as closed, and data that arrives
        // is thrown away.
        if (::poll(&p, 1, 20) == 1) {
            char b[256];
            if (::read(fd, b, sizeof(b)) <= 0)
                return true;
        }
    }
    return false;
}

class LocalSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name includes the process id, and only its owner may enter it.
        folder = fs::temp_directory_path() / ("lv_gw_local_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        path = (folder / "gw.sock").string();
        // Port 0 lets the system choose a free port, which server.port() then reports.
        ASSERT_TRUE(server.start("127.0.0.1", 0));
        std::string error;
        ASSERT_TRUE(local.start(path, false, error)) << error;
    }
    void TearDown() override
    {
        local.stop();
        server.stop();
        fs::remove_all(folder);
    }
    fs::path folder;
    std::string path;
    Server server;
    Leases leases;
    // The short helloTimeout lets the silent client below be dropped well within its two-second
    // wait.
    LocalServer local{server, leases, LocalServer::Limits{.maxClients = 64, .helloTimeout = 300ms}};
};

TEST_F(LocalSocket, OnlyItsUserMayConnect)
{
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The socket file itself allows read and write only to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LocalSocket, StrangersAndGarbageAreShownTheDoorWithoutHarmToOthers)
{
    const int terminal = connectTerminal(server.port(), "KV-GP000001");
    ASSERT_GE(terminal, 0);
    LocalClient good;
    ASSERT_TRUE(good.open(path));
    ASSERT_TRUE(good.begin("KV-GP000001", 5000, {}));

    const int silent = rawClient(path);   // says nothing at all
    const int http = rawClient(path);     // another program
    const int noHello = rawClient(path);  // skips the greeting
    ASSERT_GE(silent, 0);
    (void)!::write(http, "GET / HTTP/1.1\r\n\r\n", 18);
    const auto list = local::encode({local::Type::List, {}, 0, 0, {}});
    (void)!::write(noHello, list.data(), list.size());
    EXPECT_TRUE(closedWithin(http, 1s));
    EXPECT_TRUE(closedWithin(noHello, 1s));
    // This client sends nothing, so it is closed only once the greeting time runs out.
    EXPECT_TRUE(closedWithin(silent, 2s)); // after the greeting's time

    // The good client's exchange went on meanwhile.
    const std::vector<std::uint8_t> frame{0x55, 0x01, 0x02};
    EXPECT_TRUE(good.send("KV-GP000001", frame));
    char got[3] = {};
    pollfd p{terminal, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    ASSERT_EQ(::read(terminal, got, 3), 3);
    EXPECT_EQ(std::memcmp(got, frame.data(), 3), 0);
    (void)!::write(terminal, "ans", 3);
    std::uint8_t answer[16];
    std::size_t n = 0;
    // Waits up to about one second, in 10ms steps, for the terminal's answer to reach the receive
    // buffer.
    for (int i = 0; i < 100 && n == 0; ++i) {
        n = good.receive("KV-GP000001", answer, sizeof(answer));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), n), "ans");
    good.end("KV-GP000001");
    // After end(), the listing still shows the terminal online, one identifier per line.
    EXPECT_EQ(good.list(), "KV-GP000001\n");
    ::close(silent);
    ::close(http);
    ::close(noHello);
    ::close(terminal);
}

TEST_F(LocalSocket, ASlowClientLosesItsTurnAtItsTimeOutAndAGoneOneAtOnce)
{
    const int terminal = connectTerminal(server.port(), "KV-GP000002");
    ASSERT_GE(terminal, 0);
    LocalClient slow;
    LocalClient next;
    ASSERT_TRUE(slow.open(path));
    ASSERT_TRUE(next.open(path));
    // The slow one takes its turn on this thread and then does nothing.
    ASSERT_TRUE(slow.begin("KV-GP000002", 200, {}));
    const auto asked = std::chrono::steady_clock::now();
    std::atomic<int> step{0};
    std::chrono::steady_clock::duration waited{};
    std::thread other([&] {
        EXPECT_TRUE(next.begin("KV-GP000002", 5000, {}));
        waited = std::chrono::steady_clock::now() - asked;
        step = 1;
        while (step != 2)
            std::this_thread::sleep_for(5ms);
        const std::vector<std::uint8_t> b{1};
        EXPECT_TRUE(next.send("KV-GP000002", b)); // its turn
        next.end("KV-GP000002");
    });
    while (step != 1)
        std::this_thread::sleep_for(5ms);
    // Its time is up: what it sends now would land in the other's exchange.
    const std::vector<std::uint8_t> late{2};
    // A send from the slow client is refused once its turn has passed to the other client.
    EXPECT_FALSE(slow.send("KV-GP000002", late));
    step = 2;
    other.join();
    // The wait must fall near 200ms plus kGrace, with 150ms slack below and one second above.
    EXPECT_GE(waited, 200ms + Leases::kGrace - 150ms);
    EXPECT_LT(waited, 200ms + Leases::kGrace + 1s);
    slow.end("KV-GP000002");

    // A client that goes away while it holds its turn gives it up then.
    LocalClient gone;
    ASSERT_TRUE(gone.open(path));
    // Closing while holding a 60-second turn must free it at once, not when the time-out ends.
    std::thread holder([&] { ASSERT_TRUE(gone.begin("KV-GP000002", 60000, {})); gone.close(); });
    holder.join();
    const auto start = std::chrono::steady_clock::now();
    std::thread again([&] { EXPECT_TRUE(next.begin("KV-GP000002", 5000, {})); next.end("KV-GP000002"); });
    again.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ::close(terminal);
}

TEST_F(LocalSocket, AWaitForATurnEndsWhenTheCallerStops)
{
    const int terminal = connectTerminal(server.port(), "KV-GP000003");
    ASSERT_GE(terminal, 0);
    LocalClient a;
    LocalClient b;
    ASSERT_TRUE(a.open(path));
    ASSERT_TRUE(b.open(path));
    ASSERT_TRUE(a.begin("KV-GP000003", 60000, {}));
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    // The third argument is polled while waiting. Once it returns true, begin() gives up and
    // returns false.
    std::thread waiter([&] { EXPECT_FALSE(b.begin("KV-GP000003", 5000, [&] { return stop.load(); })); });
    std::this_thread::sleep_for(200ms);
    stop = true;
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    a.end("KV-GP000003");
    // No turns for a terminal that is not online: nothing to wait for.
    EXPECT_FALSE(b.begin("KV-GP000404", 5000, {}));
    EXPECT_TRUE(b.begin("KV-GP000003", 5000, {}));
    b.end("KV-GP000003");
    ::close(terminal);
}

} // namespace
