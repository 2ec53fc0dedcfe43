/*
 * Keeps, for each screen, what was last learned from its controller in one JSON file under the
 * root key ScreenStatus, keyed by screen source. This covers the last exchange, job result,
 * firmware version and the timer and brightness plans sent. statusFromJson and statusToJson
 * convert one entry, and updateScreenStatus does a locked read-modify-write of a single entry.
 * readScreenStatuses falls back to an empty map on any read or parse failure. The payload
 * functions turn sent command bytes into short plan texts.
 */
#include "session/screenstatus.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <QLockFile>
#include <QString>

#include <cstdio>

namespace lv::session {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kRootKey = "ScreenStatus";
// Size limit passed to readWholeFile: 16 << 20 bytes, i.e. 16 MiB.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// A missing key or text not in kTimeFormat gives an invalid QDateTime, which statusToJson treats
// as an absent section.
QDateTime readTime(const doc::Json& record, std::string_view key)
{
    return QDateTime::fromString(QString::fromStdString(doc::readString(record, key)), QString::fromLatin1(kTimeFormat));
}

std::string timeText(const QDateTime& time)
{
    return time.toString(QString::fromLatin1(kTimeFormat)).toStdString();
}

const doc::Json* section(const doc::Json& entry, const char* key)
{
    const auto it = entry.find(key);
    // Null when the section is absent or not an object, so statusFromJson leaves those fields at
    // their defaults.
    return it != entry.end() && it->is_object() ? &*it : nullptr;
}

ScreenStatus statusFromJson(const doc::Json& entry)
{
    ScreenStatus s;
    if (const doc::Json* e = section(entry, "Exchange")) {
        s.exchanged = readTime(*e, "Time");
        s.answered = doc::readBool(*e, "Answered");
    }
    if (const doc::Json* j = section(entry, "Job")) {
        s.jobEnded = readTime(*j, "Time");
        s.jobOk = doc::readBool(*j, "Ok");
        s.jobText = doc::readString(*j, "Text");
        s.jobAdvice = doc::readString(*j, "Advice");
    }
    if (const doc::Json* f = section(entry, "Firmware")) {
        s.firmwareRead = readTime(*f, "Time");
        s.firmware = doc::readString(*f, "Version");
    }
    if (const doc::Json* t = section(entry, "Timer")) {
        s.timerSent = readTime(*t, "Time");
        s.timerPlan = doc::readString(*t, "Plan");
    }
    if (const doc::Json* b = section(entry, "Brightness")) {
        s.brightnessSent = readTime(*b, "Time");
        s.brightnessPlan = doc::readString(*b, "Plan");
    }
    return s;
}

doc::Json statusToJson(const ScreenStatus& s)
{
    doc::Json entry = doc::Json::object();
    // A section is written only with a valid time, so a section whose time failed to parse on
    // reading is dropped at the next write.
    if (s.exchanged.isValid())
        entry["Exchange"] = {{"Time", timeText(s.exchanged)}, {"Answered", s.answered}};
    if (s.jobEnded.isValid())
        entry["Job"] = {{"Time", timeText(s.jobEnded)}, {"Ok", s.jobOk}, {"Text", s.jobText}, {"Advice", s.jobAdvice}};
    if (s.firmwareRead.isValid())
        entry["Firmware"] = {{"Time", timeText(s.firmwareRead)}, {"Version", s.firmware}};
    if (s.timerSent.isValid())
        entry["Timer"] = {{"Time", timeText(s.timerSent)}, {"Plan", s.timerPlan}};
    if (s.brightnessSent.isValid())
        entry["Brightness"] = {{"Time", timeText(s.brightnessSent)}, {"Plan", s.brightnessPlan}};
    return entry;
}

// The entries as the file holds them; false when it exists but is not ours to read.
bool readEntries(const std::filesystem::path& path, doc::Json& entries)
{
    entries = doc::Json::object();
    std::error_code error;
    // A missing file counts as readable and empty; an error from exists is treated as missing.
    if (!std::filesystem::exists(path, error))
        return true;
    std::string bytes, why;
    // A read failure, bad JSON, a non-object document or a missing or non-object root key each
    // return false, leaving entries an empty object.
    if (!platform::readWholeFile(path, bytes, why, kMaxFileBytes))
        return false;
    const doc::ParseResult parsed = doc::parseDocument(bytes);
    if (!parsed.ok || !parsed.value.is_object())
        return false;
    const auto it = parsed.value.find(kRootKey);
    if (it == parsed.value.end() || !it->is_object())
        return false;
    entries = *it;
    return true;
}

std::string clockText(int minute)
{
    char text[8];
    // Hours are taken modulo 100 to stay two digits: 570 gives "09:30".
    std::snprintf(text, sizeof text, "%02d:%02d", (minute / 60) % 100, minute % 60);
    return text;
}

int bcd(std::uint8_t b)
{
    // Two decimal digits packed into one byte: 0x23 gives 2 * 10 + 3 = 23.
    return (b >> 4) * 10 + (b & 0x0F);
}

} // namespace

