#pragma once

#include "session/sendservice.h"
#include "session/workspace.h"

#include "protocol/seriallink.h"

#include <string>

namespace lv::session {

class Gateway;

// After a failed job, one line for the operator beside the status text:
// what was tried (the port and the device it maps to, or the GPRS terminal
// and the gateway's address) and what the result means and what to check.
// Empty when the job did not fail on the link or the controller.
std::string explainFailure(const Workspace& workspace, const protocol::SerialPortNames& ports, const Gateway* gateway,
                           int screen, const JobOutcome& outcome);

} // namespace lv::session
