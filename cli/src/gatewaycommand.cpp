// gateway: the GPRS gateway alone, showing terminals as they come and go.
#include "commands.h"

#include "session/gateway.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <set>
#include <thread>

namespace lv::cli {

namespace {

// Set only by stopGateway. The polling loop in gatewayCommand reads it, and it is atomic because a
// signal handler writes it.
std::atomic<bool> g_stop{false};

extern "C" void stopGateway(int)
{
    g_stop = true;
}

// One event per line, as JSON or as a time-stamped sentence. The flush lets a reader on a pipe see
// each event at once.
void say(Context& c, const std::string& event, const std::string& id)
{
    const std::string time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    if (c.options.json)
        std::printf("%s\n", doc::Json({{"time", time}, {"event", event}, {"terminal", id}}).dump().c_str());
    else
        std::printf("%s  %s\n", time.c_str(),
                    formatText(event == "online" ? tr("%1 is online") : tr("%1 went offline"), {id}).c_str());
    std::fflush(stdout);
}

// A line for the journal: systemd takes standard error line by line.
void logLine(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The gateway as a service: no window, no output but the log, SIGTERM (or
// SIGINT) ends it cleanly. While another process of this machine serves the
// address, this one waits as its client and takes over when it ends.
ExitCode serve(Context& c, session::Gateway& gateway)
{
    // Blocked before the gateway's threads start, so that they inherit it
    // and the signals come only to the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (Status started = gateway.start(); !started) {
        c.console.error(started.error());
        return ExitFailure;
    }
    bool serving = gateway.serving();
    logLine(serving ? formatText(tr("Serving the GPRS gateway on %1 for this machine's processes."), {gateway.endpointText()})
                : formatText(tr("Another process serves the GPRS gateway on %1; this service takes over when it ends."),
                             {gateway.endpointText()}));
    std::set<std::string> online;
    for (;;) {
        const timespec tick{1, 0};
        // Waits up to one second for SIGTERM or SIGINT. On timeout the loop goes on, so the
        // terminal list is polled about once a second.
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        // serving turns true when the other process ended and this one took over the address, and
        // this is logged once.
        if (!serving && gateway.serving()) {
            serving = true;
            logLine(formatText(tr("Took over the GPRS gateway on %1."), {gateway.endpointText()}));
        }
        // The online and offline lines come from comparing this poll with the last. With {A, B}
        // before and {B, C} now, C is logged online and A offline.
        const std::vector<std::string> now = gateway.onlineTerminals();
        const std::set<std::string> current(now.begin(), now.end());
        for (const std::string& id : current)
            if (!online.count(id))
                logLine(formatText(tr("%1 is online"), {id}));
        for (const std::string& id : online)
            if (!current.count(id))
                logLine(formatText(tr("%1 went offline"), {id}));
        online = current;
    }
    gateway.stop();
    logLine(tr("The GPRS gateway stopped."));
    return ExitOk;
}

ExitCode status(Context& c, const session::Gateway& gateway)
{
    const std::optional<std::string> text = gateway.serviceStatus();
    // nullopt means no process serves the gateway's address, so there is no status to show.
    if (!text) {
        c.console.error(formatText(tr("No process serves the GPRS gateway on %1. Start the editor or "
                                      "\"lumivarta-cli gateway --serve\"."),
                                   {gateway.endpointText()}));
        return ExitFailure;
    }
    if (c.options.json) {
        doc::Json lines = doc::Json::array();
        std::size_t start = 0;
        // The text is split at newlines, and empty lines are dropped: "a\n\nb" becomes ["a", "b"].
        while (start < text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos)
                end = text->size();
            if (end > start)
                lines.push_back(text->substr(start, end - start));
            start = end + 1;
        }
        std::printf("%s\n", doc::Json({{"status", lines}}).dump().c_str());
    } else {
        std::printf("%s", text->c_str());
    }
    return ExitOk;
}

} // namespace

ExitCode gatewayCommand(Context& c)
{
    session::Workspace workspace;
    // The folder is neither created nor locked: the gateway changes no document.
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    session::Gateway gateway(workspace);
    // "status" is taken only as the sole word after "gateway". Any other word is a usage error.
    if (c.options.words.size() == 2 && c.options.words[1] == "status")
        return status(c, gateway);
    if (c.options.words.size() > 1) {
        c.console.error(formatText(tr("unknown option %1"), {c.options.words[1]}));
        return ExitUsage;
    }
    // --serve goes to serve(), which blocks the stop signals before it starts the gateway itself.
    if (c.options.serve)
        return serve(c, gateway);
    if (Status started = gateway.start(); !started) {
        c.console.error(started.error());
        return ExitFailure;
    }
    if (!c.options.json)
        c.console.info(formatText(tr("The GPRS gateway listens on %1; Ctrl+C stops it."), {gateway.endpointText()}));
    // From here Ctrl+C and SIGTERM only set g_stop. The loop then ends and the command returns
    // ExitOk.
    std::signal(SIGINT, stopGateway);
    std::signal(SIGTERM, stopGateway);

    using clock = std::chrono::steady_clock;
    // --for bounds the run in seconds. Without it the end is time_point::max, which is never
    // reached.
    const auto end = c.options.forSeconds ? clock::now() + std::chrono::seconds(*c.options.forSeconds)
                                          : clock::time_point::max();
    std::set<std::string> online;
    while (!g_stop && clock::now() < end) {
        const std::vector<std::string> now = gateway.onlineTerminals();
        const std::set<std::string> current(now.begin(), now.end());
        for (const std::string& id : current)
            if (!online.count(id))
                say(c, "online", id);
        for (const std::string& id : online)
            if (!current.count(id))
                say(c, "offline", id);
        online = current;
        // Up to 10 ms for this thread's Qt events, then a 200 ms sleep, so terminals are compared
        // roughly five times a second.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ExitOk;
}

} // namespace lv::cli
