// status: the fleet at a glance, one line per screen (or a JSON table): is it
// online, do its programs differ from what it was last sent, its firmware,
// the timer and brightness it was sent, its last error and what to check.
#include "commands.h"

#include "session/fleet.h"
#include "session/gateway.h"
#include "session/multisend.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

namespace lv::cli {

namespace {

// How long a gateway this command starts gives the GPRS terminals to
// register: they call again by themselves within seconds, and a status look
// should not hang for the minute a send waits.
constexpr int kRegisterSeconds = 3;

bool anyGprs(const std::vector<session::FleetRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const session::FleetRow& r) { return r.sendMode == 1; });
}

} // namespace

ExitCode statusCommand(Context& c)
{
    const Options& o = c.options;
    if (o.words.size() != 1) {
        c.console.error(tr("status takes no arguments; name screens with --screens S,S,... or leave it for all."));
        return ExitUsage;
    }
    if (o.screens && o.allScreens) {
        c.console.error(tr("Give either --screens or --all."));
        return ExitUsage;
    }
    session::Workspace workspace;
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    const doc::Project& project = workspace.project();

    std::set<std::string> wanted;
    if (o.screens) {
        std::string_view list = *o.screens;
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            Result<int> screen = session::findScreen(project, std::string(list.substr(at, comma - at)));
            if (!screen) {
                c.console.error(screen.error());
                return ExitRefused;
            }
            wanted.insert(doc::readString(project.screens()[static_cast<size_t>(*screen)], "Screen_src"));
            at = comma + 1;
        }
    }

    session::FingerprintCache cache;
    std::vector<session::FleetRow> rows = session::fleetOverview(workspace, {}, cache);
    if (!wanted.empty())
        std::erase_if(rows, [&](const session::FleetRow& r) { return !wanted.count(r.screenSrc); });

    // GPRS screens are online when their terminal is registered with the
    // gateway: this command starts one when none runs on this computer.
    session::Gateway gateway(workspace);
    if (anyGprs(rows)) {
        if (Status started = gateway.start(); !started) {
            c.console.warning(started.error());
        } else {
            QElapsedTimer clock;
            clock.start();
            const auto allOnline = [&] {
                for (const session::FleetRow& r : rows)
                    if (r.sendMode == 1
                        && !gateway.isOnline(doc::readString(project.screens()[static_cast<size_t>(r.screen)], "Gprs_id")))
                        return false;
                return true;
            };
            while (!allOnline() && clock.elapsed() < kRegisterSeconds * 1000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            session::FleetInputs inputs;
            inputs.onlineTerminals = gateway.onlineTerminals();
            rows = session::fleetOverview(workspace, inputs, cache);
            if (!wanted.empty())
                std::erase_if(rows, [&](const session::FleetRow& r) { return !wanted.count(r.screenSrc); });
        }
    }

    bool attention = false;
    doc::Json table = doc::Json::array();
    for (const session::FleetRow& row : rows) {
        const bool needs = session::fleetRowShown(row, session::FleetFilter::NeedsAttention, {});
        attention = attention || needs;
        if (o.json) {
            table.push_back(session::fleetRowJson(row));
            continue;
        }
        using session::FleetColumn;
        std::printf("%s%s  [%s]  %s\n", needs ? "* " : "  ", row.name.c_str(),
                    session::fleetCellText(row, FleetColumn::Link).c_str(),
                    row.group.empty() ? "" : formatText(tr("group %1"), {row.group}).c_str());
        for (FleetColumn column : {FleetColumn::Online, FleetColumn::LastSent, FleetColumn::Firmware, FleetColumn::Plan,
                                   FleetColumn::LastError}) {
            const std::string text = session::fleetCellText(row, column);
            if (!text.empty())
                std::printf("      %s: %s\n", tr(session::fleetColumnTitle(column)).c_str(), text.c_str());
        }
    }
    if (o.json)
        std::printf("%s\n", doc::Json({{"ok", !attention}, {"screens", table}}).dump(2).c_str());
    std::fflush(stdout);
    return attention ? ExitAttention : ExitOk;
}

} // namespace lv::cli
