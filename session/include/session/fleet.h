#pragma once

// The fleet at a glance: one row per screen with what an installer checks
// first (is it online, does it play what the documents hold now, did its last
// job fail, what timer and brightness it runs), built from what the program
// keeps: the documents, the last-sent notes (LastSend.json), the screen
// status notes (ScreenStatus.json) and the gateway's online list. The
// Screens window and `lumivarta-cli status` both show these rows.

#include "session/screenstatus.h"
#include "session/workspace.h"

#include "document/json.h"
#include "protocol/bytes.h"
#include "protocol/sendthread.h"

#include <QDateTime>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::session {

// ---- Content fingerprints ----

// A hash of what a program send to the screen would be compiled from: the
// screen's panel (size, colours, pixel order, controller), the records of its
// ticked, sendable programs, and each of their content files' stored name,
// size and modification time. Nothing is compiled or read to make it; a
// file's content is taken as unchanged while its size and time are. Empty
// when the screen has nothing to send.
std::string programFingerprint(const doc::Json& screenRecord, const doc::Json& programs);

// The same fingerprints for the open folder, each screen's program records
// hashed once and again only when its program document's file changed (size
// or time), so that an overview of many screens costs little more than a look
// at the files. A document written within two seconds of being hashed is
// hashed again next time, as the file system may not tell two such writes apart.
class FingerprintCache {
public:
    std::string fingerprint(const doc::Project& project, int screen);
    void clear() { m_entries.clear(); }
    int hashed() const { return m_hashed; } // how many times records were hashed (for the benchmark)

private:
    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        bool settled = false; // the file was older than the racy window when hashed
        std::string recordsHash;
        std::vector<std::string> files; // the stored names of the content files
    };
    std::map<std::string, Entry> m_entries; // by Screen_src
    int m_hashed = 0;
};

// ---- Timer and brightness plans as one line ----

// The plans a screen record holds, in the text of timerPlanOfPayload() and
// brightnessPlanOfPayload() (screenstatus.h) (what a send would carry now).
std::string savedTimerPlan(const doc::Json& screenRecord);
std::string savedBrightnessPlan(const doc::Json& screenRecord);

// ---- What jobs leave behind ----

// Notes how a job for the screen ended in ScreenStatus.json: the exchange
// (when the job reached the link at all), the end and a failure's advice, the
// firmware version of an answered firmware query, and the plan of a timer or
// brightness job the controller took.
struct JobNote {
    std::string screenSrc;
    int jobCode = 0;
    std::optional<std::string> timerPlan;      // of its payload
    std::optional<std::string> brightnessPlan; // of its payload
};
Status noteJobEnd(const platform::ProgramFolder& folder, const JobNote& job, const protocol::JobEnd& end,
                  const protocol::Bytes& answer, const std::string& advice, const QDateTime& now);

// ---- The overview ----

struct FleetRow {
    enum class Online { Unknown, Online, Offline };
    enum class Sent { NothingToSend, Never, Same, Changed };

    std::string screenSrc;
    int screen = -1;        // its place in the screen list when the rows were made
    std::string name;
    std::string group;      // the groups it sits in, "Hall / East"; empty at the top
    int sendMode = 0;       // 0 serial, 1 GPRS, 2 network
    std::string link;       // "COM3 #1", "GPRS KV-GP000077", "Network 192.168.1.9"
    Online online = Online::Unknown;
    QDateTime exchanged;    // serial: the last exchange the online state comes from
    Sent sent = Sent::Never;
    QDateTime lastSent;
    std::string fingerprint;
    std::string firmware;
    QDateTime firmwareRead;
    std::string timerSent, brightnessSent;   // as last sent; empty: never sent
    std::string timerSaved, brightnessSaved; // as the screen record holds them now
    bool failing = false;   // its last job failed
    QDateTime jobEnded;
    std::string error, advice;

    bool changed() const { return sent == Sent::Changed || sent == Sent::Never; }
    // A plan was sent and the screen record now holds another.
    bool planDiffers() const;
};

// The gateway's online terminals, or nothing when no gateway runs (GPRS
// screens are then "unknown").
struct FleetInputs {
    std::optional<std::vector<std::string>> onlineTerminals;
};

std::vector<FleetRow> fleetOverview(const Workspace& workspace, const FleetInputs& inputs, FingerprintCache& cache);

// The screens (by Screen_src, in screen-list order) whose programs changed
// since they were last sent, or were never sent, and that have something to send.
std::vector<std::string> changedScreens(const std::vector<FleetRow>& rows);

// ---- How the rows are shown ----

enum class FleetColumn { Screen, Group, Link, Online, LastSent, Firmware, Plan, LastError, Count };
const char* fleetColumnTitle(FleetColumn column); // English message identifier
// The cell as the window and the command line show it (translated).
std::string fleetCellText(const FleetRow& row, FleetColumn column);
// What the cells sort by: text that sorts as the column should (times as
// ISO text, states in their order of urgency).
std::string fleetSortKey(const FleetRow& row, FleetColumn column);

// Which rows the overview shows: all, or those that need a look.
enum class FleetFilter { All, Offline, Changed, Failing, NeedsAttention };
const char* fleetFilterTitle(FleetFilter filter); // English message identifier
// The row passes the filter and holds the typed text (any case) in a cell.
bool fleetRowShown(const FleetRow& row, FleetFilter filter, std::string_view text);

// The row as JSON for the command line (times as ISO text, null when never).
doc::Json fleetRowJson(const FleetRow& row);

} // namespace lv::session
