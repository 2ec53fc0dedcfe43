/*
 * Runs a function in the thread that built the handoff object. It calls the function directly when
 * already in that thread, and otherwise queues it there and blocks until it has run.
 */
#include "platform/uithreadhandoff.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace lv::platform {

UiThreadHandOff::UiThreadHandOff()
    : m_context(std::make_unique<QObject>())
{
}

UiThreadHandOff::~UiThreadHandOff() = default;

void UiThreadHandOff::run(const std::function<void()>& f)
{
    if (QThread::currentThread() == m_context->thread()) {
        f();
        return;
    }
    // The caller blocks until f has run, so capturing f by reference is enough. That thread's
    // event loop must run for this call to return.
    QMetaObject::invokeMethod(m_context.get(), [&f] { f(); }, Qt::BlockingQueuedConnection);
}

} // namespace lv::platform
