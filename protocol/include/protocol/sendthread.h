#pragma once

#include "protocol/bytes.h"
#include "protocol/errortext.h"
#include "protocol/frame.h"
#include "protocol/framehead.h"
#include "protocol/gprslink.h"
#include "protocol/seriallink.h"
#include "protocol/transferfiles.h"

#include "document/json.h"
#include "document/senditem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lv::protocol {

// A progress record: how far a job is and what to tell the operator.
struct tagSendStatus {
    tagSendStatus() = default;
    tagSendStatus(int percentDone, std::string message, std::string adviceLine = {})
        : percent(percentDone)
        , text(std::move(message))
        , advice(std::move(adviceLine))
    {
    }
    int percent = 0; // 0-100
    std::string text;
    // For a failure (the job's end, or an attempt that is tried again): what
    // its code means and what to check. The session fills it in; the jobs
    // leave it empty.
    std::string advice;
    // A failed attempt that the job tries again: the codes it failed with and
    // which attempt comes next (0: the report is not one), so that the session
    // can add what the failure means while the job goes on.
    int nextAttempt = 0;
    int attempts = 0;
    int failedStatus = 0;
    int failedResult = 11;
};

// ---- Progress texts, built from translated parts ----

std::string UnderWayText(std::string_view t);             // t "......"
std::string SuccessText(std::string_view t);              // t " Successfully!"
std::string CompletedText(std::string_view t);            // t " Completed!"
std::string FailureText(std::string_view t, int status);  // t " failed!(\"Error:n\")"
std::string StoppedText(std::string_view t);             // t " stopped by the operator."
std::string RetryText(std::string_view t, int next, int attempts); // t " failed, retrying (attempt 2 of 3)"
std::string BlockText(std::string_view caption, int k, int n); // caption "(k/n)"
std::string PortFailureText(std::string_view portName);   // "Open the serial port (COM3) failed!"
// k / n as a whole percent, halves to even.
int BlockPercent(int k, int n);

// The translated B of the progress forms.
std::string EstablishingText();

// The note a job sends for every answer it took although its CRC was wrong,
// which it does only when SysSetup.ini says CheckAnswerCrc=0 in [Com].
std::string BadCrcAcceptedText();

// ---- What a job needs from the program around it ----

// The compiled files of a program send, or why there are none.
struct ProgramFiles {
    std::vector<tagSendInfo> files;
    std::string error; // translated; empty on success
};

// Builds the files of a program send: runs on the user-interface thread through
// the observer's hand-off. dynamicOnly: only dynamic programs (Pro_showstyle 24).
using ProgramFilesBuilder =
    std::function<ProgramFiles(int screen, const doc::Json& screenRecord, const doc::Json& programs, bool dynamicOnly)>;


// Where a job reports. The editor delivers on its user-interface thread (see
// QtSendObserver); headless front ends take the calls on the job's thread.
class SendObserver {
public:
    virtual ~SendObserver() = default;

    // A progress record or the end of a job. Always called inside handOff().
    virtual void progress(int screen, const tagSendStatus& status) = 0;

    // StartSend accepted a job that is not quiet: the main window shows its progress bar.
    virtual void jobStarting(int screen) { (void)screen; }

    // A setting the job read (SysSetup.ini, the screen's time-out) was outside
    // its range and brought into it; the text names the key, the value and the
    // range. Inside handOff(), before the job's first exchange. screen is -1
    // when the screen has left the list meanwhile.
    virtual void settingWarning(int screen, const std::string& text) { (void)screen, (void)text; }

    // Runs f where the front end keeps its state (documents, send items,
    // windows) and returns once f has run. Every change to the send items,
    // StartSend's included, goes through here. Headless: right here; an
    // observer shared by several jobs then serialises the calls itself.
    virtual void handOff(const std::function<void()>& f) { f(); }
};

