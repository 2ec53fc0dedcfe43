#pragma once

#include "session/devicejobs.h"
#include "session/sendservice.h"
#include "session/workspace.h"

#include "platform/result.h"
#include "protocol/screenpayloads.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// The commands one run sends to every screen of its list.
enum class MultiCommand { Programs, TurnOn, TurnOff, CorrectTime, Timer, Brightness };

struct MultiCommandInfo {
    MultiCommand command;
    const char* name;    // the command line's word: "programs", "on", ...
    const char* text;    // English message identifier of the command list
    int jobCode;
};
std::span<const MultiCommandInfo> multiCommands();
const MultiCommandInfo& multiCommandInfo(MultiCommand command);
const MultiCommandInfo* findMultiCommand(std::string_view name);

// What a run sends besides each screen's own settings: one timer or
// brightness plan for every screen instead of each screen's stored one.
struct MultiSendInput {
    std::optional<protocol::TimerPlan> timer;
    std::optional<protocol::BrightnessPlan> brightness;
};

// One screen of a run, as a window lists it.
struct MultiSendRow {
    enum class State { Waiting = 0, Sending = 1, Finished = 2, Cancelled = 255 };
    enum class Result {
        None,        // not ended yet
        Done,
        Failed,      // no answer, an error status, a link that failed, a network screen, stopped
        Mismatch,    // the controller does not match the screen's parameters
        OldFirmware,
        Busy,        // the screen had a job of its own running
        Refused,     // nothing to send, overlapping areas, a screen gone from the list
        Cancelled,   // never started: the run was stopped first
    };

    std::string screenSrc;  // the screen, wherever it is in the list now
    std::string screenName;
    std::string address;    // "COM3", the GPRS terminal or the network address
    int sendMode = 0;       // Screen_SendMode when the row was made or started
    int comPort = 0;        // the serial port the row's job holds; 0 for other links
    QDateTime made;
    State state = State::Waiting;
    int percent = 0;
    std::string text;       // the last status
    Result result = Result::None;
    std::string cause;      // why it ended so, in the operator's words
    std::string advice;     // for a failure on a code: what it means and what to check (advice.h)

    bool failed() const;
};
const char* rowStateName(MultiSendRow::State state);
const char* rowResultName(MultiSendRow::Result result);

// What a dry run finds for one screen: what would go out, or why nothing would.
struct PlannedSend {
    std::string screenSrc;
    std::string screenName;
    std::string address;
    int sendMode = 0;
    bool ok = false;
    std::string problem;              // translated; empty when ok
    std::vector<std::string> files;   // "P000 (1234 bytes)", or the command's payload
    std::vector<std::string> warnings;
};

class Gateway;

// What a window (or the command line) hears of a run; every call comes on
// the thread that owns the documents.
class MultiSendListener {
public:
    virtual ~MultiSendListener() = default;
    virtual void rowsReset() {}                                  // the list was rebuilt
    virtual void rowChanged(int row, const MultiSendRow& state) { (void)row, (void)state; }
    virtual void rowEnded(int row, const MultiSendRow& state) { (void)row, (void)state; }
    virtual void runStateChanged() {}
    // No row waits or is being sent any more: "Close" may be offered again.
    virtual void runOver() {}
};

// Sends one command to many screens: at most a limit of jobs at once (20 at
// the most), one job per serial port at a time (two screens on one line would
// talk over each other), GPRS screens side by side. Each row ends with its own
// result and cause. Rows hold their screen by Screen_src, so a screen list
// that changes during a run (screens deleted, moved, edited) never makes a row
// send to another screen; a waiting row whose screen is gone ends refused.
//
// Lives on the thread that owns the documents; the send service must hand
// its reports to that thread (SendService made with handOffToThisThread),
// whose event loop keeps running while jobs run.
class MultiSendScheduler {
public:
    enum class RunState { Stopped = 0, Running = 1, Paused = 2 };
    static constexpr int kMaxJobs = 20;

    MultiSendScheduler(Workspace& workspace, SendService& service);
    // Asks its jobs to stop; a job's end after this is not told to anyone.
    ~MultiSendScheduler();
    MultiSendScheduler(const MultiSendScheduler&) = delete;
    MultiSendScheduler& operator=(const MultiSendScheduler&) = delete;