std::optional<std::string> timerPlanOfPayload(const protocol::Bytes& payload)
{
    // A3 08: the cancel command; A3 01 01 L L N and four BCD bytes a period.
    if (payload.size() >= 2 && payload[0] == 0xA3 && payload[1] == 0x08)
        return std::string("off");
    if (payload.size() < 6 || payload[0] != 0xA3 || payload[1] != 0x01)
        return std::nullopt;
    // payload[5] holds the period count. Each period takes four BCD bytes from offset 6 (start
    // hour, start minute, end hour, end minute), so 08 30 17 00 gives "08:30-17:00".
    const std::size_t count = payload[5];
    if (payload.size() < 6 + 4 * count)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = payload.data() + 6 + 4 * i;
        if (!text.empty())
            text += ',';
        text += clockText(bcd(p[0]) * 60 + bcd(p[1])) + '-' + clockText(bcd(p[2]) * 60 + bcd(p[3]));
    }
    // A period count of zero also reads as off.
    return text.empty() ? std::string("off") : text;
}

std::optional<std::string> brightnessPlanOfPayload(const protocol::Bytes& payload)
{
    // Manual: A3 02 01 02 00 01 and the level; by time: A3 02 01 32 00 02 00 and 48 levels.
    if (payload.size() < 7 || payload[0] != 0xA3 || payload[1] != 0x02)
        return std::nullopt;
    // Levels are stored from zero and shown from one: a stored 4 reads "5".
    if (payload[5] == 0x01)
        return std::to_string(payload[6] + 1);
    if (payload.size() < 7 + 48)
        return std::nullopt;
    std::string text;
    int previous = -1;
    // The 48 slots are half hours, and only a slot whose level differs from the previous one is
    // written. Level 3 for slots 0 to 13 and 7 afterwards gives "00:00=4,07:00=8".
    for (int slot = 0; slot < 48; ++slot) {
        const int level = payload[7 + static_cast<size_t>(slot)];
        if (level == previous)
            continue;
        if (!text.empty())
            text += ',';
        text += clockText(slot * 30) + '=' + std::to_string(level + 1);
        previous = level;
    }
    return text;
}

std::filesystem::path screenStatusPath(const platform::ProgramFolder& folder)
{
    return folder.projectList / "ScreenStatus.json";
}

std::optional<std::map<std::string, ScreenStatus>> parseScreenStatuses(std::string_view text)
{
    const doc::ParseResult parsed = doc::parseDocument(text);
    if (!parsed.ok || !parsed.value.is_object())
        return std::nullopt;
    const auto entries = parsed.value.find(kRootKey);
    if (entries == parsed.value.end() || !entries->is_object())
        return std::nullopt;
    std::map<std::string, ScreenStatus> statuses;
    // Entries that are not objects are skipped; the rest are keyed by screen source.
    for (const auto& [src, entry] : entries->items())
        if (entry.is_object())
            statuses[src] = statusFromJson(entry);
    return statuses;
}

std::map<std::string, ScreenStatus> readScreenStatuses(const platform::ProgramFolder& folder)
{
    std::string bytes, why;
    std::error_code error;
    const std::filesystem::path path = screenStatusPath(folder);
    // A missing, unreadable or unparsable file all give an empty map, the same as a file with no
    // entries.
    if (!std::filesystem::exists(path, error) || !platform::readWholeFile(path, bytes, why, kMaxFileBytes))
        return {};
    return parseScreenStatuses(bytes).value_or(std::map<std::string, ScreenStatus>{});
}

Status updateScreenStatus(const platform::ProgramFolder& folder, const std::string& screenSrc,
                          const std::function<void(ScreenStatus&)>& change)
{
    const std::filesystem::path path = screenStatusPath(folder);
    // The lock is a separate file beside the status file; tryLock waits up to 5000 ms before
    // giving up with an error and no change.
    QLockFile lock(QString::fromStdString(path.string() + ".lock"));
    if (!lock.tryLock(5000))
        return fail(formatText(tr("%1 is being written by another process; what this job found was not noted."),
                               {path.string()}));
    doc::Json entries;
    // A file that exists but does not read as a status document is renamed to a .unreadable name
    // and replaced by a fresh one; a failing rename is not reported.
    if (!readEntries(path, entries)) {
        std::error_code error;
        std::filesystem::rename(path, path.string() + ".unreadable", error);
        entries = doc::Json::object();
    }
    ScreenStatus status;
    // A screen without an entry starts from a default ScreenStatus, so change sees invalid times
    // and default fields.
    if (const auto it = entries.find(screenSrc); it != entries.end() && it->is_object())
        status = statusFromJson(*it);
    change(status);
    // Only this screen's entry is replaced; every other entry read above is written back as it
    // was.
    entries[screenSrc] = statusToJson(status);
    const doc::Json document = {{kRootKey, std::move(entries)}};
    if (std::string error = platform::saveFileAtomically(path, doc::dumpDocument(document)); !error.empty())
        return fail(std::move(error));
    return {};
}

} // namespace lv::session
