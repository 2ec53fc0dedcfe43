/*
 * Serves the local channel with asio on one background thread. Shared owns the io_context, the
 * acceptor, a reaper that expires leases every 100 ms, and the set of live Client objects. Each
 * Client must send a Hello within helloTimeout, then works in one strict cycle: read until the
 * decoder yields a message, handle it, write the reply, and read again. Send and Receive reach
 * Server only when Leases permits this connection's turn token, and a Begin is answered only once
 * its turn is granted. The greeted and per-process counts sit under a mutex because status is read
 * from other threads.
 */
#include "gateway/localserver.h"

#include "gateway/leases.h"
#include "gateway/localprotocol.h"
#include "gateway/server.h"

#include <asio.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace lv::gateway {

using asio::local::stream_protocol;

namespace {

struct Shared;
std::string sharedStatus(const Shared& shared);

// One client connection. Everything runs on the server's single I/O thread.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(stream_protocol::socket socket, Shared& shared)
        : m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
        , m_shared(shared)
    {
    }
    void start();
    void shut();
    std::uint32_t pid() const { return m_pid; }
    bool greeted() const { return m_greeted; }

private:
    void read();
    void handle(local::Message request);
    void reply(std::uint32_t number, std::vector<std::uint8_t> bytes = {});
    void endTurn();

    stream_protocol::socket m_socket;
    asio::steady_timer m_timer;
    Shared& m_shared;
    local::Decoder m_decoder;
    std::array<std::uint8_t, 8192> m_buffer{};
    std::vector<std::uint8_t> m_out;
    bool m_greeted = false;
    std::uint32_t m_pid = 0;
    std::uint64_t m_turn = 0; // the token of the turn this connection asked for or holds
    // The terminal id of m_turn. Requests for any other id use token 0.
    std::string m_turnId;
};

struct Shared {
    Server& server;
    Leases& leases;
    LocalServer::Limits limits;
    asio::io_context io;
    std::optional<stream_protocol::acceptor> acceptor;
    std::optional<asio::steady_timer> reaper;
    // Owning pointers keep each Client alive until shut erases it.
    std::set<std::shared_ptr<Client>> clients;
    // What other threads read.
    mutable std::mutex mutex;
    std::size_t greeted = 0;
    // Greeted connections per peer pid. Its size is the process count in status.
    std::map<std::uint32_t, int> processes;

    Shared(Server& s, Leases& l, LocalServer::Limits lim) : server(s), leases(l), limits(lim) {}

    void accept()
    {
        acceptor->async_accept([this](const asio::error_code& error, stream_protocol::socket socket) {
            // Once stop has closed the acceptor, the handler returns without starting another
            // accept.
            if (error == asio::error::operation_aborted || !acceptor || !acceptor->is_open())
                return;
            if (!error) {
                // Over maxClients, the new socket is closed at once and accepting goes on.
                if (clients.size() >= limits.maxClients) {
                    asio::error_code ignored;
                    socket.close(ignored);
                } else {
                    auto client = std::make_shared<Client>(std::move(socket), *this);
                    clients.insert(client);
                    client->start();
                }
            }
            accept();
        });
    }

    void reap()
    {
        // Expiry runs on the I/O thread, so grants it makes post their replies straight back into
        // this loop.
        reaper->expires_after(std::chrono::milliseconds(100));
        reaper->async_wait([this](const asio::error_code& error) {
            if (error)
                return;
            leases.expire();
            reap();
        });
    }
};

void Client::start()
{
    // A peer that does not say who it is soon is not one of ours.
    m_timer.expires_after(m_shared.limits.helloTimeout);
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
        // Cancelling the timer after a Hello or in shut gives an error, so only a real timeout
        // shuts the client.
        if (!error && !self->m_greeted)
            self->shut();
    });
    read();
}

void Client::read()
{
    // A request already in is answered before more is read.
    if (std::optional<local::Message> m = m_decoder.next()) {
        // handle ends in a reply whose completion calls read, so no read is pending while a
        // request is being handled.
        handle(std::move(*m));
        return;
    }
    if (m_decoder.failed()) {
        shut();
        return;
    }
    m_socket.async_read_some(asio::buffer(m_buffer), [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
        if (error) {
            self->shut();
            return;
        }
        if (!self->m_decoder.feed(std::span<const std::uint8_t>(self->m_buffer.data(), n))) {
            self->shut();
            return;
        }
        self->read();
    });
}

