#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lv::gateway {

// Where the processes of a machine meet for one gateway address: the socket
// of the process that serves it and the lock whose holder that is.
struct Rendezvous {
    std::string folder;
    std::string socket;
    std::string lock;
    bool groupShared = false; // a system service's folder, for a group of users
};
// LUMIVARTA_GATEWAY_DIR, else /run/lumivarta when this user may use it (the
// system service's), else $XDG_RUNTIME_DIR/lumivarta, else a folder of this
// user's in /tmp. The folder is made when missing; empty when none can be.
Rendezvous rendezvousFor(const std::string& ip, int port);

// A process's way to the gateway another process serves (see
// localprotocol.h): the same calls as the in-process gateway. Any thread may
// call at once; each call borrows a connection of a small pool, and an
// exchange keeps its own from begin() to end().
class LocalClient {
public:
    LocalClient();
    ~LocalClient();
    LocalClient(const LocalClient&) = delete;
    LocalClient& operator=(const LocalClient&) = delete;

    // Connects and greets; false when nobody serves there.
    bool open(const std::string& socketPath);
    void close();
    bool isOpen() const;

    std::string list();
    unsigned int connection(const std::string& id);
    bool send(const std::string& id, std::span<const std::uint8_t> bytes);
    std::size_t receive(const std::string& id, std::uint8_t* out, std::size_t max);
    // Waits for this thread's turn with the terminal (cancelled is asked
    // every 50 ms; true ends the wait); false when it was not given.
    bool begin(const std::string& id, int timeoutMs, const std::function<bool()>& cancelled);
    void end(const std::string& id);
    std::optional<std::string> status();

    // A connection that was lost since open() (the serving process left).
    bool lostServer() const;

    // One request outside any pool, for `gateway status` from a process
    // that does not use the gateway itself.
    static std::optional<std::string> statusAt(const std::string& socketPath);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lv::gateway
