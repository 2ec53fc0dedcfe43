/*
 * Puts a VirtualController on a real byte stream: a pty pair, a serial device, or a TCP connection
 * to a GPRS gateway. Each open function sets up the descriptor, builds the endpoint and starts one
 * thread that polls for request bytes, hands them to a Responder (which applies the configured
 * faults) and writes back the replies it returns, each at its own time and, with a line baud rate,
 * at the line's pace. One mutex guards the responder and the controller, which the link thread
 * shares with callers of setFaults and withController. stop joins the thread before closing the
 * descriptors.
 */
#include "sim/linkendpoint.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace lv::sim {

namespace {

// The longest any poll or sleep here lasts before m_stop is looked at again, so stop() returns
// within about this time plus any slice being written.
constexpr int kPollMs = 20;

// Reads errno at the moment of the call, so it must come straight after the failing system call
// and before anything else that may set errno.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Raw mode passes every byte through unchanged, with no line editing, echo or translation of
// control characters; a descriptor that is not a terminal fails tcgetattr and is left as it is.
void makeRaw(int fd)
{
    termios raw{};
    if (::tcgetattr(fd, &raw) != 0)
        return;
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
}

// Reads and writes return at once instead of blocking; the loops below wait with poll and its
// kPollMs timeout instead.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Only the listed rates have a termios constant here; any other gives B0, which openDevice refuses
// as an unsupported speed.
speed_t speedFor(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

} // namespace

// Takes over the descriptor, which stop() closes; does not start the thread, so the factories can
// still set m_slaveFd before calling start().
LinkEndpoint::LinkEndpoint(VirtualController& controller, FaultConfig faults, Kind kind, int fd, std::string path)
    : m_controller(controller)
    , m_responder(controller, faults)
    , m_kind(kind)
    , m_fd(fd)
    , m_path(std::move(path))
{
}

LinkEndpoint::~LinkEndpoint() { stop(); }

std::unique_ptr<LinkEndpoint> LinkEndpoint::openPty(VirtualController& controller, FaultConfig faults,
                                                    std::string& error)
{
    // The master side is what this endpoint reads and writes; grantpt and unlockpt must succeed
    // before the slave side can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = systemError("cannot create a pty");
        if (master >= 0)
            ::close(master);
        return nullptr;
    }
    const char* slave = ::ptsname(master);
    // The endpoint holds the slave open itself. That lets it set raw mode on the line now, read
    // later the speed the sender set on it, and flush the sender's unread input.
    const int keepOpen = slave ? ::open(slave, O_RDWR | O_NOCTTY) : -1;
    if (keepOpen < 0) {
        error = systemError("cannot open the pty's slave");
        ::close(master);
        return nullptr;
    }
    makeRaw(keepOpen);
    setNonBlocking(master);
    // The slave's name becomes the path the sender opens, and main prints it; it is copied into a
    // std::string here, before anything else can call ptsname.
    std::unique_ptr<LinkEndpoint> link(new LinkEndpoint(controller, faults, Kind::Pty, master, slave));
    link->m_slaveFd = keepOpen;
    link->start();
    return link;
}

std::unique_ptr<LinkEndpoint> LinkEndpoint::openDevice(VirtualController& controller, FaultConfig faults,
                                                       const std::string& device, int baudRate, std::string& error)
{
    // O_NONBLOCK here also keeps the open itself from waiting for the modem lines on a serial
    // port.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = systemError("cannot open " + device);
        return nullptr;
    }
    makeRaw(fd);
    // A baud rate of 0 keeps the speed the device already has; an unlisted rate gives B0 and
    // closes the device with an error.
    if (baudRate > 0) {
        termios t{};
        const speed_t speed = speedFor(baudRate);
        if (speed == B0 || ::tcgetattr(fd, &t) != 0 || ::cfsetspeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
            error = "cannot set " + device + " to " + std::to_string(baudRate) + " baud";
            ::close(fd);
            return nullptr;
        }
    }
    std::unique_ptr<LinkEndpoint> link(new LinkEndpoint(controller, faults, Kind::Device, fd, device));
    link->start();
    return link;
}