// The program-wide parts of every job.
struct SendEnvironment {
    std::filesystem::path sysSetupIni;   // "Com" and "DE-RIDA" are read at the start of each job
    // The ports this run names itself (a virtual controller's pty). Each
    // serial job reads SysSetup.ini's [Ports] when it starts, so that a port
    // added there needs no restart; these win over them.
    SerialPortNames portNames;
    ProgramFilesBuilder buildProgramFiles; // none: a program send has nothing to send
    GatewayCalls gateway = GatewayCalls::kvgprs();
    // One unit of Screen_ReadWaitTimeOut: a second.
    std::chrono::milliseconds timeoutUnit{1000};
    // Every wait of a job: block pauses, the GPRS pause between attempts, the
    // controller's restart after a factory reset. None: the job waits, and a
    // stop ends the wait at once (tests put in one that only counts).
    std::function<void(std::chrono::milliseconds)> pause;
};

// The GPRS pause between two attempts, and the restart wait after a factory reset.
inline constexpr std::chrono::milliseconds kGprsRetryPause{2000};
inline constexpr std::chrono::milliseconds kFactoryResetRestart{20000};

// How one job ended, for whoever started it.
struct JobEnd {
    std::uint8_t state = 1; // the send item's final state: 1 failed, 2 done, 3 mismatch, 4 old firmware
    int status = 0;         // the last answer status, or the exchange result on a link failure
    int linkResult = 11;    // the last exchange's result
    std::string text;       // the last report
    bool stopped = false;   // it ended because it was asked to stop
};

// One job, as a sender hands it over.
struct SendRequest {
    bool quiet = false;        // the multi-screen send shows no progress bar
    int screenIndex = 0;
    std::string targetPath;
    std::uint8_t saveFlag = 0;
    Bytes payload;
    std::string caption;       // translated; the X of the progress texts
    std::uint8_t requesterKind = 255;
    int jobCode = 0;
    tagFrameHead head;         // the template copy addressed to the screen
    int sendMode = 0;          // Screen_SendMode: 0 serial, 1 GPRS, 2 network
    doc::Json screen;          // a copy of the screen record
    doc::Json programs;        // a copy of the screen's "Project" array (program sends)
    SendObserver* observer = nullptr; // the progress window; must outlive the job
    void* requester = nullptr; // the window that started the job
    // The job's own reports and its end, inside the observer's hand-off. Told
    // even when the job's screen has left the list meanwhile (deleted, list
    // reloaded), so that whoever waits for this job hears of its end. onEnded
    // comes once, after the screen's item is idle again.
    std::function<void(const tagSendStatus&)> onProgress;
    std::function<void(const JobEnd&)> onEnded;
};

class TSendThread;

// Starts and keeps the jobs. Each job runs on its own thread; finished
// threads are joined by the next StartSend, by waitIdle() and at the latest
// by the destructor, which waits for every job to end.
class Sender {
public:
    explicit Sender(SendEnvironment environment);
    // Waits for every job. On a user-interface thread call waitIdle() with a
    // pump first: a job waiting for its hand-off there would wait for ever.
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Starts the job for the screen's send item. False only when the screen
    // already has a job: then the item's observer is told it is busy. A screen
    // index outside the list does nothing and gives true.
    //
    // In headless use the list must not grow or be rebuilt while jobs run;
    // with a hand-off to a user-interface thread every change a job makes to
    // its item is made on that thread, so the list may change there freely.
    bool StartSend(SendRequest request, std::vector<tagSendThread>& items);

    // Waits until no job runs, calling pump (if any) every few milliseconds,
    // as a user-interface thread must keep delivering the jobs' hand-offs.
    // True when every job has ended in time.
    bool waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& pump = {});
    int runningJobs() const;

    // Asks every running job to end: an exchange or a pause under way is cut
    // short, and each ends failed, within a fraction of a second, with a text
    // that says it was stopped. Returns at once; waitIdle() waits.
    void stopAll();
    // The same for the jobs one requester started (the multi-screen send's).
    void stop(const void* requester);

    const SendEnvironment& environment() const { return m_environment; }

private:
    friend class TSendThread;
    void jobEnded(TSendThread* job);
    void reap();

    SendEnvironment m_environment;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<std::unique_ptr<TSendThread>> m_running;
    std::vector<std::unique_ptr<TSendThread>> m_finished;
};

} // namespace lv::protocol