    void setListener(MultiSendListener* listener) { m_listener = listener; }
    // The command for the next run; ignored while rows are under way.
    void setCommand(MultiCommand command, MultiSendInput input = {});
    MultiCommand command() const { return m_command; }
    // 1 to kMaxJobs; anything else is brought into that range.
    void setMaxJobs(int jobs);
    int maxJobs() const { return m_maxJobs; }

    // Start: a fresh list of the screens (by Screen_src, in screen-list order)
    // and the first jobs. Refused while a row is still being sent, for an
    // empty list, or for a screen not in the list.
    Status start(const std::vector<std::string>& screenSrcs);
    // Start while paused: go on from where the run stood.
    void resume();
    // Jobs under way finish; no new job starts until resume().
    void pause();
    // Waiting rows are cancelled; rows being sent finish.
    void stop();
    // stop(), and every job of the run is asked to end before its next
    // exchange (it ends failed, "stopped by the operator"). Ports are opened
    // for one exchange at a time, so none stays open.
    void cancel();
    // Failed rows only wait again and the run starts; the rows that were
    // sent or cancelled stay as they ended. Refused while rows are under way
    // or when none failed.
    Status retryFailed();

    // The dry run: what each screen would be sent, compiled as for sending,
    // and whether its link can be used (its port has a device; its GPRS
    // terminal is registered with the gateway, when one is given), without a
    // byte to any controller.
    std::vector<PlannedSend> plan(const std::vector<std::string>& screenSrcs, const Gateway* gateway = nullptr);

    RunState runState() const { return m_runState; }
    // No row waits or is being sent.
    bool over() const;
    int jobsUnderWay() const { return m_jobs; }
    const std::vector<MultiSendRow>& rows() const { return m_rows; }
    // The serial ports with a job of this run on them now.
    const std::set<int>& busyPorts() const { return m_busyPorts; }

private:
    struct Built;
    void fill();
    Result<Job> buildJob(int screen);
    void startRow(int row, int screen);
    void endRow(int row, MultiSendRow::Result result, std::string cause);
    void jobEnded(int row, const protocol::JobEnd& end);
    void checkOver();
    void changed(int row);

    Workspace& m_workspace;
    SendService& m_service;
    MultiSendListener* m_listener = nullptr;
    MultiCommand m_command = MultiCommand::Programs;
    MultiSendInput m_input;
    int m_maxJobs = kMaxJobs;
    RunState m_runState = RunState::Stopped;
    int m_jobs = 0;
    bool m_filling = false;
    bool m_wasOver = true;
    std::vector<MultiSendRow> m_rows;
    std::set<int> m_busyPorts;
    // Shared with the jobs' callbacks: false once the scheduler is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The screens ticked for the multi-screen send (Screen_MuliSendSelectStatus),
// by Screen_src in screen-list order.
std::vector<std::string> multiSendTickedScreens(const doc::Project& project);
// Every screen, by Screen_src.
std::vector<std::string> allScreens(const doc::Project& project);
// Ticks the screens named (by Screen_src) for the multi-screen send and
// clears the others' marks; saves the screen list when a mark changed, and
// on a failed save leaves every mark as it was.
Status storeMultiSendTicks(Workspace& workspace, const std::set<std::string>& tickedSrcs);

// One plan typed for every screen of a run, as the command line and the
// window take it; nothing when the text is not such a plan.
// Timer: up to three periods ON-OFF ("07:00-12:00,13:00-23:59"), each ending
// no earlier than it starts and starting no earlier than the one before ends.
std::optional<protocol::TimerPlan> parseTimerPlan(std::string_view text);
// A brightness level as operators see it, 1 (dark) to 16 (bright), as the
// level 0 to 15 the controller takes.
std::optional<std::uint8_t> parseBrightnessLevel(std::string_view text);
// Up to four starts on the hour or the half hour with their levels
// ("06:00=12,19:30=4").
std::optional<protocol::BrightnessPlan> parseBrightnessByTime(std::string_view text);
// The plan typed in the window for the command: the timer's periods, or a
// brightness level alone or by time. Blank text (and any text for the other
// commands) sends each screen its own stored settings. The message says what
// the text should look like.
Result<MultiSendInput> parseMultiSendInput(MultiCommand command, std::string_view text);

} // namespace lv::session
