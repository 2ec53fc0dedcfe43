/*
 * Turns how a failed job ended into one line for the operator: what its code means, what the job
 * tried and what to check. A constant table holds one row per code of each kind (exchange result,
 * answer status, job state), with translatable texts that carry placeholders such as {link} and
 * {attempts}. adviceCode picks the kind and code from a JobOutcome, adviceRow finds the row
 * (falling back to a per-kind catch-all), and adviseFailure fills the placeholders from the screen
 * record and SysSetup.ini. Where the link itself reveals a cause, adviseFailure swaps the row's
 * check text for that finding. The same table also renders as a Markdown page, and the older entry
 * points linkProblem and explainFailure are built on it.
 */
#include "session/advice.h"
#include "session/failurehelp.h"

#include "session/gateway.h"

#include "document/json.h"
#include "document/screenrecords.h"
#include "document/settings.h"
#include "i18n/translate.h"
#include "protocol/frame.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace lv::session {

namespace {

using protocol::ExchangeResult;

// The texts a row shares with others: the link as the job used it.
constexpr const char* kTriedLink = N_("{link}");
// The "tried" text of rows where the controller's answer arrived and carried the failing code;
// {link} is filled by fill in adviseFailure.
constexpr const char* kTriedAnswered = N_("{link}; the controller answered and refused");
// Shared by the status rows whose likely cause is a controller that does not understand the
// request, so the check points at model and firmware.
constexpr const char* kCheckSendAgain = N_("the controller's model and firmware (Setup \u2192 Firmware Maintenance "
                                           "shows its version), then send again");

// Ordered as an operator meets them: the link first, then the controller's
// answers, then the ends that concern the whole screen.
constexpr AdviceRow kTable[] = {
    {CodeKind::Result, protocol::kResultPortFailed, N_("The serial port could not be opened, or failed during the exchange."),
     N_("opening {link}"),
     N_("that the adapter is plugged in, that no other program uses the port, that this user may open it (group "
        "dialout), and the port's device in {ini}, section [Ports]")},
    {CodeKind::Result, protocol::kResultGatewayRefused, N_("The gateway refused to pass the request to the GPRS terminal."),
     kTriedLink, N_("that the terminal is online (its modem registered with the gateway) and the screen's GPRS terminal "
                    "number")},
    {CodeKind::Result, protocol::kResultNoAnswer, N_("No answer at address {address} within {seconds} seconds."),
     N_("{link}, {attempts} time(s)"),
     N_("the controller's address (a new screen gets the next free address while the ID field is locked: read it "
        "back in the direct mode of Setup \u2192 Set Screen Parameters), the port, the baud rate, the cable, and that "
        "the controller is switched on")},
    {CodeKind::Result, protocol::kResultBadFrame, N_("The answer was broken: not a frame, or a wrong CRC."), kTriedLink,
     N_("the baud rate and the cable; another device may be talking on the same line")},
    {CodeKind::Result, protocol::kResultSrcMismatch, N_("Another address answered than the one asked ({address})."),
     kTriedLink, N_("that no two controllers on the line share an address, and the screen's address")},
    {CodeKind::Result, protocol::kResultDstMismatch, N_("The answer was meant for another PC address."), kTriedLink,
     N_("SrcAddr in {ini}, section [Main], and that only one PC drives the line")},
    {CodeKind::Result, protocol::kResultProtocolTypeMismatch,
     N_("The answer belonged to another protocol type or an earlier request."), kTriedLink,
     N_("that no other program talks to the terminal, then send again")},
    {CodeKind::Result, protocol::kResultPhyTypeMismatch,
     N_("The answer belonged to another protocol type or an earlier request."), kTriedLink,
     N_("that no other program talks to the terminal, then send again")},
    {CodeKind::Result, protocol::kResultSequenceMismatch,
     N_("The answer belonged to another protocol type or an earlier request."), kTriedLink,
     N_("that no other program talks to the terminal, then send again")},
    {CodeKind::Result, protocol::kResultNoPort, N_("The screen has no serial port (COM0)."),
     N_("nothing: there is no port to open"), N_("the screen's port in Setup \u2192 Set Screen Parameters")},
    {CodeKind::Result, protocol::kResultGprsError, N_("The gateway failed during the exchange."), kTriedLink,
     N_("that the gateway runs and the terminal is online, then send again")},
    {CodeKind::Result, kAnyOtherCode, N_("The exchange failed with result {code}."), kTriedLink,
     N_("the link, then send again")},

    {CodeKind::Status, 1, N_("The controller does not know this command."), kTriedAnswered, kCheckSendAgain},
    {CodeKind::Status, 2, N_("The controller found the request malformed."), kTriedAnswered, kCheckSendAgain},
    {CodeKind::Status, 3, N_("A block arrived out of order, or without its file begun."), kTriedAnswered,
     N_("the cable and the baud rate for lost answers, then send again")},
    {CodeKind::Status, 4, N_("The controller's storage is full."), kTriedAnswered,
     N_("fewer or smaller programs, or clear the controller (Setup \u2192 Format)")},
    {CodeKind::Status, 5, N_("The controller has no such file."), kTriedAnswered,
     N_("that the file was sent to this controller first")},
    {CodeKind::Status, 6, N_("The controller received a file whose CRC is wrong."), kTriedAnswered,
     N_("the cable and the baud rate, then send again")},
    {CodeKind::Status, 7, N_("The firmware file is for the other controller class."), kTriedAnswered,
     N_("that the firmware file is made for this controller's model")},
    {CodeKind::Status, 20, N_("The controller's password differs from the one kept for this screen."), kTriedAnswered,
     N_("give the controller's password when asked (or Setup \u2192 Screen Encryption, Alt+F10)")},
    {CodeKind::Status, 22, N_("The controller has no password, but this screen is kept in encryption mode."),
     kTriedAnswered, N_("switch the screen back to normal mode when asked")},
    {CodeKind::Status, 23, N_("The controller has a password and refuses commands without it."), kTriedAnswered,
     N_("give the controller's password when asked (or Setup \u2192 Screen Encryption, Alt+F10)")},
    {CodeKind::Status, protocol::kStatusShortAnswer, N_("The answer was too short to hold a status."), kTriedLink,
     N_("the controller's model and firmware, and the cable")},
    {CodeKind::Status, protocol::kStatusBadIdentification,
     N_("Something answered the identification, but not as a controller identifies itself (the answer had the "
        "wrong length)."),
     N_("{link}; something answered"),
     N_("that the GPRS terminal is wired to the screen's controller and not to another device, and the "
        "controller's model and firmware")},
    {CodeKind::Status, protocol::kStatusStorageUnreadable,
     N_("The controller's answer about its free storage did not hold the amount."), N_("{link}; the controller answered"),
     kCheckSendAgain},
    {CodeKind::Status, protocol::kStatusStorageShort,
     N_("The programs do not fit in the controller's free storage, or in the storage size set for the screen; "
        "nothing was deleted or sent."),
     N_("{link}; the controller's free storage was read"),
     N_("fewer or smaller programs, or clear the controller (Setup \u2192 Format); the screen's storage size "
        "comes from the controller (Setup \u2192 Set Screen Parameters, Parameters Read-back)")},
    {CodeKind::Status, kAnyOtherCode, N_("The controller refused the command with status {code}."), kTriedAnswered,
     kCheckSendAgain},

    {CodeKind::State, 3, N_("The controller does not match the screen's parameters."), kTriedAnswered,
     N_("the screen's parameters against the controller (Setup \u2192 Set Screen Parameters, Parameters Read-back)")},
    {CodeKind::State, 4, N_("The controller's firmware is too old for this command."), kTriedAnswered,
     N_("update the firmware (Setup \u2192 Firmware Maintenance)")},
};

// Replaces every "{name}" in text with its value, one map entry at a time in key order;
// placeholders with no entry stay as they are. For example "{link}, {attempts} time(s)" with
// attempts "3" gives "<link text>, 3 time(s)".
std::string fill(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values) {
        const std::string key = "{" + name + "}";
        // The next search starts after the inserted value, not at its start, so a value that
        // contains its own key is not replaced again and the loop always ends.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// Why a serial screen's port cannot be opened, when we can tell.
std::string portProblem(const doc::Json& screen, const protocol::SerialPortNames& ports, const Workspace& ws)
{
    // A port number of 0 or below means the screen has no port, which is the "COM0" the advice
    // table speaks of.
    const int number = doc::readInt(screen, "Com_port");
    const std::string com = "COM" + std::to_string(number);
    if (number <= 0)
        return tr("The screen has no serial port (COM0). Choose its port in the screen's parameters.");
    // An empty device means SysSetup.ini's [Ports] has no device for this COM name.
    const std::string device = ports.deviceFor(com);
    if (device.empty())
        return formatText(tr("No device has the number %1 on this computer. Give it one in %2, section "
                             "[Ports] (for example %1=/dev/ttyUSB0), or choose another port for the screen."),
                          {com, ws.folder().sysSetupIni().string()});
    // The error_code overload does not throw; a failed check reads as "does not exist", which
    // leads to the adapter advice.
    std::error_code ec;
    if (!std::filesystem::exists(device, ec))
        return formatText(tr("%1 is %2, which does not exist: is the adapter plugged in? %3, section [Ports], "
                             "can give %1 another device."),
                          {com, device, ws.folder().sysSetupIni().string()});
    // Empty means nothing specific was found, and the caller keeps the table's general check text.
    return {};
}

// Without a gateway the endpoint reads "?", so the text still names the terminal.
std::string gprsNotRegistered(const std::string& id, const Gateway* gateway)
{
    return formatText(tr("The GPRS terminal \"%1\" is not registered with the gateway on %2. Check the "
                         "modem's server address and port, that it is online, and the screen's GPRS "
                         "terminal number."),
                      {id, gateway ? gateway->endpointText() : std::string("?")});
}

// The link as the job used it: send mode 1 names the GPRS terminal and the gateway; otherwise it
// is a serial link, e.g. "address 5 on COM3 (/dev/ttyUSB0) at 9600 baud", or without the device
// part when [Ports] gives COM3 none.
std::string linkText(const doc::Json& record, const protocol::SerialPortNames& ports, const Gateway* gateway)
{
    const std::string address = std::to_string(doc::readInt(record, "Com_address"));
    if (doc::readInt(record, "Screen_SendMode") == 1)
        return formatText(tr("the GPRS terminal \"%1\" through the gateway on %2"),
                          {doc::readString(record, "Gprs_id"),
                           gateway ? gateway->endpointText() : std::string("?")});
    const std::string com = "COM" + std::to_string(doc::readInt(record, "Com_port"));
    const std::string device = ports.deviceFor(com);
    const std::string baud = std::to_string(doc::readInt(record, "Com_baudrate"));
    return device.empty() ? formatText(tr("address %1 on %2 at %3 baud"), {address, com, baud})
                          : formatText(tr("address %1 on %2 (%3) at %4 baud"), {address, com, device, baud});
}

} // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const AdviceRow> adviceTable()
{
    return kTable;
}

// Scans every row of the kind and returns the first exact code match; a catch-all row is only
// remembered, so an exact row later in the table still wins. For example Status 9 has no row and
// gets "refused the command with status {code}".
const AdviceRow& adviceRow(CodeKind kind, int code)
{
    const AdviceRow* other = nullptr;
    for (const AdviceRow& row : kTable) {
        if (row.kind != kind)
            continue;
        if (row.code == code)
            return row;
        if (row.code == kAnyOtherCode)
            other = &row;
    }
    // Every kind but State has a row for the other codes; an unknown state
    // reads as a refusal with that number.
    return other ? *other : adviceRow(CodeKind::Status, kAnyOtherCode);
}

// Decides which code explains the outcome, in this order: a compiler refusal gives no advice
// (nothing was sent); states 3 and 4 speak for themselves; only state 1 (failed) goes on; then a
// link failure beats the answer status. For example state 1 with an accepted link and status 4
// yields Status 4, storage full.
bool adviceCode(const JobOutcome& outcome, CodeKind& kind, int& code)
{
    if (!outcome.refusal.empty())
        return false;
    if (outcome.state == 3 || outcome.state == 4) {
        kind = CodeKind::State;
        code = outcome.state;
        return true;
    }
    if (outcome.state != 1)
        return false;
    // On a link failure any status is not an answer from the controller, so the exchange result is
    // the code.
    if (outcome.linkResult != protocol::kResultAccepted) {
        kind = CodeKind::Result;
        code = outcome.linkResult;
        return true;
    }
    if (outcome.status != 0) {
        kind = CodeKind::Status;
        code = outcome.status;
        return true;
    }
    // A failed job with an accepted answer and status 0 has no code to explain.
    return false;
}

std::string FailureAdvice::line() const
{
    // An empty advice gives an empty line, so callers can print the line without testing the
    // advice first.
    if (empty())
        return {};
    // The three texts come out as one sentence run: "<meaning> Tried: <tried>. Check: <check>."
    return formatText(tr("%1 Tried: %2. Check: %3."), {meaning, tried, check});
}

FailureAdvice adviseFailure(const Workspace& workspace, const protocol::SerialPortNames& ports,
                            const Gateway* gateway, int screen, const JobOutcome& outcome)
{
    // Only read after adviceCode returned true, which always sets it.
    CodeKind kind;
    int code = 0;
    const doc::Project& project = workspace.project();
    // Empty advice for outcomes with no code and for a screen position outside the list.
    if (!adviceCode(outcome, kind, code) || screen < 0 || screen >= project.screenCount())
        return {};
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const bool gprs = doc::readInt(record, "Screen_SendMode") == 1;
    const std::filesystem::path ini = workspace.folder().sysSetupIni();
    // The retry count comes from the GPRS or the COM section by the screen's send mode; a zero or
    // negative setting still reads as one attempt.
    const int attempts = std::max(1, gprs ? doc::readSysSetupGprs(ini).nErrReSendTimes
                                          : doc::readSysSetupCom(ini).nErrReSendTimes);
    const std::map<std::string, std::string> values = {
        {"link", linkText(record, ports, gateway)},
        {"address", std::to_string(doc::readInt(record, "Com_address"))},
        // The time-out the job used, brought into its range as the job brought it.
        {"seconds", std::to_string(doc::answerTimeoutSeconds(record))},
        {"attempts", std::to_string(attempts)},
        {"code", std::to_string(code)},
        {"ini", ini.string()},
    };
    const AdviceRow& row = adviceRow(kind, code);
    // Each text is translated before it is filled, so the catalogue is looked up by the text with
    // its placeholders, and the filled values stay untranslated.
    FailureAdvice advice{fill(tr(row.meaning), values), fill(tr(row.tried), values), fill(tr(row.check), values)};

    // What the link itself tells beats the general advice: a port with no
    // device, a terminal that has not registered.
    if (kind == CodeKind::Result) {
        // Only serial screens whose port would not open or was COM0 get the port diagnosis, and
        // only when portProblem found something.
        if (!gprs && (code == protocol::kResultPortFailed || code == protocol::kResultNoPort)) {
            if (std::string problem = portProblem(record, ports, workspace); !problem.empty())
                advice.check = std::move(problem);
        } else if (gprs && (!gateway || !gateway->isOnline(doc::readString(record, "Gprs_id")))) {
            advice.check = gprsNotRegistered(doc::readString(record, "Gprs_id"), gateway);
        }
    }
    return advice;
}

// Renders the rows as they stand in the table, untranslated and with their placeholders unfilled,
// under a header that explains each placeholder.
std::string adviceTableMarkdown()
{
    std::string page =
        "# What a failed job's code means\n\n"
        "Generated from the advice table in `session/src/advice.cpp` (`lumivarta-cli advice`).\n"
        "Every failure the editor shows, and every failure `lumivarta-cli` prints, carries the matching row\n"
        "as one line: what it means, what was tried, what to check. In the texts, `{link}` is the screen's\n"
        "link as the job used it (the address, the port, its device and the baud rate; or the GPRS terminal\n"
        "and the gateway), `{address}` its `Com_address`, `{seconds}` its `Screen_ReadWaitTimeOut`,\n"
        "`{attempts}` `nErrReSendTimes`, `{ini}` the path of `SysSetup.ini`, `{code}` the code.\n\n"
        "The status bytes 1 to 7 are those the virtual controller kvsim answers with; a controller may use\n"
        "them otherwise, so the advice for them names the general causes.\n\n"
        "| Kind | Code | What it means | What was tried | What to check |\n"
        "|---|---|---|---|---|\n";
    for (const AdviceRow& row : kTable) {
        const char* kind = row.kind == CodeKind::Result ? "exchange result"
            : row.kind == CodeKind::Status            ? "answer status"
                                                      : "job state";
        // The catch-all rows show as "any other" instead of their sentinel number.
        const std::string code = row.code == kAnyOtherCode ? std::string("any other") : std::to_string(row.code);
        page += std::string("| ") + kind + " | " + code + " | " + row.meaning + " | " + row.tried + " | " + row.check
            + " |\n";
    }
    return page;
}

// ---- The older entry points, on the table ----

std::string linkProblem(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                        int screen)
{
    const doc::Project& project = workspace.project();
    // A screen outside the list gives no problem text.
    if (screen < 0 || screen >= project.screenCount())
        return {};
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    // Send mode 0 is a serial screen and mode 1 a GPRS one; any other mode means a network screen,
    // which this program never sends to.
    switch (doc::readInt(record, "Screen_SendMode")) {
    case 0:
        return portProblem(record, ports, workspace);
    case 1: {
        const std::string id = doc::readString(record, "Gprs_id");
        // An online terminal gives an empty text; no gateway counts as not registered.
        return gateway && gateway->isOnline(id) ? std::string() : gprsNotRegistered(id, gateway);
    }
    default:
        return tr("Screens on the network are not sent to by this program, nothing was sent!");
    }
}

// The advice as one line, empty when the outcome has no code to explain or the screen is out of
// range.
std::string explainFailure(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                           int screen, const JobOutcome& outcome)
{
    return adviseFailure(workspace, ports, gateway, screen, outcome).line();
}

} // namespace lv::session
