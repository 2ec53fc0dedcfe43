#pragma once

#include "session/sendservice.h"
#include "session/workspace.h"

#include "platform/result.h"

namespace lv::session {

// The job that sends a screen's dynamic data block (every dynamic area of its
// programs) under command 0xA306, or with clearAll the block that clears
// every dynamic area of the controller. Refused when a ticked program has
// overlapping areas (not for the clear-all, which carries no area), or when
// the block cannot be built. The documents are not changed.
Result<Job> DynamicDataJob(Workspace& workspace, int screen, bool clearAll);

} // namespace lv::session
