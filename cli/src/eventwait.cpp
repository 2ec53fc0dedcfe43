#include "eventwait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>


namespace lv::cli {

namespace {

std::atomic<int> g_interrupts{0};

void onInterrupt(int signal)
{
    if (g_interrupts.fetch_add(1) > 0) {
        // The second Ctrl+C: the operator wants out now.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// How often a wait looks at the interrupt flag: a signal handler may not wake
// the event loop itself.
constexpr int kInterruptCheckMs = 100;

} // namespace

void watchInterrupts()
{
    g_interrupts = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted()
{
    return g_interrupts.load() > 0;
}

void runUntil(const std::function<bool()>& done, const std::function<void()>& onInterruptCalled)
{
    QEventLoop loop;
    QTimer tick;
    tick.start(kInterruptCheckMs);
    bool told = false;
    while (!done()) {
        if (interrupted() && !told) {
            told = true;
            if (onInterruptCalled)
                onInterruptCalled();
            continue;
        }
        // Blocks until an event comes: a job's report, or the tick.
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace lv::cli
