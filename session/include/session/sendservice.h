#pragma once

#include "session/sendreport.h"
#include "session/workspace.h"

#include "document/operations.h"

#include "platform/result.h"
#include "protocol/sendthread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lv::session {

class Gateway;

// One job for one screen, as a front end asks for it.
struct Job {
    int jobCode = 0;
    std::uint8_t requesterKind = 255; // 0 programs, 1 parameter file, 2 scan file, 4 firmware, 6 dynamic, 255 other
    std::string caption;              // translated: the X of the progress texts
    protocol::Bytes payload;
    std::string targetPath;           // where a read file is written (saveFlag 1)
    std::uint8_t saveFlag = 0;
    bool quiet = false;               // no progress bar (the multi-screen send)
    bool directMode = false;          // broadcast header of the parameters dialog's direct mode
    void* requester = nullptr;        // the window that asked
    // A program lock: the value Screen_LockProgram takes when the controller
    // confirms it ("P007", or empty for an unlock).
    std::optional<std::string> lockValue;
    // A password job: what the screen record keeps once the controller has
    // taken it (never before, so a refused password leaves the old one).
    std::optional<doc::PasswordState> passwordOnSuccess;
    // The sender shows "Sending Program..." and "Completed data converting!"
    // and marks the screen as preparing, as the device commands always have;
    // the program send does not.
    bool preparationTexts = false;
    // This job's own reports and its end, on the thread that owns the send
    // items; told even when its screen leaves the list while it runs.
    std::function<void(const tagSendStatus&)> onProgress;
    std::function<void(const protocol::JobEnd&)> onEnded;
};

// How a job ended, for a front end that waits for it (the command line).
struct JobOutcome {
    int state = 1;          // the send item's final state: 2 done, 1 failed, 3 mismatch, 4 old firmware
    int status = 0;         // the last answer status, or the exchange result on a link failure
    int linkResult = 11;    // the last exchange's result (11: an answer was accepted)
    std::string lastText;   // the last progress text
    protocol::Bytes answer; // the answer payload of jobs that return data
    // The compiler refused the program (a file it may not read, a limit):
    // nothing was sent. Empty otherwise.
    std::string refusal;
};

// Sends for a whole run: one sender, the send items of the workspace's
// screens, the program files compiled on the thread that owns the documents,
// the reports and the send log, and the lock write-back. The editor and the
// command line each make one.
class SendService {
public:
    // handOffToThisThread: deliver every report on the thread the service was
    // made in (the editor's user-interface thread); otherwise the reports come
    // on the jobs' threads, one at a time (headless use).
    SendService(Workspace& workspace, SendFrontEnd& frontEnd, bool handOffToThisThread);
    ~SendService();
    SendService(const SendService&) = delete;
    SendService& operator=(const SendService&) = delete;

    // Starts the job for the screen. False when the screen already has a job:
    // the front end has then been told so through its status.
    bool start(int screen, Job job);

    // The checks of a program send and, when they pass, the job: the ticked
    // programs (dynamicOnly: the dynamic ones) with areas, none overlapping.
    Status startProgramSend(int screen, bool dynamicOnly);

    // Waits until no job runs, calling pump every few milliseconds (a
    // user-interface thread must keep delivering the jobs' hand-offs).
    bool waitIdle(std::chrono::milliseconds timeout, const std::function<void()>& pump = {});
    int runningJobs() const;
    // Asks every running job to stop before its next exchange.
    void stopAll();
    // The same for the jobs one requester started.
    void stop(const void* requester);
    // Jobs of this requester end without a pop-up or the password handling.
    void setQuietRequester(const void* requester, bool quiet) { m_report.setQuietRequester(requester, quiet); }
    // Whether the screen has a job running now.
    bool busy(int screen) const;

    // How the screen's last job ended; meaningful once it is no longer running.
    JobOutcome outcome(int screen) const;

    // The program files a send to the screen would carry now, compiled as a
    // send compiles them, without sending (a dry run).
    protocol::ProgramFiles compileProgramFiles(int screen);

    // The warnings of the last program files built for the screen (a page
    // that could not be drawn, for instance), translated.
    std::vector<std::string> buildWarnings(int screen) const;

    // Gives a COM number a device for this run only (a virtual controller).
    void setPortAlias(int comNumber, std::string device);
    // The port names a job would use now: SysSetup.ini's [Ports] as the file
    // says today, and this run's own aliases over them.
    protocol::SerialPortNames portNames() const;
    // The gateway GPRS screens are reached through, for the advice on a
    // failed job (which names its address); may be none.
    void setGateway(const Gateway* gateway) { m_gateway = gateway; }
    const Gateway* gateway() const { return m_gateway; }
    // The program-wide parts of every job; tests shorten the time-outs here.
    protocol::SendEnvironment& environment();

private:
    protocol::ProgramFiles buildProgramFiles(int screen, const doc::Json& screenRecord, const doc::Json& programs,
                                             bool dynamicOnly);
    void lockConfirmed(int screen);
    void passwordConfirmed(int screen);
    void noteControlSend(protocol::SendRequest& request, const std::string& kind);
    void noteSuccessfulSend(protocol::SendRequest& request);
    void noteJobEnd(protocol::SendRequest& request);

    // The advice line for a report of the screen's job: the one it ends with,
    // when it ended failed on a code, and each failed attempt it tries
    // again; empty otherwise.
    std::string adviceFor(int screen, const protocol::tagSendStatus& status);

    class Relay;
    const Gateway* m_gateway = nullptr;

    Workspace& m_workspace;
    SendFrontEnd& m_frontEnd;
    SendReport m_report;
    protocol::SendEnvironment m_environment;
    bool m_environmentChanged = false;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<protocol::Sender> m_sender;
    std::map<int, std::string> m_pendingLock;   // by screen: set when a lock job starts
    std::map<int, doc::PasswordState> m_pendingPassword; // by screen: set when a password job starts
    std::map<int, std::string> m_lastText;      // by screen
    std::map<int, std::string> m_refusal;       // by screen
    std::map<int, std::vector<std::string>> m_warnings;
};

} // namespace lv::session
