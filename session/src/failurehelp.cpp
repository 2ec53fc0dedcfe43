/*
 * Puts into words why a screen cannot be reached or why a send to it failed. Before a send,
 * linkProblem checks the link: the serial port through describePort, the GPRS terminal through the
 * gateway, and it refuses network screens. After a failed job, explainFailure repeats the same
 * link checks. When they pass, it picks a sentence from the link result code, naming what was
 * tried, the time-out and the screen's address. An empty string means there is nothing to explain.
 */
#include "session/failurehelp.h"

#include "session/gateway.h"

#include "document/json.h"
#include "document/screenrecords.h"
#include "i18n/translate.h"
#include "protocol/errortext.h"
#include "protocol/frame.h"

#include <filesystem>
#include <system_error>

namespace lv::session {

namespace {

// "COM7 (/dev/pts/4) at 57600 baud", or why the port is not there at all.
struct PortDescription {
    std::string tried;   // what was tried, for the sentence
    std::string problem; // set when the port cannot be opened for a reason we can tell
};

PortDescription describePort(const doc::Json& screen, const protocol::SerialPortNames& ports, const Workspace& ws)
{
    // Com_port 7 gives "COM7". Zero or a negative value means no port and returns before any
    // lookup.
    const int number = doc::readInt(screen, "Com_port");
    const std::string com = "COM" + std::to_string(number);
    PortDescription d;
    if (number <= 0) {
        d.problem = tr("The screen has no serial port (COM0). Choose its port in the screen's parameters.");
        return d;
    }
    // The ports object maps the COM name to a device path; an empty path means that name has no
    // mapping.
    const std::string device = ports.deviceFor(com);
    if (device.empty()) {
        d.problem = formatText(tr("No device has the number %1 on this computer. Give it one in %2, section "
                                  "[Ports] (for example %1=/dev/ttyUSB0), or choose another port for the screen."),
                               {com, ws.folder().sysSetupIni().string()});
        return d;
    }
    d.tried = formatText(tr("%1 (%2) at %3 baud"), {com, device, std::to_string(doc::readInt(screen, "Com_baudrate"))});
    std::error_code ec;
    // This overload of exists reports errors through ec instead of throwing. When it returns
    // false, whether the path is missing or the check failed, problem is set and tried keeps its
    // description.
    if (!std::filesystem::exists(device, ec))
        d.problem = formatText(tr("%1 is %2, which does not exist: is the adapter plugged in? %3, section [Ports], "
                                  "can give %1 another device."),
                               {com, device, ws.folder().sysSetupIni().string()});
    return d;
}

std::string gprsNotRegistered(const std::string& id, const Gateway* gateway)
{
    // Without a gateway the endpoint is shown as "?".
    return formatText(tr("The GPRS terminal \"%1\" is not registered with the gateway on %2. Check the "
                         "modem's server address and port, that it is online, and the screen's GPRS "
                         "terminal number."),
                      {id, gateway ? gateway->endpointText() : std::string("?")});
}

} // namespace

std::string linkProblem(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                        int screen)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return {};
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    // Send mode 0 is serial and 1 is GPRS; every other value gets the network sentence.
    switch (doc::readInt(record, "Screen_SendMode")) {
    case 0:
        return describePort(record, ports, workspace).problem;
    case 1: {
        const std::string id = doc::readString(record, "Gprs_id");
        // The result is empty when the gateway reports the terminal online. A null gateway counts
        // as not registered.
        return gateway && gateway->isOnline(id) ? std::string() : gprsNotRegistered(id, gateway);
    }
    default:
        return tr("Screens on the network are not sent to by this program, nothing was sent!");
    }
}

std::string explainFailure(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                           int screen, const JobOutcome& outcome)
{
    // Only outcome state 1 with no refusal text is explained; any other state, or a refused job,
    // gives an empty string.
    if (outcome.state != 1 || !outcome.refusal.empty())
        return {};
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return {};
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const int sendMode = doc::readInt(record, "Screen_SendMode");
    // The time-out the job used, brought into its range as the job brought it.
    const int seconds = doc::answerTimeoutSeconds(record);
    const std::string address = std::to_string(doc::readInt(record, "Com_address"));

    std::string tried;
    if (sendMode == 0) {
        const PortDescription port = describePort(record, ports, workspace);
        // A port problem found now is reported in place of the link result.
        if (!port.problem.empty())
            return port.problem;
        tried = formatText(tr("Tried %1"), {port.tried});
    } else if (sendMode == 1) {
        const std::string id = doc::readString(record, "Gprs_id");
        const std::string endpoint = gateway ? gateway->endpointText() : std::string("?");
        if (!gateway || !gateway->isOnline(id))
            return gprsNotRegistered(id, gateway);
        tried = formatText(tr("Tried the GPRS terminal \"%1\" through the gateway on %2"), {id, endpoint});
    } else {
        // Modes other than serial and GPRS get no explanation here, unlike in linkProblem.
        return {};
    }

    using namespace protocol;
    // The link result picks the sentence. The five mismatch codes share one sentence about a
    // foreign or stale answer. Codes without a sentence of their own fall back to the protocol's
    // error text.
    switch (outcome.linkResult) {
    case kResultAccepted:
        return formatText(tr("%1: the controller answered but refused the command with status %2."),
                          {tried, std::to_string(outcome.status)});
    case kResultPortFailed:
        return formatText(tr("%1: the port could not be opened or failed during the exchange. Is another program "
                             "using it, and may this user open it (group dialout)?"),
                          {tried});
    case kResultNoAnswer:
        return formatText(tr("%1: no answer within %2 seconds. Check that the controller is switched on, the "
                             "cable or modem, the baud rate and the screen's address (%3)."),
                          {tried, std::to_string(seconds), address});
    case kResultBadFrame:
        return formatText(tr("%1: the answer was broken. Check the baud rate and the cable; another device may be "
                             "talking on the same line."),
                          {tried});
    case kResultSrcMismatch:
    case kResultDstMismatch:
    case kResultProtocolTypeMismatch:
    case kResultPhyTypeMismatch:
    case kResultSequenceMismatch:
        return formatText(tr("%1: another controller answered, or an answer to an earlier request. Check the "
                             "screen's address (%2) and that no two controllers on the line share it."),
                          {tried, address});
    case kResultGatewayRefused:
    case kResultGprsError:
        return formatText(tr("%1: the gateway could not pass the request on; the terminal may have gone offline."),
                          {tried});
    case kResultNoPort:
        return tr("The screen has no serial port (COM0). Choose its port in the screen's parameters.");
    default:
        return formatText(tr("%1: the exchange failed (%2)."), {tried, GetErrorText(outcome.linkResult)});
    }
}

} // namespace lv::session
