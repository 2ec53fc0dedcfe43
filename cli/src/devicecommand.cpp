// device: one command to a screen's controller, guarded by an access code
// and a confirmation where the editor guards it.
#include "commands.h"

#include "session/devicejobs.h"

#include "i18n/translate.h"
#include "platform/process.h"

#include <cstdio>
#include <iostream>

namespace lv::cli {

namespace {

// The access code: --code, or typed at a terminal (not shown on screen
// would need a terminal mode change; the prompt says what is asked).
bool accessGranted(Context& c, const session::Workspace& workspace, const session::DeviceCommandInfo& info)
{
    if (info.accessLevels.empty())
        return true;
    std::string typed;
    if (c.options.code) {
        typed = *c.options.code;
    } else if (platform::standardInputIsTerminal()) {
        std::fprintf(stderr, "%s: ", tr("Please Enter the Password").c_str());
        std::getline(std::cin, typed);
    } else {
        c.console.error(tr("This command needs an access code: give it with --code."));
        return false;
    }
    if (session::accessCodeAccepted(workspace, info, typed))
        return true;
    c.console.error(tr("Password Wrong!"));
    return false;
}

} // namespace

bool confirmed(Context& c, const char* question)
{
    if (!question || c.options.yes)
        return true;
    if (!platform::standardInputIsTerminal()) {
        c.console.error(formatText(tr("%1 (answer with --yes)"), {tr(question)}));
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", tr(question).c_str());
    std::string line;
    std::getline(std::cin, line);
    return line == "y" || line == "Y" || line == "yes";
}

ExitCode deviceCommand(Context& c)
{
    const Options& o = c.options;
    if (o.words.size() < 2) {
        c.console.error(tr("Which device command? See lumivarta-cli --help."));
        return ExitUsage;
    }
    const std::string what = o.words[1];
    if (ExitCode code = ExitOk; serviceCommand(c, what, code))
        return code;
    const session::DeviceCommandInfo* info = session::findDeviceCommand(what);
    if (!info) {
        c.console.error(formatText(tr("device %1? See lumivarta-cli --help."), {what}));
        return ExitUsage;
    }
    const bool lock = info->command == session::DeviceCommand::LockProgram
        || info->command == session::DeviceCommand::UnlockProgram;
    session::DeviceCommandInput input;
    if (lock) {
        input.program = o.words.size() >= 3 ? wholeNumber(o.words[2]).value_or(-1) : -1;
        if (input.program < 0) {
            c.console.error(formatText(tr("device %1 needs the position of one of the screen's programs (from 0)."),
                                       {what}));
            return ExitRefused;
        }
    }

    // A lock is written back into the screen list: the folder's lock is held
    // from the load to that save.
    session::Workspace workspace;
    int s = -1;
    if (const ExitCode opened = openScreen(c, workspace, lock, s); opened != ExitOk)
        return opened;
    if (!accessGranted(c, workspace, *info) || !confirmed(c, info->confirmation))
        return ExitRefused;
    // Direct: the parameters go to the broadcast address, to the one
    // controller on the line whatever its address; only the parameters code
    // opens that, and only after the second question.
    const bool direct = o.direct && info->command == session::DeviceCommand::WriteParameters;
    if (o.direct && !direct) {
        c.console.error(tr("--direct is for params-write only."));
        return ExitUsage;
    }
    if (direct) {
        if (!o.code || session::screenParametersAccess(workspace, *o.code) != session::ParametersDialogAccess::Direct) {
            c.console.error(tr("Password Wrong!"));
            return ExitRefused;
        }
        if (!confirmed(c, N_("Set screen parameters using the serial port, please ensure that the computer serial "
                             "port to connect online to connect only one screen, continue?")))
            return ExitRefused;
    }
    Result<session::Job> job = session::buildDeviceJob(workspace, s, info->command, input);
    if (!job) {
        c.console.error(job.error());
        return ExitRefused;
    }
    job->directMode = direct;
    return runJob(c, workspace, s, std::move(job.value()));
}

} // namespace lv::cli
