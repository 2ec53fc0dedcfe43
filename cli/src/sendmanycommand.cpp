// send programs|on|off|time|timer|brightness to several screens at once,
// through the same scheduler as the editor's window: one line per screen as
// it finishes, a table of results with --json.
#include "commands.h"
#include "eventwait.h"

#include "session/gateway.h"
#include "session/fleet.h"
#include "session/multisend.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

namespace lv::cli {

namespace {

using Row = session::MultiSendRow;

// Every comma splits the text, and empty parts are kept: "0,,Hall" gives "0", "" and "Hall", and
// "" gives one empty part. The views point into text, which must outlive them.
std::vector<std::string_view> splitList(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const auto comma = text.find(',', at);
        parts.push_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            return parts;
        at = comma + 1;
    }
}

// --timer 07:00-12:00,13:00-23:59 and --brightness-plan 06:00=10,19:30=4,
// read as the window reads them; the messages name the options.
Result<protocol::TimerPlan> timerPlan(std::string_view text)
{
    // Parsed exactly as the window parses it. A failure gives a message that repeats the text it
    // was given.
    if (std::optional<protocol::TimerPlan> plan = session::parseTimerPlan(text))
        return std::move(*plan);
    return fail(formatText(tr("--timer takes up to three periods ON-OFF such as 07:00-22:30, separated by "
                              "commas, each off time not before its on time and each period after the one "
                              "before: \"%1\""),
                           {std::string(text)}));
}

Result<protocol::BrightnessPlan> brightnessByTime(std::string_view text)
{
    if (std::optional<protocol::BrightnessPlan> plan = session::parseBrightnessByTime(text))
        return std::move(*plan);
    return fail(formatText(tr("--brightness-plan takes up to four entries TIME=LEVEL such as 06:00=12, the "
                              "time on the hour or the half hour, the level from 1 to 16: \"%1\""),
                           {std::string(text)}));
}

// The plan the options give, checked against the command.
Result<session::MultiSendInput> inputFromOptions(const Options& o, session::MultiCommand command)
{
    // The input starts empty. Each option may only fill the part that belongs to the chosen
    // command, and using it with any other command is refused.
    session::MultiSendInput input;
    if (o.timer) {
        if (command != session::MultiCommand::Timer)
            return fail(tr("--timer goes with send timer."));
        Result<protocol::TimerPlan> plan = timerPlan(*o.timer);
        if (!plan)
            return Error{plan.error()};
        input.timer = std::move(plan.value());
    }
    if (o.brightness || o.brightnessPlan) {
        if (command != session::MultiCommand::Brightness)
            return fail(tr("--brightness and --brightness-plan go with send brightness."));
        // The two brightness options exclude each other.
        if (o.brightness && o.brightnessPlan)
            return fail(tr("Give either --brightness or --brightness-plan."));
        if (o.brightness) {
            const auto value = session::parseBrightnessLevel(*o.brightness);
            if (!value)
                return fail(formatText(tr("--brightness takes a level from 1 (dark) to 16 (bright): \"%1\""),
                                       {*o.brightness}));
            // A single level is put in the same plan type the by-time form uses, with an empty
            // list of entries.
            input.brightness = protocol::BrightnessPlan{false, *value, {}};
        } else {
            Result<protocol::BrightnessPlan> plan = brightnessByTime(*o.brightnessPlan);
            if (!plan)
                return Error{plan.error()};
            input.brightness = std::move(plan.value());
        }
    }
    return input;
}

// The screens the options name, by Screen_src, or why not.
Result<std::vector<std::string>> chosenScreens(const Options& o, const session::Workspace& workspace,
                                               session::MultiCommand command)
{
    const doc::Project& project = workspace.project();
    // Exactly one way of naming screens is allowed: "--all --checked" counts 2 and is refused, and
    // so does giving none.
    const int ways =
        (o.screens ? 1 : 0) + (o.allScreens ? 1 : 0) + (o.checkedScreens ? 1 : 0) + (o.changedScreens ? 1 : 0);
    if (ways != 1)
        return fail(tr("Name the screens with exactly one of --screens S,S,... (positions from 0 or names), --all, "
                       "--checked or --changed."));
    if (o.allScreens)
        return session::allScreens(project);
    if (o.checkedScreens) {
        std::vector<std::string> ticked = session::multiSendTickedScreens(project);
        if (ticked.empty())
            return fail(tr("No screen is ticked for sending to several screens."));
        return ticked;
    }
    // --changed only goes with programs. It compares the fleet against a fresh cache, and may
    // return an empty list, which sendManyCommand treats as nothing to send.
    if (o.changedScreens) {
        if (command != session::MultiCommand::Programs)
            return fail(tr("--changed goes with send programs."));
        session::FingerprintCache cache;
        return session::changedScreens(session::fleetOverview(workspace, session::FleetInputs{}, cache));
    }
    std::vector<std::string> srcs;
    // Positions and names are turned into Screen_src, by which the scheduler knows screens. The
    // first one that cannot be found stops the whole list.
    for (std::string_view item : splitList(*o.screens)) {
        Result<int> screen = session::findScreen(project, std::string(item));
        if (!screen)
            return Error{screen.error()};
        srcs.push_back(doc::readString(project.screens()[static_cast<size_t>(*screen)], "Screen_src"));
    }
    return srcs;
}

// The jobs report to the rows; nothing of theirs goes to the console but a
// note of the last send that could not be written.
class QuietFrontEnd : public session::SendFrontEnd {
public:
    // Keeps a reference only, so the console must outlive the front end.
    explicit QuietFrontEnd(Console& console) : m_console(console) {}
    void saveFailed(const std::string& message) override { m_console.error(message); }
    void noteFailed(const std::string& message) override { m_console.warning(message); }
    void settingWarning(const std::string& text) override { m_console.warning(text); }

private:
    Console& m_console;
};

// One line per screen as it ends, on the standard output.
class Lines : public session::MultiSendListener {
public:
    explicit Lines(bool json) : m_json(json) {}
    // With --json nothing is printed per row, since the final table carries the results. The flush
    // makes each line appear as its screen ends, even when standard output is a pipe.
    void rowEnded(int, const Row& row) override
    {
        if (m_json)
            return;
        std::printf("%s (%s): %s: %s\n", row.screenName.c_str(), row.address.c_str(),
                    rowResultText(row.result).c_str(), row.cause.c_str());
        if (!row.advice.empty())
            std::printf("    %s\n", row.advice.c_str());
        std::fflush(stdout);
    }
    // None has no text and gives an empty string.
    static std::string rowResultText(Row::Result result)
    {
        switch (result) {
        case Row::Result::Done: return tr("done");
        case Row::Result::Failed: return tr("failed");
        case Row::Result::Mismatch: return tr("does not match");
        case Row::Result::OldFirmware: return tr("old firmware");
        case Row::Result::Busy: return tr("busy");
        case Row::Result::Refused: return tr("not sent");
        case Row::Result::Cancelled: return tr("cancelled");
        case Row::Result::None: break;
        }
        return {};
    }

private:
    bool m_json;
};

// Handles the pending Qt events for at most 20 ms. The caller's waits rely on this to let queued
// reports through.
void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Starts the gateway when a chosen screen is a GPRS screen and gives the
// terminals up to --wait seconds to register; those that do not are sent to
// all the same and fail with their own cause.
bool startGateway(Context& c, session::Workspace& workspace, const std::vector<std::string>& srcs,
                  session::Gateway& gateway)
{
    // Screen_SendMode 1 marks a screen reached through the gateway; the Gprs_id of each such
    // screen is what must register.
    std::vector<std::string> ids;
    for (const std::string& src : srcs) {
        const int s = workspace.project().findScreenIndex(src);
        const doc::Json& record = workspace.project().screens()[static_cast<size_t>(s)];
        if (doc::readInt(record, "Screen_SendMode") == 1)
            ids.push_back(doc::readString(record, "Gprs_id"));
    }
    // With no GPRS screen the gateway is never started, so gateway.running() stays false and the
    // service is not given it.
    if (ids.empty())
        return true;
    if (Status started = gateway.start(); !started) {
        c.console.error(started.error());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // --wait is in seconds; 30 gives a limit of 30000 ms.
    const qint64 limit = static_cast<qint64>(c.options.waitSeconds) * 1000;
    for (;;) {
        // The wait ends when every terminal is online, when time is up, or on an interrupt,
        // whichever comes first.
        const auto missing = std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return !gateway.isOnline(id); });
        if (missing == 0 || clock.elapsed() >= limit || interrupted())
            break;
        // The remaining time is shown in whole seconds: 12400 ms left shows 12.
        c.console.status(0, formatText(tr("Waiting for %1 GPRS terminals to register with the gateway on %2 (%3 s)..."),
                                       {std::to_string(missing), gateway.endpointText(),
                                        std::to_string((limit - clock.elapsed()) / 1000)}));
        pump();
        // The terminals register on the gateway's own thread: a look every
        // 50 ms, not a loop that holds a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Returns true even when terminals are still missing; their sends then fail on their own.
    c.console.finish();
    return true;
}

} // namespace

