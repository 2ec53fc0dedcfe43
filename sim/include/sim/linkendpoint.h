#pragma once

#include "sim/responder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lv::sim {

// The virtual controller on a link: a thread of its own reads what the
// sender writes and writes the answers back, slowed down or spoilt as the
// faults say. POSIX only: a pty, a serial device or a TCP connection.
class LinkEndpoint {
public:
    ~LinkEndpoint();
    LinkEndpoint(const LinkEndpoint&) = delete;
    LinkEndpoint& operator=(const LinkEndpoint&) = delete;

    // A new pty pair. The sender opens path(), the slave side, as its serial
    // port; this end keeps the slave open too, so that the line stays up
    // between the sender's exchanges.
    static std::unique_ptr<LinkEndpoint> openPty(VirtualController& controller, FaultConfig faults, std::string& error);
    // A serial device, raw, at the given speed (0 leaves the device's).
    static std::unique_ptr<LinkEndpoint> openDevice(VirtualController& controller, FaultConfig faults,
                                                    const std::string& device, int baudRate, std::string& error);
    // A GPRS terminal: connects to the gateway and registers the identifier.
    static std::unique_ptr<LinkEndpoint> connectGprs(VirtualController& controller, FaultConfig faults,
                                                     const std::string& host, int port, const std::string& id,
                                                     std::string& error);

    // The device the sender opens (the pty's slave, or the device itself).
    const std::string& path() const { return m_path; }
    // False once the link is gone: dropped by a fault, or the gateway closed it.
    bool connected() const { return m_connected; }

    void setFaults(FaultConfig faults);
    // Runs f on the controller while the link thread leaves it alone.
    void withController(const std::function<void(VirtualController&)>& f);
    // Stops the thread and closes the link; also done by the destructor.
    void stop();

    // Status lines for the console.
    std::function<void(const std::string&)> onEvent;

private:
    enum class Kind { Pty, Device, Gprs };
    LinkEndpoint(VirtualController& controller, FaultConfig faults, Kind kind, int fd, std::string path);
    void start();
    void run();
    bool writeAll(const Bytes& bytes, int baudRate);
    bool sleepUntil(Responder::Clock::time_point when);
    void event(const std::string& text);

    VirtualController& m_controller;
    Responder m_responder;
    std::mutex m_mutex;
    Kind m_kind;
    int m_fd = -1;
    int m_slaveFd = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{true};
};

} // namespace lv::sim
