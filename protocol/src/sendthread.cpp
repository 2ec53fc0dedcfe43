#include "sendjob.h"

#include "protocol/commands.h"
#include "protocol/stopwait.h"
#include "protocol/transferfiles.h"

#include "document/settings.h"
#include "i18n/translate.h"

#include <algorithm>
#include <charconv>

namespace lv::protocol {

// ---- Progress texts ----

std::string UnderWayText(std::string_view t)
{
    return std::string(t) + tr("......");
}

std::string SuccessText(std::string_view t)
{
    return std::string(t) + tr(" Successfully!");
}

std::string CompletedText(std::string_view t)
{
    return std::string(t) + tr(" Completed!");
}

std::string FailureText(std::string_view t, int status)
{
    return std::string(t) + tr(" failed!") + "(\"" + GetErrorText(status) + "\")";
}

std::string BlockText(std::string_view caption, int k, int n)
{
    return std::string(caption) + "(" + std::to_string(k) + "/" + std::to_string(n) + ")";
}

std::string FormatText(std::string text, std::string_view argument)
{
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string PortFailureText(std::string_view portName)
{
    return FormatText(tr("Open the serial port (%s) failed!"), portName);
}

int BlockPercent(int k, int n)
{
    if (n <= 0)
        return 100;
    // Banker's rounding of k * 100 / n, in integers.
    const long long scaled = static_cast<long long>(k) * 100;
    long long q = scaled / n;
    const long long r = scaled % n;
    if (2 * r > n || (2 * r == n && q % 2 == 1))
        ++q;
    return static_cast<int>(std::clamp<long long>(q, 0, 100));
}

std::string EstablishingText()
{
    return tr("Establishing the communication of the controller");
}

std::string StoppedText(std::string_view t)
{
    return std::string(t) + tr(" stopped by the operator.");
}

std::string RetryText(std::string_view t, int next, int attempts)
{
    // No code here: the advice beside it says what the failure means.
    return std::string(t)
        + formatText(tr(" failed, retrying (attempt %1 of %2)"), {std::to_string(next), std::to_string(attempts)});
}

std::string BadCrcAcceptedText()
{
    return tr("An answer with a wrong CRC was accepted (CheckAnswerCrc=0)");
}


bool checkAnswerCrc(const std::filesystem::path& sysSetupIni)
{
    std::string value = doc::readIniValue(sysSetupIni, "Com", "CheckAnswerCrc").value_or("1");
    std::erase_if(value, [](char c) { return c == ' ' || c == '\t'; });
    int number = 1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return !(error == std::errc() && end == value.data() + value.size() && number == 0);
}

// ---- The job's loop ----

TSendThread::TSendThread(Sender& owner, SendRequest request, std::vector<tagSendThread>& items)
    : m_owner(owner)
    , m_env(owner.environment())
    , m_request(std::move(request))
    , m_items(items)
    , m_observer(m_request.observer ? m_request.observer : &m_nullObserver)
    , m_head(m_request.head)
    , m_caption(m_request.caption)
{
}

void TSendThread::start()
{
    m_thread.reset(QThread::create([this] { Execute(); }));
    m_thread->start();
}

void TSendThread::join()
{
    if (m_thread)
        m_thread->wait();
}

void TSendThread::Execute()
{
    try {
        // The only place that tells the links apart: the screen's send mode
        // picks the backend, which carries everything that differs.
        switch (m_request.sendMode) {
        case 0: m_link = makeSerialBackend(m_env, m_request); break;
        case 1: m_link = makeGprsBackend(m_env, m_request, m_head); break;
        default:
            // The program has no network link of its own; the operator is
            // told so rather than left with a job that never reports.
            finish(1, tr("Screens on the network are not sent to by this program, nothing was sent!"), 0);
            break;
        }
        if (m_link) {
            m_link->exchange().setStopToken(m_stop.get_token());
            // Settings brought into their range are said before anything is sent.
            if (!m_link->warnings().empty())
                m_observer->handOff([&] {
                    for (const std::string& warning : m_link->warnings())
                        m_observer->settingWarning(currentScreenIndex(), warning);
                });
            m_link->run(*this);
        }
    } catch (...) {
        // Nothing a job meets may end the program: it ends the job.
        finish(1, FailureText(m_caption, m_lastStatus), 0);
    }
    if (!m_ended)
        endNotSent();
    m_owner.jobEnded(this);
}

int TSendThread::currentScreenIndex() const
{
    // Looked up each time: screens may have been added, deleted or reloaded
    // meanwhile; the item that names this job is the screen's, wherever it is now.
    const int screen = m_request.screenIndex;
    if (screen >= 0 && static_cast<std::size_t>(screen) < m_items.size() && m_items[screen].thread.load() == this)
        return screen;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].thread.load() == this)
            return static_cast<int>(i);
    return -1;
}

