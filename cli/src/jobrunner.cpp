// Running one job for a screen and reporting how it ended.
#include "commands.h"
#include "eventwait.h"

#include "session/failurehelp.h"
#include "session/gateway.h"
#include "session/passwordjobs.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "protocol/commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace lv::cli {

namespace {

// The command line as the jobs' front end: the status on the console,
// pop-ups as errors.
class CliFrontEnd : public session::SendFrontEnd {
public:
    explicit CliFrontEnd(Console& console) : m_console(console) {}
    void showStatus(int, const protocol::tagSendStatus& status) override { m_console.status(status.percent, status.text); }
    void popup(const std::string& text) override { m_console.error(text); }
    void copyrightNotice(const std::string& notice) override { m_console.info(notice); }
    void saveFailed(const std::string& message) override
    {
        m_console.error(message);
        m_saveFailed = true;
    }
    void noteFailed(const std::string& message) override { m_console.warning(message); }
    void settingWarning(const std::string& text) override { m_console.warning(text); }
    bool saveFailedSeen() const { return m_saveFailed; }
    void passwordStatus(int, int status) override { m_passwordStatus = status; }
    // The controller restarts with its new firmware: said once, not waited for.
    void countdown(int seconds, const std::string& text) override
    {
        const auto at = text.find("%d");
        m_console.info(at == std::string::npos ? text
                                               : text.substr(0, at) + std::to_string(seconds) + text.substr(at + 2));
    }
    int passwordStatusSeen() const { return m_passwordStatus; }

private:
    Console& m_console;
    bool m_saveFailed = false;
    int m_passwordStatus = 0;
};

// A password status ends the job; what it means and what to do next.
void explainPasswordStatus(Console& console, int status, int jobCode)
{
    if (jobCode == protocol::cmd::kSetPassword && status == 22) {
        // The controller has no password yet, and takes a first one only with
        // the old password the same as the new one; the screen's stored
        // password (none) was sent as the old one.
        console.error(tr("The controller has no password yet: it takes a first password only when the old "
                         "password given is the same as the new one."));
        console.error(tr("To set it: lumivarta-cli device password set --with-old (--screen S), and give the "
                         "new password as the old one too"));
        return;
    }
    const session::PasswordStatusAction action = session::HandlePasswordStatus(status);
    if (action.kind == session::PasswordStatusAction::None)
        return;
    console.error(action.message);
    console.error(action.kind == session::PasswordStatusAction::OfferNormalMode
                      ? tr("To communicate in normal mode: lumivarta-cli device password normal (--screen S)")
                      : tr("To give the controller's password: lumivarta-cli device password enter (--screen S)"));
}

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

void pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

ExitCode runJob(Context& c, session::Workspace& workspace, int screen, session::Job job, bool programSend,
                bool dynamicOnly, session::JobOutcome* outcomeOut)
{
    const doc::Json record = workspace.project().screens()[static_cast<size_t>(screen)];
    Console& console = c.console;

    // A GPRS screen is reached through the gateway, which runs inside this
    // process as it does inside the editor: start it and give the screen's
    // modem time to register.
    session::Gateway gateway(workspace);
    const bool gprs = doc::readInt(record, "Screen_SendMode") == 1;
    if (gprs) {
        if (Status started = gateway.start(); !started) {
            console.error(started.error());
            return ExitFailure;
        }
        const std::string id = doc::readString(record, "Gprs_id");
        const bool online = gateway.waitForTerminal(
            id, std::chrono::seconds(c.options.waitSeconds),
            [&](int secondsLeft) {
                console.status(0, formatText(tr("Waiting for the GPRS terminal \"%1\" to register with the gateway "
                                                "on %2 (%3 s)..."),
                                             {id, gateway.endpointText(), std::to_string(secondsLeft)}));
            },
            pump);
        console.finish();
        if (!online) {
            console.error(formatText(tr("The GPRS terminal \"%1\" did not register with the gateway on %2 within %3 "
                                        "seconds. Check the modem's server address and port, that it is online, "
                                        "and the screen's GPRS terminal number."),
                                     {id, gateway.endpointText(), std::to_string(c.options.waitSeconds)}));
            return ExitNoAnswer;
        }
    }

    CliFrontEnd frontEnd(console);
    session::SendService service(workspace, frontEnd, true);
    // From here Ctrl+C and SIGTERM stop the job, which then says so.
    watchInterrupts();
    if (gprs)
        service.setGateway(&gateway);
    const int jobCode = programSend ? protocol::job::kProgramSend : job.jobCode;
    if (programSend) {
        if (Status started = service.startProgramSend(screen, dynamicOnly); !started) {
            console.error(started.error());
            return service.busy(screen) ? ExitBusy : ExitRefused;
        }
    } else if (!service.start(screen, std::move(job))) {
        console.finish();
        console.error(service.outcome(screen).lastText);
        return ExitBusy;
    }
    // Reports and the compiler run on this thread: keep delivering, asleep
    // between them.
    // The job's end frees its screen, in the last of its reports.
    runUntil([&] { return !service.busy(screen); }, [&] { service.stopAll(); });
    service.waitIdle(std::chrono::hours(24), pump);
    console.finish();

    const session::JobOutcome outcome = service.outcome(screen);
    ExitCode code = exitCodeForState(outcome.state);
    if (!outcome.refusal.empty())
        code = ExitRefused;
    else if (code != ExitOk && interrupted())
        code = ExitStopped;
    else if (code == ExitOk && frontEnd.saveFailedSeen())
        code = ExitFailure;
    if (outcomeOut) {
        *outcomeOut = outcome;
        if (code != ExitOk) {
            console.error(outcome.refusal.empty() ? outcome.lastText : outcome.refusal);
            explainPasswordStatus(console, frontEnd.passwordStatusSeen(), jobCode);
        }
        return code;
    }
    for (const std::string& warning : service.buildWarnings(screen))
        console.warning(warning);
    // A send that went out with a placeholder page in place of a file is not
    // the clean one a script expects.
    if (code == ExitOk && programSend && !service.buildWarnings(screen).empty())
        code = ExitWarnings;
    // The advice table's line for the code the job ended on (no answer, a
    // refusal, a mismatch, old firmware), as the editor shows it.
    const std::string help = code != ExitOk && code != ExitWarnings && code != ExitStopped
        ? session::explainFailure(workspace, service.portNames(), gprs ? &gateway : nullptr, screen, outcome)
        : std::string();
    if (c.options.json) {
        doc::Json result = {{"ok", code == ExitOk || code == ExitWarnings}, {"state", outcome.state}, {"status", outcome.status},
                            {"text", outcome.lastText}};
        if (!outcome.answer.empty())
            result["answer"] = hex(outcome.answer);
        if (!outcome.refusal.empty())
            result["refused"] = outcome.refusal;
        if (!help.empty())
            result["help"] = help;
        std::printf("%s\n", result.dump(2).c_str());
    } else if (code != ExitOk && code != ExitWarnings) {
        console.error(outcome.refusal.empty() ? outcome.lastText : outcome.refusal);
        explainPasswordStatus(console, frontEnd.passwordStatusSeen(), jobCode);
        if (!help.empty())
            console.error(help);
    } else if (!outcome.answer.empty() && jobCode != protocol::job::kProgramSend) {
        console.info(formatText(tr("Answer: %1"), {hex(outcome.answer)}));
    }
    return code;
}

} // namespace lv::cli
