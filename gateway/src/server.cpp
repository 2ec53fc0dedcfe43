/*
 * Runs the TCP side of the gateway, where terminals connect, register under an identifier and then
 * exchange raw bytes with local callers. Each accepted socket becomes a Session on its own strand.
 * It parses the registration line with HandshakeParser within handshakeTimeout, answers "OK" or
 * "ERR", and then appends every later byte to a ReceiveBuffer that receive() drains. Registry maps
 * identifiers to registered sessions for send(), receive() and connection(), and separately holds
 * every open session so that stop() can close them all. Callers queue outgoing bytes from any
 * thread under the session mutex, and pump() writes them one at a time on the strand.
 * Server::start runs the io_context on one to four threads, and stop() joins them once closing the
 * acceptor and all sessions has left the loop without work.
 */
#include "gateway/server.h"

#include "gateway/handshake.h"

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv::gateway {

using asio::ip::tcp;

namespace {

class Registry;

// Kept alive by the shared_ptr captured in each pending handler and by the registry's open set.
// The object goes away once shut() untracks it and no handler still holds it.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The timer uses the socket's executor, which is the per-connection strand chosen in accept(),
    // so the timeout handler never runs alongside a read or write handler.
    Session(tcp::socket socket, Registry& registry, const Server::Limits& limits)
        : m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
        , m_registry(registry)
        , m_limits(limits)
        , m_received(limits.receiveCapacity)
    {
    }

    void start();
    void close(); // from any thread
    void shut();  // on the session's strand
    // Returns false once closed, or when ordinary bytes would push the queue past
    // sendQueueCapacity. With a capacity of 100 and 90 queued, 20 bytes are refused and 10
    // accepted. Control answers skip the capacity check but not the closed check.
    bool queue(std::span<const std::uint8_t> bytes, bool control = false);
    std::size_t take(std::uint8_t* out, std::size_t max)
    {
        // Callers drain on their own threads while the strand appends in received(), so both sides
        // take m_mutex.
        std::lock_guard lock(m_mutex);
        return m_received.take(out, max);
    }
    const std::string& identifier() const { return m_identifier; }
    // Given when the terminal registers; set before the session is findable.
    void setConnection(unsigned int number) { m_connection = number; }
    unsigned int connection() const { return m_connection; }

private:
    void read();
    void received(std::size_t n);
    void pump();

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    Registry& m_registry;
    const Server::Limits& m_limits;
    HandshakeParser m_handshake;
    std::string m_identifier;
    unsigned int m_connection = 0;
    // A single buffer is enough because read() is only re-armed after received() has finished with
    // the previous bytes.
    std::array<std::uint8_t, 4096> m_readBuffer{};

    std::mutex m_mutex; // guards what other threads touch below
    ReceiveBuffer m_received;
    std::deque<std::vector<std::uint8_t>> m_queue;
    // Sum of the sizes in m_queue, including the entry being written. It shrinks only after that
    // write completes.
    std::size_t m_queued = 0;
    // At most one async_write is in flight. The front entry stays in the deque until its write
    // ends, and push_back on a deque does not move existing elements, so the pointer taken in
    // pump() stays valid.
    bool m_writing = false;
    // Once set, queue() refuses everything and pump() shuts the session when the queue runs empty.
    bool m_closed = false;
};

class Registry {
public:
    explicit Registry(std::atomic<std::size_t>& connections) : m_connections(connections) {}

    // A terminal that registers again under its identifier replaces the old
    // connection: a modem that lost its link reconnects long before the old
    // TCP connection times out.
    void add(const std::shared_ptr<Session>& session)
    {
        // The replaced session is closed after the lock is released. When it later shuts, remove()
        // finds the slot holding the new session and leaves it alone.
        std::shared_ptr<Session> stale;
        {
            std::lock_guard lock(m_mutex);
            // Never 0, which means offline.
            if (++m_lastConnection == 0)
                ++m_lastConnection;
            session->setConnection(m_lastConnection);
            auto& slot = m_online[session->identifier()];
            stale = std::move(slot);
            slot = session;
        }
        if (stale)
            stale->close();
    }
    void remove(const Session* session)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_online.find(session->identifier());
        // Comparing pointers keeps a replaced session from erasing the entry of the session that
        // replaced it.
        if (it != m_online.end() && it->second.get() == session)
            m_online.erase(it);
    }
    std::shared_ptr<Session> find(const std::string& id) const
    {
        std::shared_lock lock(m_mutex);
        const auto it = m_online.find(id);
        return it == m_online.end() ? nullptr : it->second;
    }
    std::string list() const
    {
        std::lock_guard lock(m_mutex);
        std::string text;
        // Identifiers come out in the map's unspecified order, one per line.
        for (const auto& [id, session] : m_online) {
            text += id;
            text += '\n';
        }
        return text;
    }
    // Emptying the map means no sender can find a terminal during shutdown. The sessions stay in
    // m_open until each one shuts.
    std::vector<std::shared_ptr<Session>> takeAll()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<Session>> all;
        for (auto& [id, session] : m_online)
            all.push_back(std::move(session));
        m_online.clear();
        return all;
    }
    std::atomic<std::size_t>& connections() { return m_connections; }

    // Every open connection, registered or not.
    void track(const std::shared_ptr<Session>& session)
    {
        std::lock_guard lock(m_openMutex);
        m_open.insert(session);
    }
    void untrack(const std::shared_ptr<Session>& session)
    {
        std::lock_guard lock(m_openMutex);
        m_open.erase(session);
    }
    // Returns a copy so closing can happen without holding m_openMutex, which shut() takes again
    // in untrack().
    std::vector<std::shared_ptr<Session>> open() const
    {
        std::lock_guard lock(m_openMutex);
        return {m_open.begin(), m_open.end()};
    }

