#pragma once

#include "session/sendservice.h"
#include "session/workspace.h"

#include "protocol/seriallink.h"

#include <string>

namespace lv::session {

class Gateway;

// After a failed job, one line for the operator beside the status text: the
// row of the advice table (advice.h) for the code it ended on, filled in for
// the screen. Empty when the job did not end on a code.
std::string explainFailure(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                           int screen, const JobOutcome& outcome);

// Before a job: why the screen's link cannot be used now (a port with no
// device, a GPRS terminal not registered, a network screen), or empty. The
// dry run of the multi-screen send asks this instead of sending.
std::string linkProblem(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                        int screen);

} // namespace lv::session
