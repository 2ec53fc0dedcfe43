// advice: the advice table every failure is explained from, as the Markdown
// page docs/failures.md holds.
#include "commands.h"

#include "session/advice.h"

#include <cstdio>

namespace lv::cli {

ExitCode adviceCommand(Context& c)
{
    if (c.options.words.size() != 1) {
        c.console.error(tr("advice takes no arguments."));
        return ExitUsage;
    }
    std::fputs(session::adviceTableMarkdown().c_str(), stdout);
    return ExitOk;
}

} // namespace lv::cli
