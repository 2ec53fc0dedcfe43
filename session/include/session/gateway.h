#pragma once

#include "session/workspace.h"

#include "platform/result.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// The GPRS gateway: GPRS modems of the controllers connect to it and register
// their identifier; every job for a GPRS screen goes through it. One per
// machine and address: the first process that starts it serves it, the
// others (a second editor, the command line) go through that one, and one of
// them takes over when it ends. One per process, started once.
class Gateway {
public:
    // The address and port of Setup.ini, section [DE-RIDA].
    explicit Gateway(const Workspace& workspace);

    // Starts listening; fails with the operator's message when the address
    // cannot be listened on. Starting again while it runs succeeds.
    Status start();
    bool running() const { return m_running; }
    // Listens on another address and port from now on (the screen parameters
    // dialog's "Start Service"): a running gateway is stopped first, which
    // disconnects every terminal; they connect again by themselves. On
    // failure the gateway is not running.
    Status restart(std::string address, int port);
    // Stops listening, or stops using the gateway another process serves.
    void stop();
    // Whether this process serves the gateway (false: it goes through the
    // process of this machine that does, and takes over when that one ends).
    bool serving() const;
    // The state of whichever process serves this address and port: lines of
    // "listening", "clients", "exchanges" and one "terminal" line each;
    // nothing when none serves it.
    std::optional<std::string> serviceStatus() const;
    const std::string& address() const { return m_address; }
    int port() const;
    // "192.168.1.5:8000", for messages.
    std::string endpointText() const;

    // The identifiers of the terminals online now.
    std::vector<std::string> onlineTerminals() const;
    // The gateway's online list as one text, as the screen images are found in it.
    std::string onlineListText() const;
    bool isOnline(std::string_view terminalId) const;

    // Waits up to `wait` for a terminal to register, calling progress with
    // the seconds left about once a second and pump in between (a front end
    // with an event loop keeps it running). True once the terminal is online.
    bool waitForTerminal(std::string_view terminalId, std::chrono::seconds wait,
                         const std::function<void(int secondsLeft)>& progress = {},
                         const std::function<void()>& pump = {}) const;

private:
    std::string m_address;
    int m_port = 8000;
    bool m_running = false;
};

} // namespace lv::session