std::unique_ptr<LinkEndpoint> LinkEndpoint::connectGprs(VirtualController& controller, FaultConfig faults,
                                                        const std::string& host, int port, const std::string& id,
                                                        std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
        error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return nullptr;
    }
    int fd = -1;
    // AF_UNSPEC lets the name resolve to IPv4 or IPv6 addresses; each is tried in turn until one
    // connects, and the loop stops at the first that does.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        error = systemError("cannot connect to " + host + ":" + std::to_string(port));
        return nullptr;
    }
    // The registration line, then one line back: "OK" or "ERR <reason>".
    const std::string line = "REGISTER " + id + "\n";
    std::string reply;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    bool sent = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    // Reads one byte at a time, so nothing after the reply's newline is taken from the socket;
    // those bytes stay for run(). The reply is capped at 256 bytes, and each byte waits at most 5
    // s.
    while (sent && reply.size() < 256 && (reply.empty() || reply.back() != '\n')) {
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 5000) <= 0 || ::recv(fd, &c, 1, 0) != 1)
            break;
        reply += c;
    }
    // Only exactly "OK\n" registers, so "OK\r\n" does not. The trailing newline is stripped from
    // the gateway's reason before it goes into the error text.
    if (reply != "OK\n") {
        error = "the gateway did not register " + id + (reply.empty() ? std::string() : ": " + reply);
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        ::close(fd);
        return nullptr;
    }
    // Non-blocking from here on, for run() and writeAll; the handshake above used the blocking
    // socket.
    setNonBlocking(fd);
    std::unique_ptr<LinkEndpoint> link(new LinkEndpoint(controller, faults, Kind::Gprs, fd, host + ":" + std::to_string(port)));
    link->start();
    return link;
}

void LinkEndpoint::start()
{
    // The thread uses this, so the endpoint must not move; the factories hand it out only through
    // a unique_ptr.
    m_thread = std::thread([this] { run(); });
}

void LinkEndpoint::stop()
{
    // Set before the join so run(), sleepUntil and writeAll all end within about kPollMs. The
    // descriptors are closed only after the join, so the thread never touches a closed one; a
    // second call finds nothing left to do.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    m_fd = m_slaveFd = -1;
}

void LinkEndpoint::setFaults(FaultConfig faults)
{
    // The link thread uses the responder while holding this lock, so the faults never change in
    // the middle of a request.
    std::lock_guard lock(m_mutex);
    m_responder.setFaults(faults);
}

void LinkEndpoint::withController(const std::function<void(VirtualController&)>& f)
{
    // Runs f with no request being answered, so other threads can read or change the controller
    // between requests.
    std::lock_guard lock(m_mutex);
    f(m_controller);
}

void LinkEndpoint::event(const std::string& text)
{
    if (onEvent)
        onEvent(text);
}

// Sleeps in steps of at most kPollMs, so a stop takes effect quickly; returns false when stopped,
// true when the time was reached.
bool LinkEndpoint::sleepUntil(Responder::Clock::time_point when)
{
    while (!m_stop && Responder::Clock::now() < when)
        std::this_thread::sleep_for(std::min<Responder::Clock::duration>(when - Responder::Clock::now(),
                                                                         std::chrono::milliseconds(kPollMs)));
    return !m_stop;
}

