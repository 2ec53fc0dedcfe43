/*
 * Keeps, for each terminal id, one holder of an exclusive turn and a first-in-first-out line of
 * waiters. request queues a token, release and expire free a turn, and advance hands a free turn
 * to the next waiter. All state sits under one mutex. Grant callbacks are collected while it is
 * held and run only after it is dropped, so a callback may call back into these methods without
 * deadlocking. A holder of 0 stands for a free turn, and permits uses the holder and its deadline
 * to decide whether a token may use a terminal now.
 */
#include "gateway/leases.h"

#include <algorithm>
#include <vector>

namespace lv::gateway {

std::uint64_t Leases::request(const std::string& id, std::chrono::milliseconds hold, Granted onGranted)
{
    std::vector<Granted> calls;
    std::uint64_t token = 0;
    {
        std::lock_guard lock(m_mutex);
        token = m_next++;
        m_tokens.emplace(token, id);
        Terminal& t = m_terminals[id];
        // The hold is clamped to between 0 and kLongest, then kGrace is added. A negative request
        // such as -5 ms becomes 0 + kGrace.
        t.waiting.push_back({token, std::clamp(hold, std::chrono::milliseconds(0), kLongest) + kGrace, std::move(onGranted)});
        // A free terminal whose line holds only this waiter is granted at once, so onGranted runs
        // before request returns its token.
        advance(id, t, calls);
    }
    for (Granted& g : calls)
        if (g)
            g();
    return token;
}

void Leases::advance(const std::string& id, Terminal& t, std::vector<Granted>& calls)
{
    (void)id;
    // A turn is handed on only when nobody holds it and someone waits.
    if (t.holder != 0 || t.waiting.empty())
        return;
    Waiter w = std::move(t.waiting.front());
    t.waiting.pop_front();
    t.holder = w.token;
    // The deadline counts from the grant, not from the request, so time spent in line does not
    // shorten the turn.
    t.until = Clock::now() + w.hold;
    ++t.counts.exchanges;
    calls.push_back(std::move(w.granted));
}

void Leases::release(std::uint64_t token)
{
    std::vector<Granted> calls;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_tokens.find(token);
        if (found == m_tokens.end())
            return;
        const std::string id = found->second;
        m_tokens.erase(found);
        const auto it = m_terminals.find(id);
        if (it == m_terminals.end())
            return;
        Terminal& t = it->second;
        if (t.holder == token) {
            t.holder = 0;
            advance(id, t, calls);
        } else {
            // A token still in line just leaves it. The holder and the rest of the line stay as
            // they were.
            std::erase_if(t.waiting, [&](const Waiter& w) { return w.token == token; });
        }
    }
    for (Granted& g : calls)
        if (g)
            g();
}

bool Leases::permits(const std::string& id, std::uint64_t token) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_terminals.find(id);
    // A terminal nobody ever asked for is open to any token, including 0.
    if (it == m_terminals.end())
        return true;
    const Terminal& t = it->second;
    // Under the lock a free turn never coexists with waiters, because advance grants at once. Any
    // token is allowed only while the line is empty.
    if (t.holder == 0)
        return t.waiting.empty();
    // Token 0 never matches a holder. A holder past its deadline is refused even before expire has
    // run.
    return token != 0 && t.holder == token && Clock::now() < t.until;
}

void Leases::expire()
{
    std::vector<Granted> calls;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        for (auto& [id, t] : m_terminals) {
            if (t.holder != 0 && now >= t.until) {
                // Dropping the token turns a later release of it into a no-op, so it cannot free
                // the next holder's turn.
                m_tokens.erase(t.holder);
                t.holder = 0;
                ++t.counts.expired;
                advance(id, t, calls);
            }
        }
    }
    for (Granted& g : calls)
        if (g)
            g();
}

std::map<std::string, Leases::TerminalCounts> Leases::counts() const
{
    std::lock_guard lock(m_mutex);
    std::map<std::string, TerminalCounts> out;
    for (const auto& [id, t] : m_terminals) {
        TerminalCounts c = t.counts;
        // waiting and busy are read at snapshot time; the other counts accumulate.
        c.waiting = t.waiting.size();
        c.busy = t.holder != 0;
        out.emplace(id, c);
    }
    return out;
}

} // namespace lv::gateway
