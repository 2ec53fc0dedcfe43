/*
 * Client side of a local stream-socket channel to the serving process. rendezvousFor picks a
 * folder and derives the socket and lock paths from an ip and a port. Connection wraps one
 * blocking socket that greets with a Hello and then makes one request and reply at a time.
 * LocalClient keeps a small pool of idle connections in Impl, and begin binds one connection per
 * thread and terminal in t_bound so that Sends and Receives during a turn use the connection that
 * holds the turn on the server. open and close bump a generation, which turns bindings from an
 * earlier open stale, and lost records that the server stopped answering.
 */
#include "gateway/localclient.h"

#include "gateway/localprotocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace lv::gateway {

namespace {

using Clock = std::chrono::steady_clock;
// A reply that takes longer than this means the serving process hangs.
constexpr std::chrono::milliseconds kReplyTimeout{5000};

bool usableFolder(const std::string& folder, bool own)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // access checks with the real user and group ids.
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0)
        return false;
    // A folder of one's own must be nobody else's: another user could put
    // a socket of theirs where this user's processes look.
    return !own || (st.st_uid == ::getuid() && (st.st_mode & 077) == 0);
}

bool makeOwnFolder(const std::string& folder)
{
    ::mkdir(folder.c_str(), 0700);
    // The ownership and mode check applies to an existing folder as well as to a new one.
    return usableFolder(folder, true);
}

class Connection {
public:
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connect(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path and its terminating NUL must fit in sun_path.
        if (path.size() >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // SOCK_CLOEXEC keeps the socket from passing to programs this process starts.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        local::Message hello;
        hello.type = local::Type::Hello;
        hello.number = local::kVersion;
        hello.pid = static_cast<std::uint32_t>(::getpid());
        local::Message reply;
        // The server answers a Hello with its own version. A mismatch counts as a failed connect.
        return call(hello, reply, kReplyTimeout, {}) && reply.number == local::kVersion;
    }

    // One request and its reply; false (and the connection is useless) when
    // the server went away, answered nonsense or did not answer in time.
    bool call(const local::Message& request, local::Message& reply, std::chrono::milliseconds wait,
              const std::function<bool()>& cancelled)
    {
        if (m_fd < 0)
            return false;
        const std::vector<std::uint8_t> out = local::encode(request);
        std::size_t sent = 0;
        while (sent < out.size()) {
            // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE. Partial sends
            // loop until the whole frame is out.
            const ssize_t n = ::send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return broken();
            sent += static_cast<std::size_t>(n);
        }
        // The time limit starts once the request has been sent and covers only the wait for the
        // reply.
        const auto deadline = Clock::now() + wait;
        local::Decoder decoder;
        std::uint8_t buffer[8192];
        for (;;) {
            // Each call uses a fresh decoder, so bytes that follow the reply in the same read are
            // dropped.
            if (std::optional<local::Message> m = decoder.next()) {
                if (m->type != local::Type::Reply)
                    return broken();
                reply = std::move(*m);
                return true;
            }
            if (decoder.failed())
                return broken();
            const auto now = Clock::now();
            // cancelled is checked at least every 51 ms, so a stop ends even a long wait promptly.
            if (now >= deadline || (cancelled && cancelled()))
                return broken();
            pollfd p{m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            // Each poll waits at most 51 ms. When less than 1 ms remains, the truncated left is 0
            // and the +1 gives a 1 ms wait instead of a busy loop.
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)) + 1);
            if (ready < 0 && errno != EINTR)
                return broken();
            // Timeouts and EINTR loop back to check the deadline and cancelled again.
            if (ready <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            // A recv of 0 means the server closed its end.
            if (n <= 0 || !decoder.feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n))))
                return broken();
        }
    }

    bool ok() const { return m_fd >= 0; }

private:
    // Closing here makes ok false, so the pool and bindings drop this connection.
    bool broken()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }

    int m_fd = -1;
};

} // namespace

