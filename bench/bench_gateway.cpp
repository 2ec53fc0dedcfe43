// The GPRS gateway under many terminals: 2000 terminals on loopback, each doing
// 100 request/answer exchanges driven by 20 sender threads (the most jobs the
// multi-screen send runs at once), beside a plain Asio echo server serving the
// same load in the same run. Prints exchanges per second, p99 latency and the
// process's peak memory.
#include "gateway/kvgprs.h"
#include "gateway/leases.h"
#include "gateway/localclient.h"
#include "gateway/localserver.h"
#include "gateway/server.h"

#include <unistd.h>

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Each sender serves 2000 / 20 = 100 terminals, so one run is 2000 x 100 = 200000 exchanges of 64
// bytes.
constexpr int kTerminals = 2000;
constexpr int kExchanges = 100;
constexpr int kSenders = 20;
constexpr size_t kRequest = 64;
// This is not const because main can replace it with its first argument.
int kPollMicroseconds = 200;

// VmHWM is the process's peak resident size in kB. It only ever rises, so a later reading includes
// the peaks of the runs before it.
long peakMemoryKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Echoes every byte it reads on one connection.
class Echo : public std::enable_shared_from_this<Echo> {
public:
    // The object must be owned by a shared_ptr before start(), because read() calls
    // shared_from_this().
    explicit Echo(tcp::socket socket) : m_socket(std::move(socket)) {}
    void start() { read(); }

private:
    // Each pending handler holds a reference to the object, which keeps it alive. When a read or
    // write fails, the chain stops and the object is freed. Only one read or write is in flight at
    // a time, so the single buffer is never shared.
    void read()
    {
        m_socket.async_read_some(asio::buffer(m_buffer), [self = shared_from_this()](asio::error_code e, size_t n) {
            if (e)
                return;
            asio::async_write(self->m_socket, asio::buffer(self->m_buffer, n),
                              [self](asio::error_code e2, size_t) {
                                  if (!e2)
                                      self->read();
                              });
        });
    }
    tcp::socket m_socket;
    // A read may return only part of what was sent. Each part is echoed as it arrives, so the
    // sender has to gather its answer from pieces.
    std::array<char, 4096> m_buffer{};
};

struct Result {
    double seconds = 0;
    std::vector<double> latenciesUs;
    long lost = 0;
};

// Sorts the latencies in place. p50 is taken at index size/2 and p99 at index floor(size*0.99),
// for example 198000 of 200000. The rate counts every exchange, including lost ones, because
// drive() records a latency for each.
void report(const char* name, Result& r)
{
    std::sort(r.latenciesUs.begin(), r.latenciesUs.end());
    const double total = static_cast<double>(r.latenciesUs.size());
    const double p50 = r.latenciesUs.empty() ? 0 : r.latenciesUs[r.latenciesUs.size() / 2];
    const double p99 = r.latenciesUs.empty() ? 0 : r.latenciesUs[static_cast<size_t>(total * 0.99)];
    std::printf("%-22s %9.0f exchanges/s   p50 %7.1f us   p99 %8.1f us   lost %ld   (%zu exchanges, %.2f s)\n",
                name, total / r.seconds, p50, p99, r.lost, r.latenciesUs.size(), r.seconds);
}

// Runs the senders: each takes every kSenders-th terminal and does its
// exchanges round after round; exchange() returns whether the answer came.
Result drive(const std::function<bool(int terminal, int sender, int round)>& exchange)
{
    Result result;
    // Each sender pushes into its own vector, so the threads never share a container. The vectors
    // are merged after the threads are joined.
    std::vector<std::vector<double>> latencies(kSenders);
    std::atomic<long> lost{0};
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int round = 0; round < kExchanges; ++round) {
                // Sender s takes terminals s, s+20, s+40, ..., so sender 3 takes 3, 23, ... 1983.
                // Each terminal belongs to exactly one thread, so its exchanges never overlap.
                for (int t = s; t < kTerminals; t += kSenders) {
                    const auto sent = Clock::now();
                    if (!exchange(t, s, round))
                        lost++;
                    // A latency is recorded even for a failed exchange, so timeouts show up in the
                    // percentiles.
                    latencies[static_cast<size_t>(s)].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                }
            }
        });
    }
    for (auto& sender : senders)
        sender.join();
    // The wall time includes starting and joining the threads.
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& l : latencies)
        result.latenciesUs.insert(result.latenciesUs.end(), l.begin(), l.end());
    result.lost = lost;
    return result;
}