private:
    mutable std::mutex m_openMutex;
    std::unordered_set<std::shared_ptr<Session>> m_open;
    // Senders look terminals up far more often than terminals come and go.
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<Session>> m_online;
    // Numbers of a gateway that took over from another process do not
    // repeat the ones that process gave: a sender that waits on a number
    // sees the terminal reconnected.
    unsigned int m_lastConnection = static_cast<unsigned int>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
    std::atomic<std::size_t>& m_connections;
};

// The session is tracked before anything else so that stop() reaches it even if it never
// registers.
void Session::start()
{
    m_registry.track(shared_from_this());
    m_timer.expires_after(m_limits.handshakeTimeout);
    // A cancelled timer reports an error, so registration or shut() cancelling it stops this
    // handler from shutting the session.
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
        // A connection that never registers is a port scan or a broken modem.
        if (!error && self->m_handshake.state() != HandshakeParser::State::Registered)
            self->shut();
    });
    read();
}

void Session::read()
{
    m_socket.async_read_some(asio::buffer(m_readBuffer),
                             [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
                                 // Any read error, including the peer closing, ends the session.
                                 if (error) {
                                     self->shut();
                                     return;
                                 }
                                 self->received(n);
                             });
}

void Session::received(std::size_t n)
{
    std::span<const std::uint8_t> bytes(m_readBuffer.data(), n);
    // Only while the parser still needs bytes do reads go through the handshake. After
    // registration, every byte goes straight to the receive buffer.
    if (m_handshake.state() == HandshakeParser::State::NeedMore) {
        const auto state = m_handshake.feed(bytes);
        if (state == HandshakeParser::State::NeedMore) {
            read();
            return;
        }
        if (state == HandshakeParser::State::Refused) {
            const std::string answer = std::string("ERR ") + m_handshake.refusal() + "\n";
            // The answer is queued before m_closed is set, because queue() refuses everything once
            // the session is closed. No read is re-armed, and pump() shuts the session after the
            // answer is written.
            queue(std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()), true);
            std::lock_guard lock(m_mutex);
            m_closed = true; // close once the answer is written
            return;
        }
        m_timer.cancel();
        m_identifier = m_handshake.identifier();
        m_registry.add(shared_from_this());
        static constexpr std::uint8_t kOk[] = {'O', 'K', '\n'};
        queue(kOk, true);
        // Bytes after the registration line in the same read are data. For a read of "REGISTER
        // A\nxy", consumed() is 11, so "xy" is buffered.
        bytes = bytes.subspan(m_handshake.consumed());
    }
    if (!bytes.empty()) {
        std::lock_guard lock(m_mutex);
        m_received.append(bytes);
    }
    read();
}