void TSendThread::withItem(const std::function<void(tagSendThread&)>& f)
{
    // An item that no longer names this job is not ours to write.
    if (const int screen = currentScreenIndex(); screen >= 0)
        f(m_items[static_cast<std::size_t>(screen)]);
}

void TSendThread::pause(std::chrono::milliseconds ms)
{
    if (ms.count() <= 0)
        return;
    if (m_env.pause)
        m_env.pause(ms);
    else
        waitUnlessStopped(m_stop.get_token(), ms);
}

void TSendThread::report(const std::string& text, int percent)
{
    // After its end (a stop) the job's flow may still unwind: nothing more is told.
    if (m_ended)
        return;
    m_percent = percent;
    const tagSendStatus status{percent, text};
    m_observer->handOff([&] {
        if (const int screen = currentScreenIndex(); screen >= 0)
            m_observer->progress(screen, status);
        if (m_request.onProgress)
            m_request.onProgress(status);
    });
}

void TSendThread::reportRetry(std::string_view text, const Reply& failed, int next, int percent)
{
    if (m_ended)
        return;
    m_percent = percent;
    tagSendStatus status{percent, RetryText(text, next, m_link->attempts())};
    status.nextAttempt = next;
    status.attempts = m_link->attempts();
    status.failedStatus = failed.status;
    status.failedResult = failed.result;
    m_observer->handOff([&] {
        if (const int screen = currentScreenIndex(); screen >= 0)
            m_observer->progress(screen, status);
        if (m_request.onProgress)
            m_request.onProgress(status);
    });
}

void TSendThread::storeAnswer(const Bytes& answer)
{
    m_observer->handOff([&] {
        withItem([&](tagSendThread& item) {
            item.answer = answer;
            item.answerLength = static_cast<int>(answer.size());
        });
    });
}

void TSendThread::setItemJobCode(int jobCode)
{
    m_observer->handOff([&] { withItem([&](tagSendThread& item) { item.jobCode = jobCode; }); });
}

void TSendThread::finish(std::uint8_t state, const std::string& text, int percent)
{
    if (m_ended)
        return;
    m_ended = true;
    // A job the operator stopped did not fail on its last exchange: whatever
    // that exchange ended with (an attempt cut short, a pause interrupted) is
    // not the job's end, and carries no advice.
    const bool stopped = state == 1 && m_stop.stop_requested();
    if (stopped) {
        m_lastStatus = 0;
        m_lastResult = kResultAccepted;
    }
    const tagSendStatus status{percent, stopped ? StoppedText(m_caption) : text};
    // One hand-off, so the front end sees the final state, the last report and
    // the idle screen together.
    m_observer->handOff([&] {
        withItem([&](tagSendThread& item) {
            item.status = m_lastStatus;
            item.linkResult = m_lastResult;
            item.state = state;
        });
        if (const int screen = currentScreenIndex(); screen >= 0)
            m_observer->progress(screen, status);
        withItem([&](tagSendThread& item) { item.thread = nullptr; });
        if (m_request.onProgress)
            m_request.onProgress(status);
        if (m_request.onEnded)
            m_request.onEnded({state, m_lastStatus, m_lastResult, status.text, stopped});
    });
}

void TSendThread::endWithLinkFailure()
{
    finish(1, m_link->endText(), 0);
}

void TSendThread::endNotSent()
{
    // A job that this link cannot carry still ends visibly: an operator who
    // pressed a button is told that nothing went out.
    finish(1, tr("This command cannot be sent over this link, nothing was sent!"), 0);
}

