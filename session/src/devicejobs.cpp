/*
 * Holds the fixed table of device commands and turns a chosen command for one screen into a Job
 * ready to send. Each table row joins a command to its command-line name, job code, requester
 * kind, caption, the access levels that may run it and an optional confirmation question.
 * deviceCommandInfo and findDeviceCommand look rows up by command or by name. accessCodeAccepted
 * and screenParametersAccess compare a typed code with the codes read from the settings file.
 * buildDeviceJob copies a row into a Job and fills its payload from the screen record and the
 * caller's input.
 */
#include "session/devicejobs.h"

#include "document/operations.h"
#include "i18n/translate.h"
#include "protocol/commands.h"
#include "protocol/screencommands.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace lv::session {

namespace {

using doc::AccessLevel;
namespace job = protocol::job;

const std::vector<DeviceCommandInfo>& table()
{
    // The table is built once, on the first call, and lives for the rest of the run, so the
    // references and pointers handed out stay valid. A row with an empty access-level list needs
    // no code. Captions and questions are only marked with N_ here and are translated where they
    // are used.
    static const std::vector<DeviceCommandInfo> commands = {
        {DeviceCommand::Ping, "ping", protocol::cmd::kPing, 255, N_("Send Ping command"), {}, nullptr},
        {DeviceCommand::CorrectTime, "time", protocol::cmd::kSetClock, 255, N_("Sending correct time command"), {},
         nullptr},
        {DeviceCommand::TurnOn, "on", protocol::cmd::kScreenPower, 255, N_("Send turn on command"), {}, nullptr},
        {DeviceCommand::TurnOff, "off", protocol::cmd::kScreenPower, 255, N_("Send turn off command"), {}, nullptr},
        {DeviceCommand::Brightness, "brightness", job::kBrightness, 255, N_("Send brightness adjustment command"), {},
         nullptr},
        {DeviceCommand::Timer, "timer", protocol::cmd::kTimerOnOff, 255, N_("Sending timing on/off command"), {},
         nullptr},
        {DeviceCommand::CancelTimer, "timer-cancel", job::kCancelTimer, 255,
         N_("Sending cancel timing on/off command"), {}, nullptr},
        {DeviceCommand::ReadParameters, "params-read", job::kReadFile, 255, N_("Read the current screen parameters"),
         {}, nullptr},
        {DeviceCommand::WriteParameters, "params-write", job::kFileTransfer, 1, N_("Send parameter data"),
         {AccessLevel::Service, AccessLevel::Parameters},
         N_("Reset controller on-screen reference information will be deleted all programs, clear timer switches to "
            "restore the maximum brightness, continue?")},
        {DeviceCommand::ControllerReset, "reset", protocol::cmd::kSystemReset, 255, N_("Send reset command"),
         {AccessLevel::Service},
         N_("System reset will delete all the parameters of the controller information and program information, "
            "continue?")},
        {DeviceCommand::Format, "format", protocol::cmd::kFormatStorage, 255, N_("Send format command"),
         {AccessLevel::Service},
         N_("System reset will format the controller information and program information, continue?")},
        {DeviceCommand::LockProgram, "lock", job::kLockProgram, 255, N_("Send lock program command"), {}, nullptr},
        {DeviceCommand::UnlockProgram, "unlock", job::kLockProgram, 255, N_("Send unlock program command"), {},
         nullptr},
    };
    return commands;
}

} // namespace

std::span<const DeviceCommandInfo> deviceCommands()
{
    return table();
}

const DeviceCommandInfo& deviceCommandInfo(DeviceCommand command)
{
    // This is a linear search. A command with no row gets the first row, the Ping entry, rather
    // than failing.
    for (const DeviceCommandInfo& info : table())
        if (info.command == command)
            return info;
    return table().front();
}

const DeviceCommandInfo* findDeviceCommand(std::string_view name)
{
    // The name must match exactly, for example "timer-cancel"; an unknown name gives nullptr.
    for (const DeviceCommandInfo& info : table())
        if (name == info.name)
            return &info;
    return nullptr;
}

bool accessCodeAccepted(const Workspace& workspace, const DeviceCommandInfo& command, std::string_view typed)
{
    if (command.accessLevels.empty())
        return true;
    // The codes are read again from the settings file on every call. A command that lists several
    // levels accepts the code of any one of them.
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(workspace.folder().sysSetupIni());
    return std::any_of(command.accessLevels.begin(), command.accessLevels.end(),
                       [&](AccessLevel level) { return codes.matches(level, typed); });
}