bool Session::queue(std::span<const std::uint8_t> bytes, bool control)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || (!control && m_queued + bytes.size() > m_limits.sendQueueCapacity))
            return false;
        m_queue.emplace_back(bytes.begin(), bytes.end());
        m_queued += bytes.size();
    }
    // Posting to the socket's executor lets any thread start the write while the write itself runs
    // on the session's strand.
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->pump(); });
    return true;
}

void Session::pump()
{
    std::vector<std::uint8_t>* front = nullptr;
    bool finished = false;
    {
        std::lock_guard lock(m_mutex);
        // If a write is already running, its completion handler calls pump() again and picks up
        // this entry.
        if (m_writing)
            return;
        if (m_queue.empty())
            finished = m_closed;
        else {
            m_writing = true;
            front = &m_queue.front();
        }
    }
    if (!front) {
        // A refused terminal is closed once its answer is written.
        if (finished)
            shut();
        return;
    }
    asio::async_write(m_socket, asio::buffer(*front),
                      [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                          {
                              std::lock_guard lock(self->m_mutex);
                              // The entry is popped even when the write failed, which keeps
                              // m_queued equal to what is still in the queue.
                              self->m_queued -= self->m_queue.front().size();
                              self->m_queue.pop_front();
                              self->m_writing = false;
                          }
                          if (error) {
                              self->shut();
                              return;
                          }
                          self->pump();
                      });
}

void Session::close()
{
    // Hops onto the session's strand, so the socket is only touched there.
    asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->shut(); });
}

// On the session's strand only: its socket is never used by two threads at once.
void Session::shut()
{
    // A closed socket makes a second shut() do nothing, so the connection count drops and the
    // session is untracked only once.
    if (!m_socket.is_open())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    asio::error_code ignored;
    m_timer.cancel();
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    // The identifier is set only on registration, so unregistered sessions never touch the online
    // map.
    if (!m_identifier.empty())
        m_registry.remove(this);
    // Balances the increment made in accept() for this socket.
    m_registry.connections()--;
    // This drops the registry's reference. The running handler's captured pointer keeps the object
    // alive until it returns.
    m_registry.untrack(shared_from_this());
}

} // namespace

struct Server::Impl {
    Limits limits;
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor; // on a strand of its own
    std::vector<std::thread> threads;
    // Counts sessions from accept until shut, whether they are registered or not.
    std::atomic<std::size_t> connections{0};
    Registry registry{connections};
    std::string address;
    int port = 0;
    std::atomic<bool> running{false};
    mutable std::mutex lifecycle;

    void accept()
    {
        // Each connection gets a strand: the I/O threads serve many terminals
        // at once, but one terminal's handlers never run concurrently.
        acceptor->async_accept(asio::make_strand(io), [this](const asio::error_code& error, tcp::socket socket) {
            // Not re-arming here is what lets the loop run out of work after stop() closes the
            // acceptor.
            if (error == asio::error::operation_aborted || !acceptor->is_open())
                return;
            if (!error) {
                // Above the limit, the socket is closed at once and accepting goes on.
                if (connections.load() >= limits.maxConnections) {
                    asio::error_code ignored;
                    socket.close(ignored);
                } else {
                    connections++;
                    asio::error_code ignored;
                    socket.set_option(asio::socket_base::keep_alive(true), ignored);
                    // Disables Nagle batching so short frames go out without delay.
                    socket.set_option(tcp::no_delay(true), ignored);
                    std::make_shared<Session>(std::move(socket), registry, limits)->start();
                }
            }
            accept();
        });
    }
};

