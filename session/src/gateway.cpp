/*
 * Wraps the kvgprs GPRS gateway library for the session. The constructor takes the listening
 * address and port from the show settings in Setup.ini. start, restart and stop switch the
 * listener and track whether it runs in m_running. The query methods read the library's list of
 * online terminals as newline-separated ids and convert each between the ANSI code page and UTF-8.
 * waitForTerminal polls that list until a terminal appears or time runs out.
 */
#include "session/gateway.h"

#include "gateway/kvgprs.h"
#include "i18n/translate.h"
#include "platform/codepage.h"


#include <thread>

namespace lv::session {

Gateway::Gateway(const Workspace& workspace)
{
    // Read once here; later changes reach the gateway only through restart.
    const doc::ShowSettings settings = doc::readShowSettings(workspace.folder().setupIni());
    m_address = settings.gatewayIp;
    m_port = settings.gatewayPort;
}

Status Gateway::start()
{
    // Starting a running gateway does nothing and succeeds.
    if (m_running)
        return {};
    // The error names the endpoint it tried, with * for an empty address.
    if (!kvstart(m_address.c_str(), m_port))
        return fail(formatText(tr("The GPRS gateway cannot listen on %1. Check DE-RIDA_SERVER_IP and "
                                  "DE-RIDA_SERVER_PORT in section [DE-RIDA] of Setup.ini (the address must be one "
                                  "of this computer's, the port free)."),
                               {endpointText()}));
    m_running = true;
    return {};
}

Status Gateway::restart(std::string address, int port)
{
    // The old listener is stopped before the new address and port are stored and started.
    if (m_running) {
        kvstop();
        m_running = false;
    }
    m_address = std::move(address);
    m_port = port;
    return start();
}

void Gateway::stop()
{
    if (m_running)
        kvstop();
    m_running = false;
}

bool Gateway::serving() const
{
    // Running is not enough: kvrole must also report 1.
    return m_running && kvrole() == 1;
}

std::optional<std::string> Gateway::serviceStatus() const
{
    // A 64 KiB buffer; a negative count means no status, otherwise exactly n bytes are kept.
    std::string buffer(64 * 1024, '\0');
    const int n = kvstatus(m_address.c_str(), port(), buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0)
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

int Gateway::port() const
{
    // Port 0 asks the system for a free one; the gateway knows which it got.
    return m_running && m_port == 0 ? kvport() : m_port;
}

std::string Gateway::endpointText() const
{
    return (m_address.empty() ? std::string("*") : m_address) + ":" + std::to_string(port());
}

std::string Gateway::onlineListText() const
{
    // Not running gives an empty list, so no terminal counts as online.
    if (!m_running)
        return {};
    std::string buffer(KVGPRS_LIST_BUFFER, '\0');
    kvlist(buffer.data());
    // The library fills a fixed buffer; the text ends at the first NUL, or fills the whole buffer
    // if there is none.
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    return buffer;
}

std::vector<std::string> Gateway::onlineTerminals() const
{
    std::vector<std::string> terminals;
    const std::string list = onlineListText();
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        // Blank lines, such as the one after a trailing newline, are skipped.
        if (end > start)
            terminals.push_back(platform::ansiToUtf8(list.substr(start, end - start)));
        start = end + 1;
    }
    return terminals;
}

bool Gateway::isOnline(std::string_view terminalId) const
{
    if (terminalId.empty())
        return false;
    // The wanted id is converted to ANSI so that it compares byte for byte with the raw list.
    const std::string wanted = platform::utf8ToAnsi(terminalId);
    const std::string list = onlineListText();
    // Whole lines only: "KV-1" is not online because "KV-10" is.
    std::size_t start = 0;
    // The loop also visits the empty piece after a final newline; it cannot match, because an
    // empty id has already returned false.
    while (start <= list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        if (std::string_view(list).substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

bool Gateway::waitForTerminal(std::string_view terminalId, std::chrono::seconds wait,
                              const std::function<void(int)>& progress, const std::function<void()>& pump) const
{
    using clock = std::chrono::steady_clock;
    // A steady clock, so changes to the wall clock do not stretch or cut the wait.
    const auto deadline = clock::now() + wait;
    auto nextReport = clock::now();
    for (;;) {
        if (isOnline(terminalId))
            return true;
        const auto now = clock::now();
        if (now >= deadline)
            return false;
        if (progress && now >= nextReport) {
            // Reports the seconds left rounded up, at most once a second: 9.3 s left reports 10.
            progress(static_cast<int>(std::chrono::ceil<std::chrono::seconds>(deadline - now).count()));
            nextReport = now + std::chrono::seconds(1);
        }
        // pump lets the caller run its own work between polls, which come every 50 ms.
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace lv::session
