#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace lv::protocol {

// Waits for the time given, or less when a stop is asked for meanwhile (a
// job stopped by the operator, the program closing): every pause of a job
// goes through here, so that none of them holds a stop back. True when the
// whole time passed, false when the wait ended on a stop.
inline bool waitUnlessStopped(const std::stop_token& stop, std::chrono::steady_clock::duration duration)
{
    if (duration <= duration.zero())
        return !stop.stop_requested();
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

} // namespace lv::protocol
