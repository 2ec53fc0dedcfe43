#pragma once

// What the program last heard from each screen, beside the documents: when a
// job last talked to it and whether it answered, how its last job ended (with
// the advice line of a failure), the firmware version it last reported, and
// the timer and brightness plans it was last sent. The fleet overview reads
// it; the send service writes it as jobs end.

#include "platform/programfolder.h"
#include "platform/result.h"
#include "protocol/bytes.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lv::session {

struct ScreenStatus {
    // The last job that exchanged frames with the controller (an invalid
    // time: none has), and whether the controller answered it.
    QDateTime exchanged;
    bool answered = false;
    // How the last job ended: its time (invalid: no job noted), and for a
    // failure the last report and the advice line, as shown then.
    QDateTime jobEnded;
    bool jobOk = true;
    std::string jobText;
    std::string jobAdvice;
    // The firmware version of the last firmware query answered ("V0102...").
    QDateTime firmwareRead;
    std::string firmware;
    // The plans last sent and taken, in the plan texts of fleet.h
    // ("07:00-12:00,13:00-24:00" or "off"; "16" or "00:00=5,06:00=13").
    QDateTime timerSent;
    std::string timerPlan;
    QDateTime brightnessSent;
    std::string brightnessPlan;
};

// Kept in projectlist/ScreenStatus.json, by Screen_src, a file of its own
// (as LastSend.json) so that the documents keep the format other programs read.
std::filesystem::path screenStatusPath(const platform::ProgramFolder& folder);

// The entries of the file's text; nothing when it is not such a file. A field
// of the wrong kind reads as not noted.
std::optional<std::map<std::string, ScreenStatus>> parseScreenStatuses(std::string_view text);

// Every screen's entry; none from a missing or unreadable file (it holds
// notes only, nothing the documents depend on).
std::map<std::string, ScreenStatus> readScreenStatuses(const platform::ProgramFolder& folder);

// Changes one screen's entry: read, changed and written through the safe save
// under a lock file, so that two processes noting their jobs at once both
// keep theirs. An unreadable file is set aside as ScreenStatus.json.unreadable.
Status updateScreenStatus(const platform::ProgramFolder& folder, const std::string& screenSrc,
                          const std::function<void(ScreenStatus&)>& change);

// The plans a job's payload carries, as plain text that is the same whatever
// the language: the timer's periods "07:00-12:00,13:00-24:00", or "off" for
// the cancel command; the brightness as one level "16" (1 dark to 16 bright)
// or its half-hour levels from each change on, "00:00=5,06:00=13". Nothing
// for other payloads or a payload too short for its plan.
std::optional<std::string> timerPlanOfPayload(const protocol::Bytes& payload);
std::optional<std::string> brightnessPlanOfPayload(const protocol::Bytes& payload);

} // namespace lv::session
