#pragma once

#include <functional>

namespace lv::cli {

// Ctrl+C and SIGTERM while a command waits for its jobs: from now on they
// are noted rather than ending the process, so that the jobs can stop and
// say so. A second one ends the process at once, as the operator expects.
void watchInterrupts();
bool interrupted();

// Delivers this thread's events (the jobs' reports, the compiler's runs)
// until done() holds, sleeping while nothing happens: a wait that costs no
// processor time. onInterrupt is called once, when Ctrl+C or SIGTERM came.
void runUntil(const std::function<bool()>& done, const std::function<void()>& onInterrupt = {});

} // namespace lv::cli