// Sends one command to several screens. It checks the plan options, picks the screens, starts the
// gateway if any are GPRS screens, then plans (--dry-run) or runs the jobs through the scheduler
// and gathers one row per screen into the exit code and, with --json, a table.
ExitCode sendManyCommand(Context& c)
{
    const Options& o = c.options;
    // This relies on words[1], which sendCommand has checked exists before calling here.
    const session::MultiCommandInfo* info = session::findMultiCommand(o.words[1]);
    if (!info) {
        c.console.error(formatText(tr("Send %1 to several screens? It is one of programs, on, off, time, timer, "
                                      "brightness."),
                                   {o.words[1]}));
        return ExitUsage;
    }
    // The options are checked before the workspace is opened, so a bad plan costs nothing.
    Result<session::MultiSendInput> input = inputFromOptions(o, info->command);
    if (!input) {
        c.console.error(input.error());
        return ExitUsage;
    }
    session::Workspace workspace;
    if (const ExitCode opened = openWorkspace(c, workspace, false, false); opened != ExitOk)
        return opened;
    Result<std::vector<std::string>> srcs = chosenScreens(o, workspace, info->command);
    if (!srcs) {
        c.console.error(srcs.error());
        return ExitRefused;
    }
    if (srcs->empty()) {
        // Every screen plays what the documents hold: a script run after
        // each change has nothing to do, which is no failure.
        if (o.json)
            std::printf("%s\n", doc::Json({{"ok", true}, {"command", info->name}, {"dryRun", o.dryRun},
                                           {"screens", doc::Json::array()}})
                                    .dump(2)
                                    .c_str());
        else
            std::printf("%s\n", tr("No screen's programs changed since they were last sent; nothing to send.").c_str());
        return ExitOk;
    }

    // Started before the gateway wait, so Ctrl+C during that wait is already seen by
    // interrupted().
    watchInterrupts();
    session::Gateway gateway(workspace);
    if (!startGateway(c, workspace, *srcs, gateway))
        return ExitFailure;

    QuietFrontEnd frontEnd(c.console);
    session::SendService service(workspace, frontEnd, true);
    if (gateway.running())
        service.setGateway(&gateway);
    session::MultiSendScheduler scheduler(workspace, service);
    Lines lines(o.json);
    scheduler.setListener(&lines);
    scheduler.setCommand(info->command, std::move(input.value()));
    // --jobs caps how many screens run at once; without it the scheduler's own maximum applies.
    scheduler.setMaxJobs(o.jobs.value_or(session::MultiSendScheduler::kMaxJobs));

    // Rows carry Screen_src; this turns one back into the position reported in the JSON.
    const auto screenIndex = [&](const std::string& src) { return workspace.project().findScreenIndex(src); };
    // A dry run only plans, and nothing is sent. Every plan's warnings are printed, and any plan
    // that is not ok makes the exit code ExitSomeFailed.
    if (o.dryRun) {
        const std::vector<session::PlannedSend> plans = scheduler.plan(*srcs, gateway.running() ? &gateway : nullptr);
        doc::Json table = doc::Json::array();
        bool allOk = true;
        for (const session::PlannedSend& p : plans) {
            allOk = allOk && p.ok;
            for (const std::string& warning : p.warnings)
                c.console.warning(formatText(tr("%1: %2"), {p.screenName, warning}));
            if (o.json) {
                table.push_back({{"screen", screenIndex(p.screenSrc)}, {"name", p.screenName},
                                 {"address", p.address}, {"ok", p.ok}, {"files", p.files},
                                 {"problem", p.problem}, {"warnings", p.warnings}});
                continue;
            }
            std::string files;
            for (const std::string& f : p.files)
                files += (files.empty() ? "" : ", ") + f;
            std::printf("%s (%s): %s\n", p.screenName.c_str(), p.address.c_str(),
                        (p.ok ? formatText(tr("would send %1"), {files})
                              : formatText(tr("would not be sent: %1"), {p.problem}))
                            .c_str());
        }
        if (o.json)
            std::printf("%s\n", doc::Json({{"ok", allOk}, {"command", info->name}, {"dryRun", true},
                                           {"screens", table}})
                                    .dump(2)
                                    .c_str());
        return allOk ? ExitOk : ExitSomeFailed;
    }

    // A scheduler that will not start refuses before any screen is touched.
    if (Status started = scheduler.start(*srcs); !started) {
        c.console.error(started.error());
        return ExitRefused;
    }
    // The jobs' reports come as events: the wait sleeps between them. Ctrl+C
    // or SIGTERM: the screens not yet started are cancelled, and the jobs
    // under way stop at once and say so.
    runUntil([&] { return scheduler.over(); }, [&] { scheduler.cancel(); });
    // Every job has said its end: what is left is their threads finishing.
    service.waitIdle(std::chrono::seconds(30), pump);

    bool anyFailed = false, anyWarnings = false;
    doc::Json table = doc::Json::array();
    // A cancelled row counts as failed. Build warnings are only read for rows that did not fail,
    // and a warning alone gives ExitWarnings.
    for (const Row& row : scheduler.rows()) {
        anyFailed = anyFailed || row.failed() || row.result == Row::Result::Cancelled;
        if (const int at = screenIndex(row.screenSrc); at >= 0 && !row.failed())
            for (const std::string& warning : service.buildWarnings(at)) {
                c.console.warning(formatText(tr("%1: %2"), {row.screenName, warning}));
                anyWarnings = true;
            }
        table.push_back({{"screen", screenIndex(row.screenSrc)}, {"name", row.screenName}, {"address", row.address},
                         {"state", session::rowStateName(row.state)}, {"result", session::rowResultName(row.result)},
                         {"text", row.cause}});
        if (!row.advice.empty())
            table.back()["help"] = row.advice;
    }
    if (o.json)
        std::printf("%s\n", doc::Json({{"ok", !anyFailed}, {"command", info->name}, {"dryRun", false},
                                       {"screens", table}})
                                .dump(2)
                                .c_str());
    // An interrupt outranks the results, but comes after the table, so a script still gets the
    // rows.
    if (interrupted())
        return ExitStopped;
    // Failures outrank warnings, and warnings outrank success.
    return anyFailed ? ExitSomeFailed : anyWarnings ? ExitWarnings : ExitOk;
}

} // namespace lv::cli