bool LinkEndpoint::writeAll(const Bytes& bytes, int baudRate)
{
    // At a limited speed the bytes go in slices of about 5 ms, each when the
    // line would have delivered its last byte, never earlier.
    const std::size_t slice = baudRate > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(baudRate) / 2000) : bytes.size();
    // Slice size: 9600 baud gives 9600 / 2000 = 4 bytes per slice; at 1200 baud the quotient is 0
    // and the max makes it 1. Without a baud rate the whole reply is one slice.
    const auto start = Responder::Clock::now();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = std::min(slice, bytes.size() - done);
        // Each deadline counts from the start of the reply, not from the previous slice, so late
        // wake-ups do not add up over a long answer.
        if (baudRate > 0 && !sleepUntil(start + wireTime(done + n, baudRate)))
            return false;
        const ssize_t written = m_kind == Kind::Gprs ? ::send(m_fd, bytes.data() + done, n, MSG_NOSIGNAL)
                                                     : ::write(m_fd, bytes.data() + done, n);
        // A partial write only moves done forward; the next slice and its deadline start from
        // there.
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        // EAGAIN means the output buffer is full, so it waits up to kPollMs for room and tries
        // again; any other error gives up on the reply.
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, kPollMs);
        if (m_stop)
            return false;
    }
    return true;
}

void LinkEndpoint::run()
{
    std::uint8_t buffer[4096];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        // A timeout or an interrupted poll only leads back to the m_stop check.
        if (ready <= 0)
            continue;
        const ssize_t n = m_kind == Kind::Gprs ? ::recv(m_fd, buffer, sizeof buffer, 0) : ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            // For GPRS, 0 from recv means the gateway closed the connection in an orderly way.
            // Clearing m_connected is what main watches to end with exit code 1; the descriptor is
            // closed later by stop().
            if (m_kind == Kind::Gprs && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
                event("the gateway closed the connection");
                m_connected = false;
                return;
            }
            // A pty whose other side is closed reports errors until it is opened again.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        std::vector<Responder::Reply> replies;
        int baudRate = 0;
        {
            // The controller changes state while it answers, and setFaults or withController may
            // run on another thread, so all of this runs under the lock.
            std::lock_guard lock(m_mutex);
            // Bytes at another speed are noise to a controller: it neither
            // acts on them nor answers.
            if (const int onlyAt = m_responder.faults().onlyAtBaud; onlyAt > 0 && m_slaveFd >= 0) {
                // This is checked only for a pty, where the slave shows the speed the sender set.
                // The continue leaves the lock's scope and drops the bytes unread by the
                // responder.
                termios t{};
                if (::tcgetattr(m_slaveFd, &t) == 0 && ::cfgetospeed(&t) != speedFor(onlyAt))
                    continue;
            }
            // The responder gets the bytes with their arrival time and returns the replies, each
            // with the earliest time it may be sent.
            replies = m_responder.receive(ByteView(buffer, static_cast<std::size_t>(n)), Responder::Clock::now());
            // Read under the lock, so the write below uses the faults this request was answered
            // under.
            baudRate = m_responder.faults().baudRate;
            // Reported once: m_connected is cleared the first time. A GPRS link shuts the socket
            // so the gateway sees it go, and the thread ends; a pty or device link goes on
            // reading.
            if (m_responder.dropped() && m_connected) {
                m_connected = false;
                event("link dropped after " + std::to_string(m_responder.answered()) + " answers");
                if (m_kind == Kind::Gprs) {
                    ::shutdown(m_fd, SHUT_RDWR);
                    return;
                }
            }
        }
        // The replies are written outside the lock, so a slow paced write does not hold up
        // setFaults or withController.
        for (const Responder::Reply& reply : replies) {
            if (!sleepUntil(reply.notBefore))
                return;
            // A sender that sent its next request meanwhile has given up on
            // this answer; sending it now would answer the wrong request.
            pollfd next{m_fd, POLLIN, 0};
            // Breaking drops the remaining replies; the new request's bytes are read on the next
            // turn of the loop.
            if (::poll(&next, 1, 0) > 0 && (next.revents & POLLIN))
                break;
            // Whatever still waits for the sender is an answer it gave up on:
            // it must not be taken for the answer to this request.
            if (m_slaveFd >= 0)
                ::tcflush(m_slaveFd, TCIFLUSH);
            // A failed write or a stop abandons the replies still waiting.
            if (!writeAll(reply.bytes, baudRate))
                break;
        }
    }
}

} // namespace lv::sim
