#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lv::gateway {

// Whose turn it is with each terminal. An exchange (a request and its answer)
// holds its terminal from its turn until it ends, so that the frames of two
// senders never interleave; others wait in the order they asked. A turn is
// held at most for the time the exchange asked for: a sender that stalls
// cannot keep the terminal from the next in line.
class Leases {
public:
    using Clock = std::chrono::steady_clock;
    using Granted = std::function<void()>;
    static constexpr std::chrono::milliseconds kGrace{1000};
    static constexpr std::chrono::milliseconds kLongest{10 * 60 * 1000};

    // Asks for a turn with the terminal for `hold`; onGranted runs (on the
    // thread that frees the terminal, or right here) once it is this turn's.
    // Returns the turn's token, never 0.
    std::uint64_t request(const std::string& id, std::chrono::milliseconds hold, Granted onGranted);
    // Ends a turn, held or still waited for.
    void release(std::uint64_t token);
    // Whether the bearer of token may talk to the terminal now: it holds the
    // turn, or nobody does and nobody waits.
    bool permits(const std::string& id, std::uint64_t token) const;
    // Ends the turns held past their time.
    void expire();

    struct TerminalCounts {
        std::uint64_t exchanges = 0; // turns given
        std::uint64_t expired = 0;   // turns ended by the clock
        std::size_t waiting = 0;
        bool busy = false;
    };
    std::map<std::string, TerminalCounts> counts() const;

private:
    struct Waiter {
        std::uint64_t token;
        std::chrono::milliseconds hold;
        Granted granted;
    };
    struct Terminal {
        std::uint64_t holder = 0;
        Clock::time_point until{};
        std::deque<Waiter> waiting;
        TerminalCounts counts;
    };
    // Gives the terminal to the next in line when it is free; the calls to
    // make once the lock is let go are added to `calls`.
    void advance(const std::string& id, Terminal& t, std::vector<Granted>& calls);

    mutable std::mutex m_mutex;
    std::uint64_t m_next = 1;
    std::unordered_map<std::string, Terminal> m_terminals;
    std::unordered_map<std::uint64_t, std::string> m_tokens; // token -> terminal
};

} // namespace lv::gateway
