#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace lv::gateway {

// The GPRS gateway server: accepts terminals, registers them by identifier and
// keeps, per terminal, the bytes it sent and a queue of bytes for it. One I/O
// thread of its own; every public function may be called from any thread.
class Server {
public:
    struct Limits {
        std::chrono::milliseconds handshakeTimeout{10000};
        std::size_t receiveCapacity = 64 * 1024;   // per terminal; the oldest bytes go beyond this
        std::size_t sendQueueCapacity = 256 * 1024; // per terminal; send() refuses beyond this
        std::size_t maxConnections = 10000;         // registered or not
    };

    Server();
    explicit Server(Limits limits);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on ip (empty: every address) and port (0: any free port).
    bool start(const std::string& ip, int port);
    void stop();
    bool running() const;
    int port() const;
    const std::string& address() const;

    // The online identifiers, one per line.
    std::string list() const;
    bool send(const std::string& id, std::span<const std::uint8_t> bytes);
    std::size_t receive(const std::string& id, std::uint8_t* out, std::size_t max);
    // The number of the terminal's current connection (each registration gets
    // a new one), 0 when it is offline.
    unsigned int connection(const std::string& id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lv::gateway