// Folders are tried in order: the folder named by the environment variable, accepted only if
// usable and marked group-shared when any group bit is set; then the system-wide folder, always
// group-shared; then a private subfolder of XDG_RUNTIME_DIR; then a private per-uid folder in
// /tmp.
Rendezvous rendezvousFor(const std::string& ip, int port)
{
    Rendezvous r;
    if (const char* dir = std::getenv("LUMIVARTA_GATEWAY_DIR"); dir && *dir) {
        struct stat st {};
        // A folder named in the environment need not be the user's own; its group bits decide
        // sharing.
        if (usableFolder(dir, false) && ::stat(dir, &st) == 0) {
            r.folder = dir;
            r.groupShared = (st.st_mode & 070) != 0;
        }
    } else if (usableFolder("/run/lumivarta", false)) {
        r.folder = "/run/lumivarta";
        r.groupShared = true;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
               runtime && *runtime && makeOwnFolder(std::string(runtime) + "/lumivarta")) {
        r.folder = std::string(runtime) + "/lumivarta";
    } else if (makeOwnFolder("/tmp/lumivarta-" + std::to_string(::getuid()))) {
        r.folder = "/tmp/lumivarta-" + std::to_string(::getuid());
    }
    // With no usable folder, the socket and lock paths stay empty.
    if (r.folder.empty())
        return r;
    std::string address = ip.empty() ? std::string("any") : ip;
    for (char& c : address)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    const std::string base = r.folder + "/gprs-" + address + "-" + std::to_string(port);
    r.socket = base + ".sock";
    r.lock = base + ".lock";
    // A socket's path has a short limit; beyond it there is nowhere to meet.
    if (r.socket.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return r;
}

struct LocalClient::Impl {
    std::mutex mutex;
    std::string path;
    std::vector<std::unique_ptr<Connection>> idle;
    std::atomic<bool> open{false};
    // Set when a connect or call fails. open clears it again.
    std::atomic<bool> lost{false};
    // Bumped by open and close. A binding made under another value is ignored.
    std::atomic<std::uint64_t> generation{0};

    std::unique_ptr<Connection> take()
    {
        std::string where;
        {
            std::lock_guard lock(mutex);
            if (!open)
                return nullptr;
            // Pooled connections are reused most recently returned first.
            if (!idle.empty()) {
                std::unique_ptr<Connection> c = std::move(idle.back());
                idle.pop_back();
                return c;
            }
            where = path;
        }
        // The connect runs outside the lock because it blocks up to kReplyTimeout.
        auto c = std::make_unique<Connection>();
        if (!c->connect(where)) {
            lost = true;
            return nullptr;
        }
        return c;
    }

    void give(std::unique_ptr<Connection> c)
    {
        // A broken connection marks the server lost and is destroyed, which closes its socket.
        if (!c || !c->ok()) {
            lost = true;
            return;
        }
        std::lock_guard lock(mutex);
        // At most 8 idle connections are kept. Extras, and any returned after close, are
        // destroyed.
        if (open && idle.size() < 8)
            idle.push_back(std::move(c));
    }
};

namespace {

// The connection an exchange of this thread keeps from begin() to end(),
// by client and terminal.
struct Bound {
    // The client's generation when begin bound the connection.
    std::uint64_t generation = 0;
    std::unique_ptr<Connection> connection;
};
// Per thread, so end finds a binding only on the thread that called begin.
thread_local std::unordered_map<std::string, Bound> t_bound;

std::string boundKey(const void* client, const std::string& id)
{
    // The client's address is part of the key, so two clients bound to the same terminal do not
    // collide.
    return std::to_string(reinterpret_cast<std::uintptr_t>(client)) + "/" + id;
}

} // namespace

LocalClient::LocalClient() : m_impl(std::make_unique<Impl>()) {}

LocalClient::~LocalClient()
{
    close();
}

bool LocalClient::open(const std::string& socketPath)
{
    // Closing first drops the old pool and bumps the generation before the new path is used.
    close();
    auto first = std::make_unique<Connection>();
    if (!first->connect(socketPath))
        return false;
    std::lock_guard lock(m_impl->mutex);
    m_impl->path = socketPath;
    // The connection that proved the server reachable becomes the first pooled one.
    m_impl->idle.push_back(std::move(first));
    m_impl->lost = false;
    ++m_impl->generation;
    m_impl->open = true;
    return true;
}

void LocalClient::close()
{
    std::lock_guard lock(m_impl->mutex);
    // Other threads' bindings cannot be reached from here. The generation bump makes them ignored,
    // and they close when their thread calls end or begin again.
    m_impl->open = false;
    m_impl->idle.clear();
    ++m_impl->generation;
}

bool LocalClient::isOpen() const
{
    return m_impl->open;
}

bool LocalClient::lostServer() const
{
    return m_impl->lost;
}

namespace {

// The request on this thread's exchange connection for the terminal, if
// it has one, else on a pooled one.
template <class Impl>
bool request(Impl& impl, const std::string& id, const local::Message& m, local::Message& reply)
{
    // An empty id, as used by list and status, never uses a bound connection.
    const auto bound = id.empty() ? t_bound.end() : t_bound.find(boundKey(&impl, id));
    if (bound != t_bound.end() && bound->second.generation == impl.generation && bound->second.connection->ok())
        return bound->second.connection->call(m, reply, kReplyTimeout, {});
    std::unique_ptr<Connection> c = impl.take();
    if (!c)
        return false;
    const bool ok = c->call(m, reply, kReplyTimeout, {});
    // give also drops the connection and marks the server lost if the call broke it.
    impl.give(std::move(c));
    return ok;
}

} // namespace

std::string LocalClient::list()
{
    local::Message m;
    m.type = local::Type::List;
    local::Message reply;
    // A failed request returns an empty string, the same as an empty list. status returns nullopt
    // instead.
    if (!request(*m_impl, {}, m, reply))
        return {};
    return std::string(reply.bytes.begin(), reply.bytes.end());
}

std::optional<std::string> LocalClient::status()
{
    local::Message m;
    m.type = local::Type::Status;
    local::Message reply;
    if (!request(*m_impl, {}, m, reply))
        return std::nullopt;
    return std::string(reply.bytes.begin(), reply.bytes.end());
}

unsigned int LocalClient::connection(const std::string& id)
{
    if (!local::validIdentifier(id))
        return 0;
    local::Message m;
    m.type = local::Type::Connection;
    m.id = id;
    local::Message reply;
    // 0 means an invalid id or a failed request, as well as the server's own 0.
    return request(*m_impl, id, m, reply) ? reply.number : 0;
}

bool LocalClient::send(const std::string& id, std::span<const std::uint8_t> bytes)
{
    if (!local::validIdentifier(id))
        return false;
    // Long runs go in pieces; the terminal's queue takes them in order.
    for (std::size_t at = 0; at < bytes.size() || at == 0; at += local::kMaxBytes) {
        const auto piece = bytes.subspan(at, std::min(local::kMaxBytes, bytes.size() - at));
        local::Message m;
        m.type = local::Type::Send;
        m.id = id;
        m.bytes.assign(piece.begin(), piece.end());
        local::Message reply;
        // The server answers 1 for an accepted piece. The first refusal stops the loop, but
        // earlier pieces stay sent.
        if (!request(*m_impl, id, m, reply) || reply.number != 1)
            return false;
        // Without this break, at == 0 would keep an empty span looping forever.
        if (bytes.empty())
            break;
    }
    return true;
}

std::size_t LocalClient::receive(const std::string& id, std::uint8_t* out, std::size_t max)
{
    if (!local::validIdentifier(id))
        return 0;
    local::Message m;
    m.type = local::Type::Receive;
    m.id = id;
    local::Message reply;
    if (!request(*m_impl, id, m, reply))
        return 0;
    // Reply bytes beyond max are dropped.
    const std::size_t n = std::min(max, reply.bytes.size());
    std::memcpy(out, reply.bytes.data(), n);
    return n;
}

bool LocalClient::begin(const std::string& id, int timeoutMs, const std::function<bool()>& cancelled)
{
    if (!local::validIdentifier(id))
        return false;
    // Any earlier binding for this client and terminal on this thread is dropped, and its
    // connection closes with it.
    t_bound.erase(boundKey(m_impl.get(), id));
    std::unique_ptr<Connection> c = m_impl->take();
    if (!c)
        return false;
    local::Message m;
    m.type = local::Type::Begin;
    m.id = id;
    // A negative time-out is sent as 0.
    m.number = static_cast<std::uint32_t>(std::max(0, timeoutMs));
    local::Message reply;
    // The turn comes once those ahead are done, each within its time-out;
    // a stop ends the wait (the closed connection gives the place up).
    if (!c->call(m, reply, std::chrono::minutes(10), cancelled)) {
        // A cancelled wait does not count as a lost server.
        if (!(cancelled && cancelled()))
            m_impl->lost = true;
        return false;
    }
    // A refusal leaves the connection sound, so it goes back to the pool.
    if (reply.number != 1) {
        m_impl->give(std::move(c));
        return false;
    }
    // The connection that now holds the turn is kept for this thread until end.
    t_bound[boundKey(m_impl.get(), id)] = Bound{m_impl->generation, std::move(c)};
    return true;
}

void LocalClient::end(const std::string& id)
{
    const auto bound = t_bound.find(boundKey(m_impl.get(), id));
    if (bound == t_bound.end())
        return;
    // The binding is removed before the End call, so a failed End leaves no stale entry.
    Bound b = std::move(bound->second);
    t_bound.erase(bound);
    // A stale or broken connection is simply destroyed here, which closes it.
    if (b.generation != m_impl->generation || !b.connection->ok())
        return;
    local::Message m;
    m.type = local::Type::End;
    m.id = id;
    local::Message reply;
    // Only a connection that answered End goes back to the pool. Otherwise it is destroyed when b
    // goes out of scope.
    if (b.connection->call(m, reply, kReplyTimeout, {}))
        m_impl->give(std::move(b.connection));
}

std::optional<std::string> LocalClient::statusAt(const std::string& socketPath)
{
    // A one-off connection to any path, independent of open and of the pool.
    Connection c;
    if (!c.connect(socketPath))
        return std::nullopt;
    local::Message m;
    m.type = local::Type::Status;
    local::Message reply;
    if (!c.call(m, reply, kReplyTimeout, {}))
        return std::nullopt;
    return std::string(reply.bytes.begin(), reply.bytes.end());
}

} // namespace lv::gateway
