#pragma once

// One job on a thread of its own: the loop every flow shares (attempts,
// reports, storing the answer, the end of the job) and the flows both links
// run (sendthread.cpp, jobflows.cpp). What differs per link it asks of its
// LinkBackend (linkbackend.h).

#include "linkbackend.h"

#include "protocol/sendthread.h"

#include <QThread>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace lv::protocol {

// text with its first "%s" replaced by argument.
std::string FormatText(std::string text, std::string_view argument);

class TSendThread {
public:
    TSendThread(Sender& owner, SendRequest request, std::vector<tagSendThread>& items);

    const SendRequest& request() const { return m_request; }
    const SendEnvironment& environment() const { return m_env; }
    // The job's frame header: a copy of the request's, which the GPRS
    // identification changes for what follows.
    tagFrameHead& head() { return m_head; }
    const std::string& caption() const { return m_caption; }

    // A QThread rather than a bare thread: the serial port's notifiers need
    // a thread Qt knows, even though the job never runs an event loop.
    void start();
    void join();
    // The job ends within a fraction of a second: an exchange or a pause
    // under way is cut short, and the job ends failed, saying it was stopped.
    void requestStop() { m_stop.request_stop(); }
    // Where the job's screen is in the send items now (-1: gone). On the
    // thread that owns the items (inside a hand-off).
    int currentScreenIndex() const;

    // ---- The loop every flow shares ----

    struct Reply {
        int result = kResultNoAnswer;
        int status = 0;
        tagFrameHead head;
        Bytes payload;
        bool ok() const { return result == kResultAccepted && status == 0; }
    };
    // One exchange; the status is taken against statusCommand.
    Reply exchangeOnce(const Bytes& payload, std::uint16_t statusCommand);
    // Up to the link's attempts, the link's pause between them; before runs
    // ahead of each, failed after each failure. Stops at success, or at a
    // result that ends the job on this link.
    Reply attempts(const Bytes& payload, std::uint16_t statusCommand, const std::function<void()>& before,
                   const std::function<void(const Reply&)>& failed = {}, std::chrono::milliseconds pauseAfter = {});
    // Whether the reply ends the job at once (the serial port failed); then
    // endWithLinkFailure says so.
    bool linkFailed(const Reply& reply) const { return m_link->endsJob(reply.result); }
    void endWithLinkFailure();

    void report(const std::string& text, int percent);
    // An attempt that failed and is tried again (the next is number next):
    // said shortly, with the codes the session explains.
    void reportRetry(std::string_view text, const Reply& failed, int next, int percent);
    // The attempt attempts() tries next, for its failed callback.
    int nextAttempt() const { return m_nextAttempt; }
    // An end the job decides itself (not an answer's status byte).
    void setLastStatus(int status) { m_lastStatus = status; }
    void storeAnswer(const Bytes& answer);
    // The send item's job code, as the main window acts on it.
    void setItemJobCode(int jobCode);
    // Ends the job: the item's state and status, the last report, the idle screen.
    void finish(std::uint8_t state, const std::string& text, int percent);
    void endNotSent();
    // Every pause of a job; a stop ends it at once.
    void pause(std::chrono::milliseconds ms);
    bool stopRequested() const { return m_stop.stop_requested(); }

    // ---- The flows (jobflows.cpp); each ends the job on every path ----

    // The job by its code, over the link the job holds.
    void dispatch();
    // Has the user-interface side compile the programs; false when the job ended.
    bool convertPrograms(ProgramFiles& built);
    // Begin and blocks of every file marked for sending; false when the job ended.
    bool sendProgramFiles(const ProgramFiles& built);
    // Reads a file or directory by blocks after its length; false when the job ended.
    bool readBlocks(std::uint16_t blockCommand, std::uint32_t length, Bytes& data, bool reportBlocks);

private:
    void Execute();
    void singleCommand(bool dataAnswer);
    void readFile();
    void fileTransfer();
    void factoryReset();
    // Begin and blocks of one file; false when the job has ended on failure.
    bool beginFile(const std::string& name, std::uint8_t type, std::uint32_t length, FileWrite kind,
                   bool mayRetryDifferently);
    bool sendBlocks(const std::string& name, ByteView data, const std::string& caption, FileWrite kind,
                    tagSendStatus& lastSuccess);
    void withItem(const std::function<void(tagSendThread&)>& f);

    class NullObserver : public SendObserver {
    public:
        void progress(int, const tagSendStatus&) override {}
    };

    Sender& m_owner;
    const SendEnvironment& m_env;
    SendRequest m_request;
    std::vector<tagSendThread>& m_items;
    NullObserver m_nullObserver;
    SendObserver* m_observer;
    tagFrameHead m_head;
    std::string m_caption;

    std::unique_ptr<LinkBackend> m_link;
    tagFrameHead m_answerHead{};
    std::stop_source m_stop;
    int m_lastStatus = 0;
    int m_lastResult = 11; // the last exchange's result, for the operator's explanation
    int m_percent = 0; // of the last report
    int m_nextAttempt = 0;
    bool m_ended = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace lv::protocol