// The gateway path: terminals are asio clients that register and echo; the
// senders call kvsend/kvrecv as the GPRS link does, without its pauses.
Result runGateway()
{
    kvstart("127.0.0.1", 0);
    // The terminals connect to whatever port kvport() reports.
    const int port = kvport();
    asio::io_context io;
    std::vector<std::shared_ptr<Echo>> terminals;
    std::vector<tcp::socket> sockets;
    for (int i = 0; i < kTerminals; ++i) {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        socket.set_option(tcp::no_delay(true));
        const std::string line = "REGISTER T" + std::to_string(i) + "\n";
        asio::write(socket, asio::buffer(line));
        char ok[3];
        // The three-byte answer is read before the Echo takes over the socket, so each terminal
        // has registered before any sender addresses it.
        asio::read(socket, asio::buffer(ok));
        auto echo = std::make_shared<Echo>(std::move(socket));
        echo->start();
        terminals.push_back(echo);
    }
    // A single thread runs the handlers of all 2000 terminals. It starts only after every terminal
    // has registered.
    std::thread ioThread([&] { io.run(); });

    Result result = drive([](int t, int, int round) {
        unsigned char request[kRequest];
        unsigned char buffer[KVGPRS_RECV_BUFFER];
        const std::string id = "T" + std::to_string(t);
        // The payload is filled with the round number, so each round's bytes differ from the last.
        std::fill(std::begin(request), std::end(request), static_cast<unsigned char>(round));
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        if (!kvsend(id.c_str(), request, kRequest))
            return false;
        size_t got = 0;
        // Pieces of the answer are gathered until all 64 bytes have come or the 5-second deadline
        // passes.
        while (got < kRequest && Clock::now() < deadline) {
            const int n = kvrecv(id.c_str(), buffer);
            // The real link polls every 10 ms. Polling much faster than the
            // answers come (20 threads on two cores) measures the polling,
            // not the gateway; 200 us is the default, the first argument sets it.
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(kPollMicroseconds));
            got += static_cast<size_t>(n);
        }
        return got == kRequest;
    });
    // The gateway is stopped before the terminals' loop, and the loop is stopped before its thread
    // is joined.
    kvstop();
    io.stop();
    ioThread.join();
    return result;
}

// The gateway another process serves: the same terminals and senders, the
// senders split over kClients clients of the local socket, each exchange with
// its turn (begin, send, receive, end) as the GPRS link takes it. Beside it,
// the same exchanges with their turns in-process. The serving side runs in
// this process too: what is measured is the socket hop and the turns.
constexpr int kClients = 5;

// With viaClients false, the senders call leases and server directly. With true, they go through
// LocalClient over the local socket.
Result runShared(bool viaClients)
{
    lv::gateway::Server server;
    lv::gateway::Leases leases;
    lv::gateway::LocalServer local(server, leases);
    server.start("127.0.0.1", 0);
    // The process id keeps socket paths of separate runs apart.
    const std::string path = "/tmp/lv_bench_gateway_" + std::to_string(::getpid()) + ".sock";
    std::string error;
    if (viaClients && !local.start(path, false, error)) {
        std::fprintf(stderr, "local socket: %s\n", error.c_str());
        std::exit(1);
    }
    asio::io_context io;
    std::vector<std::shared_ptr<Echo>> terminals;
    for (int i = 0; i < kTerminals; ++i) {
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port())));
        socket.set_option(tcp::no_delay(true));
        const std::string line = "REGISTER T" + std::to_string(i) + "\n";
        asio::write(socket, asio::buffer(line));
        char ok[3];
        asio::read(socket, asio::buffer(ok));
        auto echo = std::make_shared<Echo>(std::move(socket));
        echo->start();
        terminals.push_back(echo);
    }
    std::thread ioThread([&] { io.run(); });
    std::vector<std::unique_ptr<lv::gateway::LocalClient>> clients;
    // With sender % 5, senders 0, 5, 10 and 15 share client 0, so each client carries four
    // senders.
    for (int c = 0; viaClients && c < kClients; ++c) {
        clients.push_back(std::make_unique<lv::gateway::LocalClient>());
        clients.back()->open(path);
    }

    Result result = drive([&](int t, int sender, int round) {
        unsigned char request[kRequest];
        unsigned char buffer[KVGPRS_RECV_BUFFER];
        const std::string id = "T" + std::to_string(t);
        std::fill(std::begin(request), std::end(request), static_cast<unsigned char>(round));
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        lv::gateway::LocalClient* client = viaClients ? clients[static_cast<size_t>(sender % kClients)].get() : nullptr;
        std::uint64_t token = 0;
        if (client) {
            if (!client->begin(id, 5000, {}))
                return false;
        } else {
            // The lease callback only sets the flag. The sender yields until the flag is set, and
            // then uses the token for permits() and release().
            std::atomic<bool> granted{false};
            token = leases.request(id, std::chrono::milliseconds(5000), [&] { granted = true; });
            while (!granted)
                std::this_thread::yield();
        }
        const auto send = [&] {
            // In-process, every send and receive first checks that the lease still permits this
            // terminal. When it does not, receive gives 0, so the loop waits until the deadline.
            return client ? client->send(id, request) : (leases.permits(id, token) && server.send(id, request));
        };
        const auto receive = [&] {
            return client ? client->receive(id, buffer, sizeof(buffer))
                          : (leases.permits(id, token) ? server.receive(id, buffer, sizeof(buffer)) : 0);
        };
        size_t got = 0;
        if (send()) {
            while (got < kRequest && Clock::now() < deadline) {
                const size_t n = receive();
                if (n == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(kPollMicroseconds));
                got += n;
            }
        }
        // The turn is ended even when the send failed, so a later exchange for the terminal is not
        // left waiting for it.
        if (client)
            client->end(id);
        else
            leases.release(token);
        return got == kRequest;
    });
    // The clients are closed before the local server stops, and both before the gateway server and
    // the terminals' loop stop.
    clients.clear();
    local.stop();
    server.stop();
    io.stop();
    ioThread.join();
    return result;
}