Server::Server() : Server(Limits{}) {}

Server::Server(Limits limits) : m_impl(std::make_unique<Impl>())
{
    m_impl->limits = limits;
}

Server::~Server()
{
    stop();
}

bool Server::start(const std::string& ip, int port)
{
    std::lock_guard lock(m_impl->lifecycle);
    // A second start reports success only for the same address with the bound port or port 0. For
    // example, running on 5000 answers start(sameIp, 5000) and start(sameIp, 0) with true.
    if (m_impl->running)
        return ip == m_impl->address && (port == m_impl->port || port == 0);
    if (port < 0 || port > 65535)
        return false;
    try {
        const asio::ip::address address = ip.empty() ? asio::ip::address(asio::ip::address_v4::any())
                                                     : asio::ip::make_address(ip);
        // A previous stop() left io.run() returned, and restart() is needed before it will run
        // again.
        m_impl->io.restart();
        m_impl->acceptor.emplace(asio::make_strand(m_impl->io));
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
        m_impl->acceptor->open(endpoint.protocol());
        m_impl->acceptor->set_option(tcp::acceptor::reuse_address(true));
        m_impl->acceptor->bind(endpoint);
        m_impl->acceptor->listen(asio::socket_base::max_listen_connections);
        // Reading the port back resolves port 0 to the port the system chose.
        m_impl->port = m_impl->acceptor->local_endpoint().port();
    } catch (const std::exception&) {
        m_impl->acceptor.reset();
        return false;
    }
    m_impl->address = ip;
    m_impl->accept();
    m_impl->running = true;
    // hardware_concurrency() may report 0, which the clamp turns into one thread.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned t = 0; t < threads; ++t)
        m_impl->threads.emplace_back([impl = m_impl.get()] {
            for (;;) {
                try {
                    // run() returns normally only when no work is left. A handler's exception
                    // unwinds out of run(), and the loop resumes it.
                    impl->io.run();
                    return;
                } catch (const std::exception&) {
                    // A handler that threw must not take the gateway down.
                }
            }
        });
    return true;
}

void Server::stop()
{
    std::lock_guard lock(m_impl->lifecycle);
    if (!m_impl->running)
        return;
    // Close the listener and every connection on their strands; the loop then
    // runs out of work and returns by itself, every session freed.
    asio::post(m_impl->acceptor->get_executor(), [impl = m_impl.get()] {
        asio::error_code ignored;
        impl->acceptor->close(ignored);
        impl->registry.takeAll();
        for (const auto& session : impl->registry.open())
            session->close();
    });
    // Joining waits for every handler, and every session release, to finish before the acceptor
    // object is destroyed.
    for (std::thread& thread : m_impl->threads)
        thread.join();
    m_impl->threads.clear();
    m_impl->acceptor.reset();
    m_impl->running = false;
    m_impl->port = 0;
}

bool Server::running() const
{
    return m_impl->running;
}

int Server::port() const
{
    return m_impl->running ? m_impl->port : 0;
}

const std::string& Server::address() const
{
    return m_impl->address;
}

std::string Server::list() const
{
    return m_impl->registry.list();
}

bool Server::send(const std::string& id, std::span<const std::uint8_t> bytes)
{
    if (!m_impl->running)
        return false;
    const auto session = m_impl->registry.find(id);
    // False when the gateway is stopped, the identifier is not online, the session is closed, or
    // the queue is full.
    return session && session->queue(bytes);
}

std::size_t Server::receive(const std::string& id, std::uint8_t* out, std::size_t max)
{
    // An identifier that is not online reads as zero bytes. The server's running state is not
    // checked here.
    const auto session = m_impl->registry.find(id);
    return session ? session->take(out, max) : 0;
}

unsigned int Server::connection(const std::string& id) const
{
    const auto session = m_impl->registry.find(id);
    // Zero for a terminal that is offline, since registered sessions never get number 0.
    return session ? session->connection() : 0;
}

} // namespace lv::gateway