TSendThread::Reply TSendThread::exchangeOnce(const Bytes& payload, std::uint16_t statusCommand)
{
    Reply reply;
    const auto stopped = [&] {
        // The job ends here with its own text; what the flow does with the
        // failed reply afterwards is not shown (a job ends once).
        finish(1, StoppedText(m_caption), m_percent);
        reply.result = kResultNoAnswer;
        reply.status = kResultNoAnswer;
        return reply;
    };
    if (stopRequested())
        return stopped();
    reply.head = m_answerHead;
    reply.result = m_link->exchange().exchange(m_head, payload, reply.head, reply.payload);
    // A stop that cut the exchange short: whatever came back is not its answer.
    if (stopRequested())
        return stopped();
    if (m_link->exchange().tookWrongCrc())
        report(BadCrcAcceptedText(), m_percent);
    m_answerHead = reply.head;
    reply.status = reply.result == kResultAccepted ? GetAnswerStatus(statusCommand, reply.payload) : reply.result;
    m_lastStatus = reply.status;
    m_lastResult = reply.result;
    return reply;
}

TSendThread::Reply TSendThread::attempts(const Bytes& payload, std::uint16_t statusCommand,
                                         const std::function<void()>& before,
                                         const std::function<void(const Reply&)>& failed,
                                         std::chrono::milliseconds pauseAfter)
{
    Reply reply;
    for (int attempt = 0; attempt < m_link->attempts(); ++attempt) {
        if (attempt > 0)
            pause(m_link->retryPause());
        if (before)
            before();
        reply = exchangeOnce(payload, statusCommand);
        pause(pauseAfter);
        if (reply.ok() || linkFailed(reply))
            return reply;
        // The last failure is the job's end, which says it once.
        if (failed && attempt + 1 < m_link->attempts()) {
            m_nextAttempt = attempt + 2;
            failed(reply);
        }
    }
    return reply;
}

// ---- Sender ----

namespace {

class NullObserver : public SendObserver {
public:
    void progress(int, const tagSendStatus&) override {}
};

} // namespace

Sender::Sender(SendEnvironment environment)
    : m_environment(std::move(environment))
{
}

Sender::~Sender()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [&] { return m_running.empty(); });
    lock.unlock();
    reap();
}

void Sender::reap()
{
    std::vector<std::unique_ptr<TSendThread>> done;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_finished);
    }
    for (auto& job : done)
        job->join();
}

void Sender::jobEnded(TSendThread* job)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_running.begin(), m_running.end(), [&](const auto& p) { return p.get() == job; });
    if (it != m_running.end()) {
        m_finished.push_back(std::move(*it));
        m_running.erase(it);
    }
    m_ended.notify_all();
}

void Sender::stopAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto& job : m_running)
        job->requestStop();
}

void Sender::stop(const void* requester)
{
    std::lock_guard lock(m_mutex);
    for (const auto& job : m_running)
        if (job->request().requester == requester)
            job->requestStop();
}

int Sender::runningJobs() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_running.size());
}

bool Sender::waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& pump)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool idle = false;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            const auto slice = pump ? std::chrono::milliseconds(5) : timeout;
            idle = m_ended.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + slice),
                                      [&] { return m_running.empty(); });
        }
        if (idle || std::chrono::steady_clock::now() >= deadline)
            break;
        if (pump)
            pump();
    }
    reap();
    return idle;
}

bool Sender::StartSend(SendRequest request, std::vector<tagSendThread>& items)
{
    reap();
    const int screen = request.screenIndex;
    NullObserver nobody;
    SendObserver* observer = request.observer ? request.observer : &nobody;
    const bool quiet = request.quiet;
    auto job = std::make_unique<TSendThread>(*this, std::move(request), items);
    const SendRequest& r = job->request();

    // The item is read and written where the jobs write theirs.
    enum { Outside, Busy, Started } outcome = Outside;
    observer->handOff([&] {
        if (screen < 0 || static_cast<std::size_t>(screen) >= items.size())
            return;
        tagSendThread& item = items[screen];
        if (item.thread.load() != nullptr) {
            item.state = 0;
            observer->progress(screen, {0, tr("Is to the LED communication, please try again later!")});
            outcome = Busy;
            return;
        }
        item.requester = r.requester;
        item.screenIndex = screen;
        item.jobCode = r.jobCode;
        item.requesterKind = r.requesterKind;
        item.targetPath = r.targetPath;
        item.saveFlag = r.saveFlag;
        item.state = 0;
        item.thread = job.get();
        outcome = Started;
    });
    if (outcome != Started)
        return outcome == Outside;
    if (!quiet)
        observer->jobStarting(screen);

    TSendThread* raw = job.get();
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(std::move(job));
    }
    raw->start();
    return true;
}

} // namespace lv::protocol
