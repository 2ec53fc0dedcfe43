#pragma once

#include "session/sendservice.h"
#include "session/workspace.h"

#include "document/accesscodes.h"
#include "platform/result.h"

#include <QDateTime>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// The one-shot commands an operator sends to a screen's controller from the
// Setup menu, the toolbar, the program page or the command line.
enum class DeviceCommand {
    Ping,
    CorrectTime,
    TurnOn,
    TurnOff,
    Brightness,
    Timer,
    CancelTimer,
    ReadParameters,
    WriteParameters,
    ControllerReset,
    Format,
    LockProgram,   // the screen plays only the given program
    UnlockProgram, // the screen plays all its programs again
};

// What a command is: the job it becomes, the code that guards it and the
// question asked before it is sent.
struct DeviceCommandInfo {
    DeviceCommand command;
    const char* name;          // the command line's word: "ping", "time", ...
    int jobCode;
    std::uint8_t requesterKind;
    const char* caption;       // English message identifier; translated when the job starts
    std::vector<doc::AccessLevel> accessLevels; // any of these codes opens it; none: not guarded
    const char* confirmation;  // English message identifier, or nullptr
};

std::span<const DeviceCommandInfo> deviceCommands();
const DeviceCommandInfo& deviceCommandInfo(DeviceCommand command);
const DeviceCommandInfo* findDeviceCommand(std::string_view name);

// Whether the typed code opens a command (any of its levels), with the codes
// of the program folder's SysSetup.ini.
bool accessCodeAccepted(const Workspace& workspace, const DeviceCommandInfo& command, std::string_view typed);

// What a command needs besides the screen.
struct DeviceCommandInput {
    QDateTime now = QDateTime::currentDateTime(); // "Correct Time" sends the computer's clock
    int program = -1;                             // the program to lock, from 0
};

// How the typed code opens the screen parameters dialog: the service code in
// normal mode, the parameters code in direct mode (every command broadcast to
// the one controller on the line), anything else not at all.
enum class ParametersDialogAccess { Refused, Normal, Direct };
ParametersDialogAccess screenParametersAccess(const Workspace& workspace, std::string_view typed);

// The job for a command on a screen: its payload built from the screen's
// record, its caption translated. Fails (with the operator's message) when
// the command cannot be built: no such program to lock, for instance.
Result<Job> buildDeviceJob(Workspace& workspace, int screen, DeviceCommand command,
                           const DeviceCommandInput& input = {});

// "P007": the controller's name of a screen's program.
std::string programFileName(int position);

// The program page's lock button: unlock when the screen is locked on this
// program, lock otherwise.
DeviceCommand lockButtonCommand(const doc::Json& screenRecord, int program);

} // namespace lv::session
