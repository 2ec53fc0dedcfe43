// send: the ticked programs, the dynamic programs, or the dynamic data block.
#include "commands.h"

#include "session/dynamicsend.h"

#include "i18n/translate.h"

namespace lv::cli {

// Routes a send to one screen or to several. One screen takes the ticked programs, the dynamic
// programs, or the dynamic data block (which can be cleared); several screens go to
// sendManyCommand.
ExitCode sendCommand(Context& c)
{
    const Options& o = c.options;
    if (o.words.size() < 2) {
        c.console.error(tr("Send what? programs, dynamic-program, dynamic, dynamic-clear, or to several screens "
                           "programs, on, off, time, timer or brightness."));
        return ExitUsage;
    }
    const std::string what = o.words[1];
    // Any option that names screens sends there too, so "send programs --all" goes to several
    // screens, as do words that only exist for several screens.
    if (o.screens || o.allScreens || o.checkedScreens || o.changedScreens || what == "on" || what == "off" || what == "time"
        || what == "timer" || what == "brightness")
        return sendManyCommand(c);
    if (what != "programs" && what != "dynamic-program" && what != "dynamic" && what != "dynamic-clear") {
        c.console.error(
            formatText(tr("Send %1? It is one of programs, dynamic-program, dynamic, dynamic-clear."), {what}));
        return ExitUsage;
    }
    session::Workspace workspace;
    int s = -1;
    const doc::Json* programs = nullptr;
    if (const ExitCode opened = openScreen(c, workspace, false, s, &programs); opened != ExitOk)
        return opened;
    // Both kinds of program send go through runJob with no job of their own; the last argument
    // tells dynamic programs apart from ticked ones.
    if (what == "programs" || what == "dynamic-program")
        return runJob(c, workspace, s, {}, true, what == "dynamic-program");

    // dynamic-clear builds the same data job with the clear flag set.
    Result<session::Job> job = session::DynamicDataJob(workspace, s, what == "dynamic-clear");
    if (!job) {
        c.console.error(job.error());
        return ExitRefused;
    }
    return runJob(c, workspace, s, std::move(job.value()));
}

} // namespace lv::cli
