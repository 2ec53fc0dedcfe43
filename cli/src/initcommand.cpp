// init: a first start, as the editor's, without a window.
#include "commands.h"

#include "document/json.h"
#include "i18n/translate.h"

#include <cstdio>

namespace lv::cli {

// create is true, so the program folder is made as on a first start. forWriting is true, so the
// folder's lock is held while it opens. The result is a JSON object or one line naming the folder
// and its screen count.
ExitCode initCommand(Context& c)
{
    session::Workspace workspace;
    if (const ExitCode opened = openWorkspace(c, workspace, true, true); opened != ExitOk)
        return opened;
    if (c.options.json)
        std::printf("%s\n", doc::Json({{"ok", true}, {"programFolder", workspace.folder().root.string()},
                                       {"screens", workspace.project().screenCount()}})
                                .dump(2)
                                .c_str());
    else
        c.console.info(formatText(tr("Program folder %1 is ready: %2 screen(s)."),
                                  {workspace.folder().root.string(), std::to_string(workspace.project().screenCount())}));
    return ExitOk;
}

} // namespace lv::cli