// The baseline: the same senders write to and read from 2000 connections of a
// plain Asio echo server.
Result runEchoServer()
{
    asio::io_context serverIo;
    tcp::acceptor acceptor(serverIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // std::function lets the accept handler call accept() again, re-arming it after each
    // connection. It is captured by reference, so it has to outlive serverThread, which it does
    // because the thread is joined in this function.
    std::function<void()> accept = [&] {
        acceptor.async_accept([&](asio::error_code e, tcp::socket socket) {
            if (e)
                return;
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Echo>(std::move(socket))->start();
            accept();
        });
    };
    accept();
    std::thread serverThread([&] { serverIo.run(); });

    // clientIo is never run: the client sockets use only blocking write and read.
    asio::io_context clientIo;
    std::vector<tcp::socket> clients;
    for (int i = 0; i < kTerminals; ++i) {
        clients.emplace_back(clientIo);
        clients.back().connect(acceptor.local_endpoint());
        clients.back().set_option(tcp::no_delay(true));
    }
    Result result = drive([&](int t, int, int round) {
        unsigned char request[kRequest];
        unsigned char buffer[kRequest];
        std::fill(std::begin(request), std::end(request), static_cast<unsigned char>(round));
        asio::error_code e;
        asio::write(clients[static_cast<size_t>(t)], asio::buffer(request), e);
        // asio::read blocks until all 64 bytes of the echo have arrived.
        asio::read(clients[static_cast<size_t>(t)], asio::buffer(buffer), e);
        return !e;
    });
    serverIo.stop();
    serverThread.join();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // The first argument sets the poll sleep in microseconds, and atoi gives 0 for a non-number.
    if (argc > 1)
        kPollMicroseconds = std::atoi(argv[1]);
    std::printf("%d terminals x %d exchanges of %zu bytes, %d sender threads\n", kTerminals, kExchanges, kRequest,
                kSenders);
    // Each reading is taken after a run, so a difference shows only what that run raised the peak
    // by over the runs before it.
    const long before = peakMemoryKiB();
    Result gateway = runGateway();
    const long afterGateway = peakMemoryKiB();
    Result echo = runEchoServer();
    Result inProcess = runShared(false);
    const long afterInProcess = peakMemoryKiB();
    Result viaClients = runShared(true);
    const long afterClients = peakMemoryKiB();
    report("gateway (kvgprs)", gateway);
    report("plain Asio echo", echo);
    report("in-process, turns", inProcess);
    report("5 clients, turns", viaClients);
    const auto rate = [](const Result& r) { return static_cast<double>(r.latenciesUs.size()) / r.seconds; };
    // Both rates are exchanges divided by wall seconds over the same 200000 exchanges.
    std::printf("5 clients / in-process: %.2f (target 0.80 or more)\n", rate(viaClients) / rate(inProcess));
    std::printf("peak memory after the in-process run %ld KiB, after the clients' run %ld KiB\n", afterInProcess,
                afterClients);
    std::printf("gateway rate / echo rate: %.2f\n",
                (static_cast<double>(gateway.latenciesUs.size()) / gateway.seconds)
                    / (static_cast<double>(echo.latenciesUs.size()) / echo.seconds));
    std::printf("peak memory: %ld KiB before, %ld KiB after the gateway run (%ld KiB for 2000 terminals)\n", before,
                afterGateway, afterGateway - before);
    // The exit status is 1 if any of the four runs lost an exchange.
    return gateway.lost == 0 && echo.lost == 0 && inProcess.lost == 0 && viaClients.lost == 0 ? 0 : 1;
}
