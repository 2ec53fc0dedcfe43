#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace lv::gateway {

class Server;
class Leases;

// The local socket through which other Lumivarta processes use this
// process's gateway (see localprotocol.h). One I/O thread of its own.
class LocalServer {
public:
    struct Limits {
        std::size_t maxClients = 1024;          // connections; each client process opens a few
        std::chrono::milliseconds helloTimeout{5000};
    };

    LocalServer(Server& server, Leases& leases);
    LocalServer(Server& server, Leases& leases, Limits limits);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens at path (a stale socket file there is replaced: the caller
    // holds the lock that says whose it is). groupShared: 0660 for a group
    // of users, else 0600.
    bool start(const std::string& path, bool groupShared, std::string& error);
    void stop();
    const std::string& path() const;

    // The gateway's state in lines of text: terminals, clients, exchanges.
    std::string status() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The state text for a gateway that serves no other process.
std::string statusText(const Server& server, const Leases& leases, std::size_t clients, std::size_t processes);

} // namespace lv::gateway