void Client::handle(local::Message request)
{
    using local::Type;
    if (!m_greeted) {
        // The first message must be a Hello with the server's version. Anything else ends the
        // connection.
        if (request.type != Type::Hello || request.number != local::kVersion) {
            shut();
            return;
        }
        m_greeted = true;
        m_pid = request.pid;
        m_timer.cancel();
        {
            std::lock_guard lock(m_shared.mutex);
            ++m_shared.greeted;
            ++m_shared.processes[m_pid];
        }
        reply(local::kVersion);
        return;
    }
    Server& server = m_shared.server;
    switch (request.type) {
    // A second Hello, or a Reply sent by a client, breaks the protocol.
    case Type::Hello:
    case Type::Reply:
        shut();
        return;
    case Type::List: {
        const std::string list = server.list();
        // Lists longer than kMaxBytes are cut.
        reply(0, std::vector<std::uint8_t>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), local::kMaxBytes))));
        return;
    }
    case Type::Status: {
        const std::string text = sharedStatus(m_shared);
        reply(0, std::vector<std::uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), local::kMaxBytes))));
        return;
    }
    case Type::Connection:
        reply(server.connection(request.id));
        return;
    case Type::Send: {
        // Another sender's turn: these bytes would land in its exchange.
        const bool allowed = m_shared.leases.permits(request.id, m_turnId == request.id ? m_turn : 0);
        reply(allowed && server.send(request.id, request.bytes) ? 1 : 0);
        return;
    }
    case Type::Receive: {
        // A Receive returns at most 4096 bytes. A refused one gets an empty reply.
        std::vector<std::uint8_t> bytes(4096);
        std::size_t n = 0;
        if (m_shared.leases.permits(request.id, m_turnId == request.id ? m_turn : 0))
            n = server.receive(request.id, bytes.data(), bytes.size());
        bytes.resize(n);
        reply(0, std::move(bytes));
        return;
    }
    case Type::Begin: {
        // A new Begin gives up any turn this connection held or was waiting for.
        endTurn();
        // Turns are kept for terminals online only: a client naming
        // thousands of others makes nothing grow. The send would be refused
        // all the same.
        if (server.connection(request.id) == 0) {
            reply(0);
            return;
        }
        m_turnId = request.id;
        std::weak_ptr<Client> weak = weak_from_this();
        asio::io_context& io = m_shared.io;
        // The callback may run inside request itself when the terminal is free. Posting defers the
        // reply until handle has returned, and the weak pointer keeps a gone client from being
        // kept alive.
        m_turn = m_shared.leases.request(request.id, std::chrono::milliseconds(request.number), [weak, &io] {
            // Given on whichever thread freed the terminal; answered on ours.
            asio::post(io, [weak] {
                if (auto self = weak.lock(); self && self->m_socket.is_open())
                    self->reply(1);
            });
        });
        // No reply yet: the grant sends 1, and reading resumes only after that.
        return;
    }
    case Type::End:
        // An End for another terminal leaves the turn alone but is still answered.
        if (m_turnId == request.id)
            endTurn();
        reply(0);
        return;
    }
    shut();
}

void Client::endTurn()
{
    // release frees a held turn or removes a token still in line.
    if (m_turn != 0)
        m_shared.leases.release(m_turn);
    m_turn = 0;
    m_turnId.clear();
}

void Client::reply(std::uint32_t number, std::vector<std::uint8_t> bytes)
{
    local::Message m;
    m.type = local::Type::Reply;
    m.number = number;
    m.bytes = std::move(bytes);
    // The frame lives in m_out because async_write needs the buffer until it completes.
    m_out = local::encode(m);
    asio::async_write(m_socket, asio::buffer(m_out), [self = shared_from_this()](const asio::error_code& error, std::size_t) {
        if (error) {
            self->shut();
            return;
        }
        self->read();
    });
}

