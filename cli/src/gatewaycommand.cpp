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
#include <cstdio>
#include <set>
#include <thread>

namespace lv::cli {

namespace {

std::atomic<bool> g_stop{false};

extern "C" void stopGateway(int)
{
    g_stop = true;
}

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

} // namespace

ExitCode gatewayCommand(Context& c)
{
    session::Workspace workspace;
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    session::Gateway gateway(workspace);
    if (Status started = gateway.start(); !started) {
        c.console.error(started.error());
        return ExitFailure;
    }
    if (!c.options.json)
        c.console.info(formatText(tr("The GPRS gateway listens on %1; Ctrl+C stops it."), {gateway.endpointText()}));
    std::signal(SIGINT, stopGateway);
    std::signal(SIGTERM, stopGateway);

    using clock = std::chrono::steady_clock;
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return ExitOk;
}

} // namespace lv::cli
