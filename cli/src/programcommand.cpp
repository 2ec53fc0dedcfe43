// program share|unshare|delete-shared: the shared programs of the editor's
// tree context menu, through the same document changes.
#include "commands.h"

#include "document/sharing.h"
#include "i18n/translate.h"
#include "session/sharing.h"

#include <algorithm>

namespace lv::cli {

// Shares a program with other screens, unshares it, or deletes it everywhere it is shared. All
// three need --program, and the last two show the screens involved and ask before changing
// anything.
ExitCode programCommand(Context& c)
{
    const Options& o = c.options;
    const std::string what = o.words.size() >= 2 ? o.words[1] : std::string();
    if (what != "share" && what != "unshare" && what != "delete-shared") {
        c.console.error(tr("program share, program unshare or program delete-shared? See lumivarta-cli --help."));
        return ExitUsage;
    }
    if (!o.program) {
        c.console.error(tr("Name the program with --program P."));
        return ExitUsage;
    }
    session::Workspace workspace;
    int screen = -1;
    const doc::Json* programs = nullptr;
    // true here, unlike the read-only commands, because each subcommand changes the project.
    if (const ExitCode opened = openScreen(c, workspace, true, screen, &programs); opened != ExitOk)
        return opened;
    const int program = *o.program;
    // --program must be a position in the screen's program list.
    if (program < 0 || program >= static_cast<int>(programs->size())) {
        c.console.error(formatText(tr("Screen %1 has no program number %2."), {std::to_string(screen), std::to_string(program)}));
        return ExitRefused;
    }
    doc::Project& project = workspace.project();
    Status done;
    if (what == "share") {
        // A non-empty refusal stops the share before any screen is looked up.
        if (const std::string refusal = session::shareRefusal((*programs)[static_cast<size_t>(program)]); !refusal.empty()) {
            c.console.error(refusal);
            return ExitRefused;
        }
        // --all: every alike screen; --screens: those named.
        std::vector<int> with;
        // --all wins when both are given. With neither, with stays empty and is passed on as it
        // is.
        if (o.allScreens)
            with = doc::alikeScreens(project, screen);
        else if (o.screens) {
            std::string list = *o.screens;
            // Splits the list on commas. The loop runs while start <= size, so the item after the
            // last comma is read, and npos is clamped to the end. "0,Hall,,2" yields "0", "Hall"
            // and "2"; the empty item is skipped. The first name that cannot be found stops the
            // command before anything is shared.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string item = list.substr(start, comma - start);
                start = comma + 1;
                if (item.empty())
                    continue;
                Result<int> other = session::findScreen(project, item);
                if (!other) {
                    c.console.error(other.error());
                    return ExitRefused;
                }
                with.push_back(*other);
            }
        }
        done = doc::shareProgram(project, screen, program, with);
    } else {
        // The screens are listed before the prompt, so the operator sees what the change will
        // touch.
        const std::vector<int> screens = doc::sharedScreens(project, screen, program);
        std::string names;
        for (int s : screens)
            names += (names.empty() ? "" : ", ") + doc::readString(project.screens()[static_cast<size_t>(s)], "Screen_name");
        c.console.info(formatText(tr("The shared program is on: %1"), {names}));
        if (!confirmed(c, what == "unshare" ? N_("Unshare it and delete it from the other screens?")
                                            : N_("Continue to delete this shared program?")))
            return ExitRefused;
        // Both change every screen the program is shared with: unshare removes it from the others,
        // and delete removes it everywhere.
        done = what == "unshare" ? doc::unshareProgram(project, screen, program)
                                 : doc::deleteSharedProgram(project, screen, program);
    }
    if (!done) {
        c.console.error(done.error());
        return ExitRefused;
    }
    return ExitOk;
}

} // namespace lv::cli