void Client::shut()
{
    // A client that goes away gives up its turn and its place in line.
    endTurn();
    asio::error_code ignored;
    m_timer.cancel();
    // shut can run more than once, from the timer and from I/O errors, so each step is guarded.
    if (m_socket.is_open()) {
        m_socket.shutdown(stream_protocol::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
    if (m_greeted) {
        // Clearing m_greeted makes the counts drop only once.
        m_greeted = false;
        std::lock_guard lock(m_shared.mutex);
        --m_shared.greeted;
        if (--m_shared.processes[m_pid] <= 0)
            m_shared.processes.erase(m_pid);
    }
    // The temporary from shared_from_this keeps this object alive through its own erase.
    m_shared.clients.erase(shared_from_this());
}

} // namespace

// Builds the text status: the listening address, client and process counts, the total exchanges
// over every terminal in leases, then one line per terminal in server.list(). A terminal without a
// lease record shows 0 exchanges and 0 waiting.
std::string statusText(const Server& server, const Leases& leases, std::size_t clients, std::size_t processes)
{
    std::string text;
    text += "listening " + (server.address().empty() ? std::string("*") : server.address()) + ":" + std::to_string(server.port()) + "\n";
    text += "clients " + std::to_string(clients) + " connections, " + std::to_string(processes) + " processes\n";
    const std::map<std::string, Leases::TerminalCounts> counts = leases.counts();
    std::uint64_t total = 0;
    for (const auto& [id, c] : counts)
        total += c.exchanges;
    text += "exchanges " + std::to_string(total) + "\n";
    const std::string list = server.list();
    // The list is split on newlines, and empty lines are skipped.
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string id = list.substr(start, end - start);
        start = end + 1;
        if (id.empty())
            continue;
        const auto c = counts.find(id);
        text += "terminal " + id + " connection " + std::to_string(server.connection(id)) + " exchanges "
            + std::to_string(c == counts.end() ? 0 : c->second.exchanges) + " waiting "
            + std::to_string(c == counts.end() ? 0 : c->second.waiting) + "\n";
    }
    return text;
}

namespace {

std::string sharedStatus(const Shared& shared)
{
    std::lock_guard lock(shared.mutex);
    // The counts stay locked while statusText also takes the leases' lock and queries the server.
    return statusText(shared.server, shared.leases, shared.greeted, shared.processes.size());
}

} // namespace

struct LocalServer::Impl {
    Shared shared;
    std::thread thread;
    std::string path;
    Impl(Server& s, Leases& l, Limits lim) : shared(s, l, lim) {}
};

LocalServer::LocalServer(Server& server, Leases& leases) : LocalServer(server, leases, Limits{}) {}

LocalServer::LocalServer(Server& server, Leases& leases, Limits limits)
    : m_impl(std::make_unique<Impl>(server, leases, limits))
{
}

LocalServer::~LocalServer()
{
    stop();
}

bool LocalServer::start(const std::string& path, bool groupShared, std::string& error)
{
    // Stopping first makes start also work as a restart.
    stop();
    Shared& s = m_impl->shared;
    // After a previous stop, run has returned, so the context must be restarted before it runs
    // again.
    s.io.restart();
    try {
        ::unlink(path.c_str());
        // The folder is the owner's (or the group's) alone, so nobody else
        // reaches the socket before its mode is set.
        s.acceptor.emplace(s.io);
        s.acceptor->open();
        s.acceptor->bind(stream_protocol::endpoint(path));
        ::chmod(path.c_str(), groupShared ? 0660 : 0600);
        s.acceptor->listen();
    } catch (const std::exception& e) {
        // On failure nothing is running and the acceptor is dropped.
        error = e.what();
        s.acceptor.reset();
        return false;
    }
    m_impl->path = path;
    s.reaper.emplace(s.io);
    s.accept();
    s.reap();
    // run keeps going while the accept, reaper and client handlers keep it busy.
    m_impl->thread = std::thread([&s] { s.io.run(); });
    return true;
}

void LocalServer::stop()
{
    Shared& s = m_impl->shared;
    // Never started, or already stopped: nothing to do.
    if (!m_impl->thread.joinable())
        return;
    // Teardown is posted because the acceptor, the reaper and the clients are touched only on the
    // I/O thread.
    asio::post(s.io, [&s] {
        asio::error_code ignored;
        if (s.acceptor)
            s.acceptor->close(ignored);
        if (s.reaper)
            s.reaper->cancel();
        // A copy, because shut erases each client from the set while the loop runs.
        const auto clients = s.clients;
        for (const auto& c : clients)
            c->shut();
    });
    // join returns once run has no work left, after every handler has finished.
    m_impl->thread.join();
    s.acceptor.reset();
    s.reaper.reset();
    s.clients.clear();
    if (!m_impl->path.empty())
        ::unlink(m_impl->path.c_str());
    m_impl->path.clear();
}

const std::string& LocalServer::path() const
{
    return m_impl->path;
}

std::string LocalServer::status() const
{
    // May be called from any thread; only mutex-guarded counts and the other objects' own methods
    // are read.
    return sharedStatus(m_impl->shared);
}

} // namespace lv::gateway
