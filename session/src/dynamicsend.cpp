/*
 * Builds the Job that sends a screen's dynamic-area data, compiled from the project. Unless every
 * area is being cleared, the call first refuses checked programs whose areas overlap and lists
 * which ones. A compile error becomes the failure text. Otherwise the compiled bytes become the
 * payload, sent with requester kind 0.
 */
#include "session/dynamicsend.h"

#include "session/programrules.h"

#include "compiler/program.h"
#include "i18n/translate.h"
#include "protocol/commands.h"

namespace lv::session {

Result<Job> DynamicDataJob(Workspace& workspace, int screen, bool clearAll)
{
    if (screen < 0 || screen >= workspace.project().screenCount())
        return fail(tr("Select a screen first."));
    if (!clearAll && AnyCheckedProgramOverlaps(workspace.project().programs(screen)))
        return fail(tr("The selected area within the overlap on this screen,please re-edit!") + "\n"
                    + CheckedOverlapDetail(workspace.project().programs(screen)));
    compiler::CompileResult r =
        compiler::CompileDynamicData(workspace.project(), screen, clearAll, workspace.compileOptions());
    if (!r.ok())
        return fail(r.error);
    Job job;
    job.jobCode = protocol::cmd::kDynamicData;
    job.requesterKind = 0;
    job.caption = tr("Send dynamci area data");
    job.payload = std::move(r.bytes);
    return job;
}

} // namespace lv::session
