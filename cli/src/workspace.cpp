// Opening the program folder, and finding the screen a command names.
#include "commands.h"

#include "i18n/translate.h"

namespace lv::cli {

// Opens the program folder with the command line's root, lock wait and create/write flags. It then
// prints every notice the open gathered and turns the open's failure into an exit code. The caller
// must test for ExitOk before using the workspace.
ExitCode openWorkspace(Context& c, session::Workspace& workspace, bool create, bool forWriting)
{
    session::OpenOptions options;
    options.root = c.options.root;
    options.create = create;
    options.forWriting = forWriting;
    // waitSeconds becomes the lock wait. The callback below reports each wait on the status line,
    // and an empty holder name is shown as "another process".
    options.lockWait = std::chrono::seconds(c.options.waitSeconds);
    options.waitingForLock = [&c](const std::string& holder) {
        c.console.status(0, formatText(tr("Waiting for %1 to finish with the program folder..."),
                                       {holder.empty() ? tr("another process") : holder}));
    };
    const session::OpenFailure failure = workspace.open(options);
    // Ends the status line that the lock wait may have left, before the notices and errors are
    // printed.
    c.console.finish();
    // Notices are printed even when the open failed. Error and Warning keep their own channels,
    // and any other severity is printed as info.
    for (const session::Notice& notice : workspace.notices()) {
        if (notice.severity == session::Notice::Severity::Error)
            c.console.error(notice.text);
        else if (notice.severity == session::Notice::Severity::Warning)
            c.console.warning(notice.text);
        else
            c.console.info(notice.text);
    }
    switch (failure) {
    case session::OpenFailure::None:
        return ExitOk;
    case session::OpenFailure::NotAProgramFolder:
        c.console.error(workspace.failureText());
        return ExitRefused;
    case session::OpenFailure::FolderUnusable:
    case session::OpenFailure::SaveFailed:
        c.console.error(workspace.failureText());
        return ExitFailure;
    case session::OpenFailure::Locked:
        c.console.error(workspace.failureText());
        return ExitBusy;
    case session::OpenFailure::DocumentUnreadable:
        c.console.error(workspace.failureText());
        return ExitDocument;
    }
    // Reached only for a failure value that none of the cases above covers.
    return ExitFailure;
}

int selectedScreen(Context& c, const session::Workspace& workspace)
{
    // --address wins over --screen. With neither given, the result is a failure whose text tells
    // the user how to name the screen.
    Result<int> screen = c.options.address ? session::findScreenByAddress(workspace.project(), *c.options.address)
        : c.options.screen                 ? session::findScreen(workspace.project(), *c.options.screen)
                                           : Result<int>(fail(tr("Name the screen with --screen S (its position from "
                                                                 "0, or its name) or --address N.")));
    if (!screen) {
        c.console.error(screen.error());
        // -1 marks "no screen". openScreen tests for any negative value.
        return -1;
    }
    return *screen;
}

ExitCode openScreen(Context& c, session::Workspace& workspace, bool forWriting, int& screen,
                    const doc::Json** programs)
{
    // Opened with create false, so a command that needs a screen never makes a missing folder.
    if (const ExitCode opened = openWorkspace(c, workspace, false, forWriting); opened != ExitOk)
        return opened;
    screen = selectedScreen(c, workspace);
    if (screen < 0)
        return ExitRefused;
    // A null programs pointer means the caller wants only the screen index, and the program
    // document is not read.
    if (!programs)
        return ExitOk;
    *programs = workspace.project().programs(screen);
    // A null document means it could not be read. The exit is then ExitDocument, with the screen
    // number and the project's description of the problem.
    if (!*programs) {
        c.console.error(formatText(tr("The program document of screen %1 cannot be read: %2"),
                                   {std::to_string(screen), workspace.project().programDocumentProblem(screen)}));
        return ExitDocument;
    }
    return ExitOk;
}

} // namespace lv::cli
