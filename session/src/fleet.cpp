/*
 * Builds the fleet overview, one row per screen of the project, from the saved screen record, the
 * group tree, the recorded program sends and the status notes that finished jobs leave. It then
 * turns those rows into cell text, sort keys, filter decisions and JSON. A content fingerprint
 * decides whether programs changed since the last send. It is a SHA-1 over the panel values, a
 * hash of the sendable program records, and the size and modification time of every content file.
 * FingerprintCache keeps the records hash per screen, so an unchanged program document is not
 * hashed again. noteJobEnd writes the screen status that fleetOverview later reads.
 */
#include "session/fleet.h"

#include "session/lastsend.h"
#include "session/programrules.h"
#include "session/timerjobs.h"

#include "document/lastsend.h"
#include "document/operations.h"
#include "document/treemodel.h"
#include "i18n/translate.h"
#include "platform/storedpath.h"
#include "protocol/commands.h"
#include "protocol/firmwarefile.h"
#include "protocol/frame.h"
#include "protocol/screencommands.h"

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>

namespace lv::session {

namespace {

// The screen record's values the compiler reads.
constexpr const char* kPanelKeys[] = {"Screen_Width",  "Screen_Height",   "Screen_color",
                                      "Screen_pixels", "Screen_nPixType", "Screen_control"};

// A document written this close to its hashing may be written again within
// the same file-system time stamp.
constexpr auto kRacyWindow = std::chrono::seconds(2);

// Lowercase hex text of a digest; a SHA-1 result gives 40 characters.
std::string hex(const QByteArray& digest)
{
    return digest.toHex().toStdString();
}

// The records of the sendable programs hashed, and their content files' stored names.
std::string hashRecords(const doc::Json& programs, std::vector<std::string>& files)
{
    // Cleared first, so the caller's vector never keeps names from an earlier call, even when
    // programs is not an array.
    files.clear();
    if (!programs.is_array())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Records whether any program passed the sendable check; with none the result is empty, which
    // the rest of this file treats as nothing to send.
    bool any = false;
    for (const doc::Json& program : programs) {
        if (!IsSendableProgram(program, false))
            continue;
        any = true;
        // Each record is hashed as its JSON dump followed by a newline, in array order, so
        // reordering programs changes the hash as well as editing one.
        const std::string text = program.dump();
        hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        hash.addData(QByteArrayView("\n", 1));
        // Every area's file list is walked; the same name may come from several areas or programs,
        // and empty names are skipped.
        if (const doc::Json* areas = doc::readArray(program, "Pro_lstArea"))
            for (const doc::Json& area : *areas)
                if (const doc::Json* list = doc::readArray(area, "Area_lstfile"))
                    for (const doc::Json& file : *list)
                        if (std::string name = doc::readString(file, "File_Name"); !name.empty())
                            files.push_back(std::move(name));
    }
    // A file that many areas show counts once: the records say where.
    std::sort(files.begin(), files.end());
    // Sorted and deduplicated, so compose sees each file once and in an order that does not depend
    // on which area lists it first.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return any ? hex(hash.result()) : std::string();
}

// The panel, the hashed records and what each content file is now.
std::string compose(const doc::Json& screenRecord, const std::string& recordsHash, const std::vector<std::string>& files)
{
    // No sendable program means no fingerprint, whatever the panel or the files are.
    if (recordsHash.empty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    std::string text;
    // Each panel key becomes a line key=JSON value, with null for an absent key, so a missing
    // value and a present one hash differently; a width of 128 gives the line Screen_Width=128.
    for (const char* key : kPanelKeys) {
        const auto it = screenRecord.find(key);
        text += key;
        text += '=';
        text += it == screenRecord.end() ? std::string("null") : it->dump();
        text += '\n';
    }
    text += recordsHash;
    text += '\n';
    // A file that cannot be measured is written as missing, so deleting or restoring it changes
    // the fingerprint; otherwise its size and raw time-stamp count follow the stored name.
    for (const std::string& stored : files) {
        const std::filesystem::path path = platform::storedPathToNative(stored);
        std::error_code sizeError, timeError;
        const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
        const auto time = std::filesystem::last_write_time(path, timeError);
        text += stored;
        if (sizeError || timeError)
            text += " missing\n";
        else
            text += ' ' + std::to_string(size) + ' ' + std::to_string(time.time_since_epoch().count()) + '\n';
    }
    // The whole text is hashed in one go.
    hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return hex(hash.result());
}

std::string timeText(const QDateTime& time)
{
    // Empty for an invalid time, so a cell shows nothing rather than a placeholder.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() : std::string();
}

std::string isoText(const QDateTime& time)
{
    // ISO text sorts in time order as plain text, which fleetSortKey relies on; an invalid time
    // gives an empty string that sorts before any date.
    return time.isValid() ? time.toString(Qt::ISODate).toStdString() : std::string();
}

// Each group's name above the screens, "Hall / East".
void collectGroups(const std::vector<doc::TreeNode>& nodes, const std::string& path,
                   std::map<std::string, std::string>& groupOf)
{
    // Depth first; a screen outside every group gets the empty path, and a screen listed twice
    // keeps the last path found.
    for (const doc::TreeNode& node : nodes) {
        if (node.kind == doc::TreeNode::Kind::Group)
            collectGroups(node.children, path.empty() ? node.text : path + " / " + node.text, groupOf);
        else if (node.kind == doc::TreeNode::Kind::Screen)
            groupOf[node.screenSrc] = path;
    }
}

std::string linkText(const doc::Json& record)
{
    // Mode 0 shows the serial port and address, mode 1 the GPRS terminal id, and any other mode
    // the network address.
    switch (doc::readInt(record, "Screen_SendMode")) {
    case 0:
        return formatText(tr("COM%1 #%2"), {std::to_string(doc::readInt(record, "Com_port")),
                                             std::to_string(doc::readInt(record, "Com_address"))});
    case 1: return formatText(tr("GPRS %1"), {doc::readString(record, "Gprs_id")});
    default: return formatText(tr("Network %1"), {doc::readString(record, "Net_IP")});
    }
}

std::string planWords(const std::string& timer, const std::string& brightness)
{
    // An empty timer plan reads as not sent and "off" as no timer; any other plan is shown as it
    // is. An empty brightness plan reads as not sent.
    const std::string timerWords = timer.empty() ? tr("timer not sent")
        : timer == "off"                         ? tr("no timer")
                                                 : formatText(tr("timer %1"), {timer});
    const std::string brightnessWords =
        brightness.empty() ? tr("brightness not sent") : formatText(tr("brightness %1"), {brightness});
    return formatText(tr("%1, %2"), {timerWords, brightnessWords});
}

std::string lower(std::string_view text)
{
    // Lowercased through QString so that non-ASCII UTF-8 letters fold too, for case-insensitive
    // sorting and search.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

} // namespace

// ---- Content fingerprints ----

std::string programFingerprint(const doc::Json& screenRecord, const doc::Json& programs)
{
    // The uncached path: the records are hashed on every call.
    std::vector<std::string> files;
    const std::string records = hashRecords(programs, files);
    return compose(screenRecord, records, files);
}

std::string FingerprintCache::fingerprint(const doc::Project& project, int screen)
{
    // An out-of-range screen gives an empty fingerprint, the same as nothing to send.
    if (screen < 0 || screen >= project.screenCount())
        return {};
    const doc::Json& record = project.screens()[static_cast<size_t>(screen)];
    const std::string src = doc::readString(record, "Screen_src");
    // The program document's size and time decide whether its records must be hashed again; a
    // failed measurement forces a rehash.
    std::error_code sizeError, timeError;
    const std::filesystem::path path = project.programDocumentPath(screen);
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    const auto time = std::filesystem::last_write_time(path, timeError);
    const bool known = !sizeError && !timeError;
    // Keyed by Screen_src, so an entry follows its screen when screens are reordered; operator[]
    // creates the entry on first sight.
    Entry& entry = m_entries[src];
    // The cached hash is reused only when the document was measured, was settled when it was last
    // hashed, and still has the same size and time.
    if (!(known && entry.settled && entry.size == size && entry.time == time)) {
        const doc::Json* programs = project.programs(screen);
        // An unreadable document drops the cache entry, so once it can be read again it is hashed
        // afresh.
        if (!programs) {
            m_entries.erase(src);
            return {};
        }
        entry.recordsHash = hashRecords(*programs, entry.files);
        entry.size = size;
        entry.time = time;
        // A document stamped within two seconds of now may be rewritten without its stamp
        // changing, so it is hashed again on the next call. A document written at 10:00:00 and
        // hashed at 10:00:01 stays unsettled until a call after 10:00:02 hashes it once more.
        entry.settled = known && time + kRacyWindow < std::filesystem::file_time_type::clock::now();
        // Counts real rehashes, not calls.
        ++m_hashed;
    }
    // compose runs on every call, so content files are measured fresh even when the records hash
    // comes from the cache.
    return compose(record, entry.recordsHash, entry.files);
}

// ---- Plans ----

std::string savedTimerPlan(const doc::Json& screenRecord)
{
    // A disabled timer is "off". Otherwise the saved settings are built into the payload a send
    // would use and read back, so saved and sent plans compare as the same text. A payload that
    // cannot be read back also gives "off".
    if (!doc::timerSettings(screenRecord).enabled)
        return "off";
    return timerPlanOfPayload(protocol::buildTimerOnOff(protocol::timerPlanOf(screenRecord))).value_or("off");
}

std::string savedBrightnessPlan(const doc::Json& screenRecord)
{
    // The same round trip through the brightness payload; a payload that cannot be read back gives
    // the empty string.
    return brightnessPlanOfPayload(protocol::buildBrightness(protocol::brightnessPlanOf(screenRecord))).value_or("");
}

// ---- What jobs leave behind ----

Status noteJobEnd(const platform::ProgramFolder& folder, const JobNote& job, const protocol::JobEnd& end,
                  const protocol::Bytes& answer, const std::string& advice, const QDateTime& now)
{
    // The changes are made inside updateScreenStatus, to this screen's stored record.
    return updateScreenStatus(folder, job.screenSrc, [&](ScreenStatus& s) {
        // A job that failed with an accepted last exchange and no status
        // never reached the link (a refused program, stopped before its
        // first frame): it says nothing of whether the screen answers.
        const bool reached = end.state != 1 || end.linkResult != protocol::kResultAccepted || end.status != 0;
        if (reached) {
            s.exchanged = now;
            // A job that did not fail counts as answered; a failed one only if its last exchange
            // was accepted.
            s.answered = end.state != 1 || end.linkResult == protocol::kResultAccepted;
        }
        // Stopped by the operator: no failure of the screen's.
        if (end.stopped)
            return;
        // State 2 is the only one taken as success.
        s.jobEnded = now;
        s.jobOk = end.state == 2;
        // Text and advice are kept only for failures, so a later success clears an earlier error.
        s.jobText = s.jobOk ? std::string() : end.text;
        s.jobAdvice = s.jobOk ? std::string() : advice;
        if (!s.jobOk)
            return;
        // Firmware is updated only from a successful query whose answer decodes to a version; an
        // undecodable answer keeps the old value and time.
        if (job.jobCode == protocol::cmd::kQueryFirmware)
            if (const std::optional<std::string> version = protocol::decodeFirmwareAnswer(answer).version) {
                s.firmware = *version;
                s.firmwareRead = now;
            }
        // The plans the job carried become the sent plans only on success.
        if (job.timerPlan) {
            s.timerPlan = *job.timerPlan;
            s.timerSent = now;
        }
        if (job.brightnessPlan) {
            s.brightnessPlan = *job.brightnessPlan;
            s.brightnessSent = now;
        }
    });
}

// ---- The overview ----

bool FleetRow::planDiffers() const
{
    // A side differs only when something was sent for it and that is not the saved plan; with
    // nothing sent it never differs.
    return (!timerSent.empty() && timerSent != timerSaved) || (!brightnessSent.empty() && brightnessSent != brightnessSaved);
}

std::vector<FleetRow> fleetOverview(const Workspace& workspace, const FleetInputs& inputs, FingerprintCache& cache)
{
    const doc::Project& project = workspace.project();
    // Both stores are read once per overview and keyed by Screen_src, as the rows are.
    const std::map<std::string, doc::LastProgramSend> sends = doc::readLastProgramSends(workspace.folder());
    const std::map<std::string, ScreenStatus> statuses = readScreenStatuses(workspace.folder());
    std::map<std::string, std::string> groupOf;
    // Built before the loop, so each row's group is a single map lookup.
    collectGroups(project.tree(), {}, groupOf);

    std::vector<FleetRow> rows;
    rows.reserve(static_cast<size_t>(project.screenCount()));
    for (int s = 0; s < project.screenCount(); ++s) {
        const doc::Json& record = project.screens()[static_cast<size_t>(s)];
        FleetRow row;
        row.screen = s;
        row.screenSrc = doc::readString(record, "Screen_src");
        row.name = doc::readString(record, "Screen_name");
        if (const auto g = groupOf.find(row.screenSrc); g != groupOf.end())
            row.group = g->second;
        row.sendMode = doc::readInt(record, "Screen_SendMode");
        row.link = linkText(record);

        const auto status = statuses.find(row.screenSrc);
        const ScreenStatus* noted = status == statuses.end() ? nullptr : &status->second;
        // GPRS screens are judged by the gateway's current terminal list; without that list,
        // online keeps the value the row was built with.
        if (row.sendMode == 1) {
            if (inputs.onlineTerminals) {
                const std::string id = doc::readString(record, "Gprs_id");
                const auto& online = *inputs.onlineTerminals;
                row.online = std::find(online.begin(), online.end(), id) != online.end() ? FleetRow::Online::Online
                                                                                          : FleetRow::Online::Offline;
            }
        } else if (row.sendMode == 0 && noted && noted->exchanged.isValid()) {
            row.exchanged = noted->exchanged;
            row.online = noted->answered ? FleetRow::Online::Online : FleetRow::Online::Offline;
        }

        // An empty fingerprint means nothing to send; otherwise no recorded send gives Never, and
        // the fingerprint stored with the last send decides between Same and Changed.
        row.fingerprint = cache.fingerprint(project, s);
        const auto sent = sends.find(row.screenSrc);
        if (sent != sends.end())
            row.lastSent = sent->second.time;
        if (row.fingerprint.empty())
            row.sent = FleetRow::Sent::NothingToSend;
        else if (sent == sends.end())
            row.sent = FleetRow::Sent::Never;
        else
            row.sent = sent->second.fingerprint == row.fingerprint ? FleetRow::Sent::Same : FleetRow::Sent::Changed;

        // The saved plans come from the record and the sent ones from the status notes, so the
        // Plan column can compare them.
        row.timerSaved = savedTimerPlan(record);
        row.brightnessSaved = savedBrightnessPlan(record);
        if (noted) {
            row.firmware = noted->firmware;
            row.firmwareRead = noted->firmwareRead;
            row.timerSent = noted->timerPlan;
            row.brightnessSent = noted->brightnessPlan;
            // Failing only when a job end was noted and that job was not ok; error and advice are
            // copied only then.
            row.failing = noted->jobEnded.isValid() && !noted->jobOk;
            row.jobEnded = noted->jobEnded;
            if (row.failing) {
                row.error = noted->jobText;
                row.advice = noted->jobAdvice;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> changedScreens(const std::vector<FleetRow>& rows)
{
    std::vector<std::string> srcs;
    // Screen_src values in row order, for the rows the row's own changed() picks.
    for (const FleetRow& row : rows)
        if (row.changed())
            srcs.push_back(row.screenSrc);
    return srcs;
}

// ---- How the rows are shown ----

const char* fleetColumnTitle(FleetColumn column)
{
    // Titles are marked with N_ for translation and are translated where they are shown; Count has
    // no title and gives the empty string.
    switch (column) {
    case FleetColumn::Screen: return N_("Screen");
    case FleetColumn::Group: return N_("Group");
    case FleetColumn::Link: return N_("Link");
    case FleetColumn::Online: return N_("Online");
    case FleetColumn::LastSent: return N_("Programs last sent");
    case FleetColumn::Firmware: return N_("Firmware");
    case FleetColumn::Plan: return N_("Timer and brightness");
    case FleetColumn::LastError: return N_("Last error");
    case FleetColumn::Count: break;
    }
    return "";
}

std::string fleetCellText(const FleetRow& row, FleetColumn column)
{
    switch (column) {
    case FleetColumn::Screen: return row.name;
    case FleetColumn::Group: return row.group;
    case FleetColumn::Link: return row.link;
    case FleetColumn::Online:
        // Serial screens are described from their last exchange, GPRS screens from the live
        // terminal list, and other modes as not contacted at all.
        if (row.sendMode == 0) {
            if (!row.exchanged.isValid())
                return tr("not reached yet");
            return formatText(row.online == FleetRow::Online::Online ? tr("answered %1") : tr("no answer %1"),
                              {timeText(row.exchanged)});
        }
        if (row.sendMode == 1)
            return row.online == FleetRow::Online::Online    ? tr("online")
                : row.online == FleetRow::Online::Offline ? tr("offline")
                                                          : tr("unknown: the gateway is not running");
        return tr("not reached by this program");
    case FleetColumn::LastSent:
        // Each send state has its own wording; a time is shown whenever a last send is known.
        switch (row.sent) {
        case FleetRow::Sent::NothingToSend:
            return row.lastSent.isValid() ? formatText(tr("%1, nothing to send now"), {timeText(row.lastSent)})
                                          : tr("nothing to send");
        case FleetRow::Sent::Never:
            return row.lastSent.isValid() ? formatText(tr("%1, changed since"), {timeText(row.lastSent)})
                                          : tr("never sent");
        case FleetRow::Sent::Same: return formatText(tr("%1, as sent"), {timeText(row.lastSent)});
        case FleetRow::Sent::Changed: return formatText(tr("%1, changed since"), {timeText(row.lastSent)});
        }
        return {};
    case FleetColumn::Firmware:
        return row.firmware.empty() ? tr("not read")
                                    : formatText(tr("%1 (read %2)"), {row.firmware, timeText(row.firmwareRead)});
    case FleetColumn::Plan: {
        // With nothing sent, the saved plan is shown. Otherwise the sent plan is shown, with the
        // saved one added when planDiffers. A sent timer "off" and no sent brightness read as "no
        // timer, brightness not sent".
        if (row.timerSent.empty() && row.brightnessSent.empty())
            return formatText(tr("not sent (saved: %1)"), {planWords(row.timerSaved, row.brightnessSaved)});
        std::string text = planWords(row.timerSent, row.brightnessSent);
        if (row.planDiffers())
            text = formatText(tr("%1; saved differs: %2"), {text, planWords(row.timerSaved, row.brightnessSaved)});
        return text;
    }
    case FleetColumn::LastError:
        if (!row.failing)
            return {};
        // Empty for rows that are not failing; advice, when there is any, follows the error in
        // parentheses.
        return row.advice.empty() ? row.error : formatText(tr("%1 (%2)"), {row.error, row.advice});
    case FleetColumn::Count: break;
    }
    return {};
}

std::string fleetSortKey(const FleetRow& row, FleetColumn column)
{
    // Keys are compared as text. A rank digit comes before an ISO time, so rows first group by
    // rank and then go oldest first; a row with no time sorts before any timed row of its rank.
    switch (column) {
    case FleetColumn::Online: {
        // Offline first, then unknown, then online; the oldest exchange first.
        const char rank = row.online == FleetRow::Online::Offline ? '0'
            : row.online == FleetRow::Online::Unknown            ? '1'
                                                                 : '2';
        return std::string(1, rank) + isoText(row.exchanged);
    }
    case FleetColumn::LastSent: {
        // Changed and never sent first, then as sent, then nothing to send.
        const char rank = row.changed() ? '0' : row.sent == FleetRow::Sent::Same ? '1' : '2';
        return std::string(1, rank) + isoText(row.lastSent);
    }
    case FleetColumn::Firmware: return row.firmware;
    // Failing rows first, each group ordered by when its last job ended.
    case FleetColumn::LastError: return std::string(row.failing ? "0" : "1") + isoText(row.jobEnded);
    // Any other column sorts by its lowercased cell text.
    default: return lower(fleetCellText(row, column));
    }
}

const char* fleetFilterTitle(FleetFilter filter)
{
    switch (filter) {
    case FleetFilter::All: return N_("All screens");
    case FleetFilter::Offline: return N_("Offline");
    case FleetFilter::Changed: return N_("Changed since sent");
    case FleetFilter::Failing: return N_("Failing");
    case FleetFilter::NeedsAttention: return N_("Needs attention");
    }
    return "";
}

bool fleetRowShown(const FleetRow& row, FleetFilter filter, std::string_view text)
{
    const bool offline = row.online == FleetRow::Online::Offline;
    // The filter is applied first; the text search only narrows what the filter lets through.
    switch (filter) {
    case FleetFilter::All: break;
    case FleetFilter::Offline:
        if (!offline)
            return false;
        break;
    case FleetFilter::Changed:
        if (!row.changed())
            return false;
        break;
    case FleetFilter::Failing:
        if (!row.failing)
            return false;
        break;
    case FleetFilter::NeedsAttention:
        // Needs attention takes any row that is offline, changed, failing or has a plan that
        // differs.
        if (!offline && !row.changed() && !row.failing && !row.planDiffers())
            return false;
        break;
    }
    if (text.empty())
        return true;
    // Case-insensitive substring search over every column's shown text, so a word such as offline
    // also matches the Online column's wording.
    const std::string wanted = lower(text);
    for (int c = 0; c < static_cast<int>(FleetColumn::Count); ++c)
        if (lower(fleetCellText(row, static_cast<FleetColumn>(c))).find(wanted) != std::string::npos)
            return true;
    return false;
}

doc::Json fleetRowJson(const FleetRow& row)
{
    // Invalid times become JSON null rather than empty strings.
    const auto time = [](const QDateTime& t) { return t.isValid() ? doc::Json(isoText(t)) : doc::Json(); };
    const char* online = row.online == FleetRow::Online::Online    ? "online"
        : row.online == FleetRow::Online::Offline ? "offline"
                                                  : "unknown";
    const char* sent = row.sent == FleetRow::Sent::NothingToSend ? "nothing-to-send"
        : row.sent == FleetRow::Sent::Never                   ? "never"
        : row.sent == FleetRow::Sent::Same                    ? "as-sent"
                                                              : "changed";
    // Empty firmware and empty sent plans become null; saved plans stay strings even when empty.
    doc::Json j = {{"screen", row.screen},
                   {"name", row.name},
                   {"group", row.group},
                   {"link", row.link},
                   {"online", online},
                   {"lastExchange", time(row.exchanged)},
                   {"lastSent", time(row.lastSent)},
                   {"programs", sent},
                   {"changed", row.changed()},
                   {"fingerprint", row.fingerprint},
                   {"firmware", row.firmware.empty() ? doc::Json() : doc::Json(row.firmware)},
                   {"timerSent", row.timerSent.empty() ? doc::Json() : doc::Json(row.timerSent)},
                   {"brightnessSent", row.brightnessSent.empty() ? doc::Json() : doc::Json(row.brightnessSent)},
                   {"timerSaved", row.timerSaved},
                   {"brightnessSaved", row.brightnessSaved},
                   {"planDiffers", row.planDiffers()},
                   {"failing", row.failing}};
    // error and help are present only for failing rows.
    if (row.failing) {
        j["error"] = row.error;
        j["help"] = row.advice;
    }
    return j;
}

} // namespace lv::session
