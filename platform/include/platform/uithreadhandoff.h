#pragma once

#include <functional>
#include <memory>

class QObject;

namespace lv::platform {

// Runs calls on the thread it was made in and waits for them: how a worker
// thread (a send job) reaches the user-interface thread, which owns the
// documents and the windows. On its own thread it simply calls. The owning
// thread must run an event loop, or the caller waits for ever.
class UiThreadHandOff {
public:
    UiThreadHandOff();
    ~UiThreadHandOff();
    UiThreadHandOff(const UiThreadHandOff&) = delete;
    UiThreadHandOff& operator=(const UiThreadHandOff&) = delete;

    void run(const std::function<void()>& f);

private:
    std::unique_ptr<QObject> m_context;
};

} // namespace lv::platform
