// The plain exports the program has always linked against. The first process
// of a machine that starts the gateway for an address serves it; the others
// that start it for the same address become its clients through a local
// socket, with the same calls. Whose it is, is decided by a lock file: its
// holder serves. A client that gets the lock (the serving process left)
// takes the port over, and the terminals reconnect to it. Port 0 (tests
// asking for any free port) is never shared.
#define KVGPRS_BUILDING
#include "gateway/kvgprs.h"

#include "gateway/leases.h"
#include "gateway/localclient.h"
#include "gateway/localserver.h"
#include "gateway/server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

using namespace std::chrono_literals;
using lv::gateway::Leases;

enum Role { Off = 0, Serving = 1, Client = 2 };

class Gateway {
public:
    ~Gateway() { stop(); }

    bool start(const std::string& ip, int port)
    {
        std::unique_lock lock(m_lifecycle);
        if (m_role != Off)
            return ip == m_ip && (port == m_port || port == 0);
        if (port == 0) {
            if (!m_server.start(ip, port))
                return false;
            m_ip = ip;
            m_port = m_server.port();
            m_role = Serving;
            return true;
        }
        m_rendezvous = lv::gateway::rendezvousFor(ip, port);
        if (m_rendezvous.folder.empty()) {
            // Nowhere to meet others: this process alone, as before.
            if (!m_server.start(ip, port))
                return false;
            m_ip = ip;
            m_port = port;
            m_role = Serving;
            return true;
        }
        m_ip = ip;
        m_port = port;
        // The serving process may be starting: its socket comes right after its lock.
        const auto until = std::chrono::steady_clock::now() + 3s;
        for (;;) {
            if (takeLock()) {
                if (!serve()) {
                    dropLock();
                    return false;
                }
                return true;
            }
            if (m_client.open(m_rendezvous.socket)) {
                m_role = Client;
                m_stopWatch = false;
                m_watcher = std::thread([this] { watch(); });
                return true;
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    void stop()
    {
        std::thread watcher;
        {
            std::lock_guard lock(m_lifecycle);
            m_stopWatch = true;
            m_wake.notify_all();
            watcher = std::move(m_watcher);
        }
        if (watcher.joinable())
            watcher.join();
        std::lock_guard lock(m_lifecycle);
        m_local.stop();
        m_server.stop();
        m_client.close();
        dropLock();
        m_role = Off;
    }

    int role() const { return m_role; }
    int port() const
    {
        if (m_role == Serving)
            return m_server.port();
        return m_role == Client ? m_port : 0;
    }

    std::string list()
    {
        return m_role == Client ? m_client.list() : m_server.list();
    }

    bool send(const std::string& id, std::span<const std::uint8_t> bytes)
    {
        if (m_role == Client)
            return m_client.send(id, bytes);
        return m_leases.permits(id, held(id)) && m_server.send(id, bytes);
    }

    std::size_t receive(const std::string& id, std::uint8_t* out, std::size_t max)
    {
        if (m_role == Client)
            return m_client.receive(id, out, max);
        return m_leases.permits(id, held(id)) ? m_server.receive(id, out, max) : 0;
    }

    unsigned int connection(const std::string& id)
    {
        return m_role == Client ? m_client.connection(id) : m_server.connection(id);
    }

    bool begin(const std::string& id, int timeoutMs, int (*cancelled)(void*), void* context)
    {
        const auto isCancelled = [&] { return cancelled && cancelled(context) != 0; };
        if (m_role == Client) {
            t_client[id] = true;
            return m_client.begin(id, timeoutMs, isCancelled);
        }
        if (m_role != Serving || m_server.connection(id) == 0)
            return false;
        t_client[id] = false;
        struct Turn {
            std::mutex mutex;
            std::condition_variable given;
            bool granted = false;
        };
        auto turn = std::make_shared<Turn>();
        const std::uint64_t token = m_leases.request(id, std::chrono::milliseconds(std::max(0, timeoutMs)), [turn] {
            std::lock_guard lock(turn->mutex);
            turn->granted = true;
            turn->given.notify_all();
        });
        std::unique_lock lock(turn->mutex);
        while (!turn->granted) {
            if (isCancelled() || m_role != Serving) {
                lock.unlock();
                m_leases.release(token);
                return false;
            }
            // Turns held past their time end here too, when no local
            // socket's timer is about.
            lock.unlock();
            m_leases.expire();
            lock.lock();
            turn->given.wait_for(lock, 50ms, [&] { return turn->granted; });
        }
        t_held[id] = token;
        return true;
    }

    void end(const std::string& id)
    {
        const auto client = t_client.find(id);
        const bool viaClient = client != t_client.end() && client->second;
        if (client != t_client.end())
            t_client.erase(client);
        if (viaClient) {
            m_client.end(id);
            return;
        }
        if (const auto held = t_held.find(id); held != t_held.end()) {
            m_leases.release(held->second);
            t_held.erase(held);
        }
    }

    std::string status()
    {
        if (m_role == Client)
            return m_client.status().value_or(std::string());
        if (m_role == Serving)
            return m_local.path().empty() ? lv::gateway::statusText(m_server, m_leases, 0, 0) : m_local.status();
        return {};
    }

private:
    static std::uint64_t held(const std::string& id)
    {
        const auto it = t_held.find(id);
        return it == t_held.end() ? 0 : it->second;
    }

    bool takeLock()
    {
        if (m_lockFd < 0)
            m_lockFd = ::open(m_rendezvous.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                              m_rendezvous.groupShared ? 0660 : 0600);
        if (m_lockFd < 0)
            return false;
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        return false;
    }

    void dropLock()
    {
        if (m_lockFd >= 0)
            ::close(m_lockFd); // closing lets the lock go
        m_lockFd = -1;
    }

    // With the lock held: listens for the terminals and for the other
    // processes. The port may still be held for a moment by a process that
    // just left.
    bool serve()
    {
        bool listening = false;
        for (int i = 0; i < 40 && !(listening = m_server.start(m_ip, m_port)); ++i)
            std::this_thread::sleep_for(50ms);
        if (!listening)
            return false;
        std::string error;
        // Without its socket the gateway still serves this process.
        m_local.start(m_rendezvous.socket, m_rendezvous.groupShared, error);
        m_role = Serving;
        return true;
    }

    // A client waits for the lock; the one that gets it serves from then on.
    void watch()
    {
        std::unique_lock lock(m_lifecycle);
        while (!m_stopWatch) {
            m_wake.wait_for(lock, 200ms, [this] { return m_stopWatch.load(); });
            if (m_stopWatch)
                return;
            if (!takeLock())
                continue;
            m_client.close();
            if (!serve()) {
                // The port is someone else's now: go on as a client of
                // whoever serves next.
                dropLock();
                m_client.open(m_rendezvous.socket);
                continue;
            }
            return;
        }
    }

    std::mutex m_lifecycle;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopWatch{false};
    std::thread m_watcher;
    std::atomic<int> m_role{Off};
    std::string m_ip;
    int m_port = 0;
    lv::gateway::Rendezvous m_rendezvous;
    int m_lockFd = -1;
    lv::gateway::Server m_server;
    Leases m_leases;
    lv::gateway::LocalServer m_local{m_server, m_leases};
    lv::gateway::LocalClient m_client;

    static thread_local std::unordered_map<std::string, std::uint64_t> t_held;
    static thread_local std::unordered_map<std::string, bool> t_client;
};

thread_local std::unordered_map<std::string, std::uint64_t> Gateway::t_held;
thread_local std::unordered_map<std::string, bool> Gateway::t_client;

Gateway& gateway()
{
    static Gateway instance;
    return instance;
}

std::size_t copyOut(const std::string& text, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

} // namespace

extern "C" {

bool KVGPRS_CALL kvstart(const char* ip, int port)
{
    return gateway().start(ip ? ip : "", port);
}

void KVGPRS_CALL kvlist(char* buffer)
{
    if (!buffer)
        return;
    const std::string all = gateway().list();
    // Whole identifiers only, and room for the terminating zero.
    std::size_t length = 0;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t newline = all.find('\n', start);
        if (newline == std::string::npos)
            break;
        const std::size_t end = newline + 1;
        if (end > KVGPRS_LIST_BUFFER - 1)
            break;
        length = end;
        start = end;
    }
    std::memcpy(buffer, all.data(), length);
    buffer[length] = '\0';
}

bool KVGPRS_CALL kvsend(const char* id, const unsigned char* bytes, int count)
{
    if (!id || count < 0 || (!bytes && count > 0))
        return false;
    return gateway().send(id, std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)));
}

int KVGPRS_CALL kvrecv(const char* id, unsigned char* buffer)
{
    if (!id || !buffer)
        return 0;
    return static_cast<int>(gateway().receive(id, buffer, KVGPRS_RECV_BUFFER));
}

void KVGPRS_CALL kvstop(void)
{
    gateway().stop();
}

int KVGPRS_CALL kvport(void)
{
    return gateway().port();
}

unsigned int KVGPRS_CALL kvconnection(const char* id)
{
    return id ? gateway().connection(id) : 0;
}

bool KVGPRS_CALL kvbegin(const char* id, int timeoutMs, int (*cancelled)(void*), void* context)
{
    return id && gateway().begin(id, timeoutMs, cancelled, context);
}

void KVGPRS_CALL kvend(const char* id)
{
    if (id)
        gateway().end(id);
}

int KVGPRS_CALL kvrole(void)
{
    return gateway().role();
}

int KVGPRS_CALL kvstatus(const char* ip, int port, char* buffer, int size)
{
    std::string text = gateway().status();
    if (text.empty() && port > 0) {
        const lv::gateway::Rendezvous r = lv::gateway::rendezvousFor(ip ? ip : "", port);
        if (r.socket.empty())
            return -1;
        const std::optional<std::string> remote = lv::gateway::LocalClient::statusAt(r.socket);
        if (!remote)
            return -1;
        text = *remote;
    }
    if (text.empty())
        return -1;
    return static_cast<int>(copyOut(text, buffer, size));
}

} // extern "C"