ParametersDialogAccess screenParametersAccess(const Workspace& workspace, std::string_view typed)
{
    const doc::AccessCodes codes = doc::AccessCodes::fromSettings(workspace.folder().sysSetupIni());
    // Service is tested first, so a code that matches both levels opens the dialog normally; only
    // the Parameters code alone gives Direct access.
    if (codes.matches(AccessLevel::Service, typed))
        return ParametersDialogAccess::Normal;
    if (codes.matches(AccessLevel::Parameters, typed))
        return ParametersDialogAccess::Direct;
    return ParametersDialogAccess::Refused;
}

DeviceCommand lockButtonCommand(const doc::Json& screenRecord, int program)
{
    // The button unlocks when the screen's stored lock names this program's file and locks
    // otherwise. For example, a stored "P002" with program 2 gives UnlockProgram.
    return doc::readString(screenRecord, "Screen_LockProgram") == programFileName(program) ? DeviceCommand::UnlockProgram
                                                                                         : DeviceCommand::LockProgram;
}

std::string programFileName(int position)
{
    char name[16];
    // The number is zero-padded to three digits: 7 gives "P007" and 42 gives "P042".
    // buildDeviceJob keeps positions at 999 or below, so the name stays four characters long.
    std::snprintf(name, sizeof name, "P%03d", position);
    return name;
}

Result<Job> buildDeviceJob(Workspace& workspace, int screen, DeviceCommand command, const DeviceCommandInput& input)
{
    doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return fail(tr("Select a screen first."));
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const DeviceCommandInfo& info = deviceCommandInfo(command);

    // The job starts with the row's job code, requester kind and translated caption; only the
    // Timer case replaces the code and caption afterwards.
    Job job;
    job.jobCode = info.jobCode;
    job.requesterKind = info.requesterKind;
    job.caption = tr(info.caption);
    job.preparationTexts = true;

    using namespace protocol;
    switch (command) {
    case DeviceCommand::Ping:
        job.payload = buildPing();
        break;
    case DeviceCommand::CorrectTime: {
        const QDate d = input.now.date();
        const QTime t = input.now.time();
        // The weekday comes from QDate::dayOfWeek, which counts Monday as 1 through Sunday as 7.
        job.payload = buildSetClock({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), d.dayOfWeek()});
        break;
    }
    case DeviceCommand::TurnOn:
    case DeviceCommand::TurnOff:
        // Both commands use the same power command; TurnOn sends 1 and TurnOff sends 2.
        job.payload = buildScreenPower(command == DeviceCommand::TurnOn ? 1 : 2);
        break;
    case DeviceCommand::Brightness:
        job.payload = buildBrightness(record);
        break;
    case DeviceCommand::Timer:
        // A screen whose timer was cancelled ("Cancel timing on/off" saved)
        // gets the cancel command, as the timer dialog sends it: its stored
        // groups are kept for later, not meant for the controller.
        if (!doc::timerSettings(record).enabled) {
            // The job takes the cancel row's job code and caption but keeps the Timer row's
            // requester kind, since both rows hold the same kind.
            const DeviceCommandInfo& cancel = deviceCommandInfo(DeviceCommand::CancelTimer);
            job.jobCode = cancel.jobCode;
            job.caption = tr(cancel.caption);
            job.payload = buildCancelTimer();
        } else {
            job.payload = buildTimerOnOff(record);
        }
        break;
    case DeviceCommand::CancelTimer:
        job.payload = buildCancelTimer();
        break;
    case DeviceCommand::ReadParameters:
        job.payload = buildReadFile(kScreenParameterFileName);
        break;
    case DeviceCommand::WriteParameters:
        // The parameter file is built from the whole screen list together with this screen's
        // Screen_src value. An empty result is taken as a failure.
        job.payload = buildScreenParameterFile(project.screens(), doc::readString(record, "Screen_src"));
        if (job.payload.empty())
            return fail(tr("The screen's parameters cannot be built."));
        break;
    case DeviceCommand::ControllerReset:
        job.payload = buildSystemReset();
        break;
    case DeviceCommand::Format:
        job.payload = buildFormatStorage();
        break;
    case DeviceCommand::LockProgram:
    case DeviceCommand::UnlockProgram: {
        const doc::Json* programs = project.programs(screen);
        // The position must index the screen's program list and must also fit the three-digit file
        // name.
        if (input.program < 0 || !programs || input.program >= static_cast<int>(programs->size())
            || input.program > 999)
            return fail(tr("Select one of the screen's programs to lock or unlock."));
        const std::string name = programFileName(input.program);
        const bool lock = command == DeviceCommand::LockProgram;
        job.payload = buildLockProgram(lock, name);
        // lockValue carries the locked file name after a lock and is empty after an unlock.
        job.lockValue = lock ? name : std::string();
        break;
    }
    }
    return job;
}

} // namespace lv::session
