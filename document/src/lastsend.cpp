/*
 * Keeps one JSON file in the project list folder that notes, per screen, when programs and control
 * commands were last sent. The file has two top-level objects: one maps a screen to its last
 * program send, and the other maps a screen and a command kind to its last control command. The
 * parse functions skip entries they cannot read, and the read functions give an empty result when
 * the file is missing or unreadable. Both record functions go through changeDocument, which locks
 * the file, reads it whole, applies one change and writes it back atomically. Times are stored as
 * text, and command bytes as spaced hex.
 */
#include "document/lastsend.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <QLockFile>
#include <QString>

#include <functional>

namespace lv::doc {

namespace {

// Used both to write and to read times, so they round-trip to the second; an entry whose time does
// not match this format is skipped when read.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

constexpr const char* kProgramSends = "LastProgramSend";
constexpr const char* kControlSends = "LastControlSend";

// The whole file as it stands; false when it exists but is not ours to read.
bool readDocument(const std::filesystem::path& path, Json& document)
{
    // Starts as an empty object, so a missing file gives a document the record functions can fill.
    document = Json::object();
    std::error_code error;
    // A missing file counts as readable, since there is nothing to keep. If the existence check
    // itself fails, the result is the same.
    if (!std::filesystem::exists(path, error))
        return true;
    std::string bytes, why;
    // Files over 16 MiB, or ones that fail to read, count as not ours.
    if (!platform::readWholeFile(path, bytes, why, 16u << 20))
        return false;
    const ParseResult parsed = parseDocument(bytes);
    if (!parsed.ok || !parsed.value.is_object())
        return false;
    // Only the two known sections are checked: either one holding something other than an object
    // marks the whole file unreadable. Other top-level keys are carried through untouched.
    for (const char* key : {kProgramSends, kControlSends}) {
        const auto it = parsed.value.find(key);
        if (it != parsed.value.end() && !it->is_object())
            return false;
    }
    document = parsed.value;
    return true;
}

// Reads, changes and writes the file under its lock, keeping the entries of
// the other kind as they were.
Status changeDocument(const platform::ProgramFolder& folder, const std::function<void(Json&)>& change)
{
    const std::filesystem::path path = lastSendPath(folder);
    // The lock lives in a file beside the JSON, so other processes writing the same path wait on
    // it. It is given up when `lock` leaves scope, after the save.
    QLockFile lock(QString::fromStdString(path.string() + ".lock"));
    if (!lock.tryLock(5000))
        return fail(formatText(tr("%1 is being written by another process; the time of this send was not noted."),
                               {path.string()}));
    Json document;
    if (!readDocument(path, document)) {
        std::error_code error;
        // An unreadable file is moved aside rather than overwritten, and the rename error is
        // ignored, so the send is still noted in a fresh document.
        std::filesystem::rename(path, path.string() + ".unreadable", error);
        document = Json::object();
    }
    // The change gets the whole document, so the section it does not touch is written back as it
    // was read.
    change(document);
    if (std::string error = platform::saveFileAtomically(path, dumpDocument(document)); !error.empty())
        return fail(std::move(error));
    return {};
}

// Upper-case digit pairs separated by single spaces: {0x1F, 0xA0} gives "1F A0", and an empty
// payload gives "".
std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Spaces anywhere are skipped, and each byte needs two adjacent hex digits in either case. "1f A0"
// gives {0x1F, 0xA0}, while "1FA" fails on the lone last digit. An empty string or one of only
// spaces also gives nullopt.
std::optional<std::vector<std::uint8_t>> bytesOf(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    const auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // Catches a single digit at the end of the text as well as any non-hex character.
        if (i + 1 >= hex.size() || value(hex[i]) < 0 || value(hex[i + 1]) < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(value(hex[i]) << 4 | value(hex[i + 1])));
        i += 2;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

} // namespace

std::filesystem::path lastSendPath(const platform::ProgramFolder& folder)
{
    return folder.projectList / "LastSend.json";
}

// Gives nullopt when the text is not an object or has no program section, unlike the control
// reader, which takes a missing section as empty. An entry that is not an object or has an
// unreadable time is skipped. Program names that are not strings are dropped, and a missing
// Fingerprint reads as "".
std::optional<std::map<std::string, LastProgramSend>> parseLastProgramSends(std::string_view text)
{
    const ParseResult parsed = parseDocument(text);
    if (!parsed.ok || !parsed.value.is_object())
        return std::nullopt;
    const auto entries = parsed.value.find(kProgramSends);
    if (entries == parsed.value.end() || !entries->is_object())
        return std::nullopt;
    std::map<std::string, LastProgramSend> sends;
    for (const auto& [src, entry] : entries->items()) {
        if (!entry.is_object())
            continue;
        LastProgramSend send;
        send.time = QDateTime::fromString(QString::fromStdString(readString(entry, "Time")),
                                          QString::fromLatin1(kTimeFormat));
        if (!send.time.isValid())
            continue;
        if (const Json* programs = readArray(entry, "Programs"))
            for (const Json& name : *programs)
                if (name.is_string())
                    send.programs.push_back(name.get<std::string>());
        send.fingerprint = readString(entry, "Fingerprint");
        // Each screen key occurs once, since parseDocument refuses a key repeated within one
        // object.
        sends[src] = std::move(send);
    }
    return sends;
}

std::map<std::string, LastProgramSend> readLastProgramSends(const platform::ProgramFolder& folder)
{
    std::string bytes, why;
    std::error_code error;
    const std::filesystem::path path = lastSendPath(folder);
    // A missing file, a failed read and a failed parse all give the same empty map.
    if (!std::filesystem::exists(path, error) || !platform::readWholeFile(path, bytes, why, 16u << 20))
        return {};
    return parseLastProgramSends(bytes).value_or(std::map<std::string, LastProgramSend>{});
}

Status recordLastProgramSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const LastProgramSend& send)
{
    // The screen's entry is replaced whole, so an earlier Fingerprint is dropped when this send
    // has none.
    return changeDocument(folder, [&](Json& document) {
        Json programs = Json::array();
        for (const std::string& name : send.programs)
            programs.push_back(name);
        // operator[] creates the section when it is absent; a section holding anything else is
        // replaced by an empty object.
        Json& entries = document[kProgramSends];
        if (!entries.is_object())
            entries = Json::object();
        entries[screenSrc] = {{"Time", send.time.toString(QString::fromLatin1(kTimeFormat)).toStdString()},
                              {"Programs", std::move(programs)}};
        if (!send.fingerprint.empty())
            entries[screenSrc]["Fingerprint"] = send.fingerprint;
    });
}

// A document without a control section gives an empty result, while a section that is not an
// object gives nullopt.
std::optional<LastControlSends> parseLastControlSends(std::string_view text)
{
    const ParseResult parsed = parseDocument(text);
    if (!parsed.ok || !parsed.value.is_object())
        return std::nullopt;
    LastControlSends sends;
    const auto entries = parsed.value.find(kControlSends);
    if (entries == parsed.value.end())
        return sends;
    if (!entries->is_object())
        return std::nullopt;
    for (const auto& [src, kinds] : entries->items()) {
        if (!kinds.is_object())
            continue;
        for (const auto& [kind, entry] : kinds.items()) {
            if (!entry.is_object())
                continue;
            LastControlSend send;
            send.time = QDateTime::fromString(QString::fromStdString(readString(entry, "Time")),
                                              QString::fromLatin1(kTimeFormat));
            const auto payload = bytesOf(readString(entry, "Command"));
            // An entry is skipped when its time does not parse or its Command is not usable hex,
            // which includes an empty command.
            if (!send.time.isValid() || !payload)
                continue;
            send.payload = *payload;
            sends[src][kind] = std::move(send);
        }
    }
    return sends;
}

LastControlSends readLastControlSends(const platform::ProgramFolder& folder)
{
    std::string bytes, why;
    std::error_code error;
    const std::filesystem::path path = lastSendPath(folder);
    if (!std::filesystem::exists(path, error) || !platform::readWholeFile(path, bytes, why, 16u << 20))
        return {};
    return parseLastControlSends(bytes).value_or(LastControlSends{});
}

Status recordLastControlSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const std::string& kind, const LastControlSend& send)
{
    return changeDocument(folder, [&](Json& document) {
        Json& entries = document[kControlSends];
        if (!entries.is_object())
            entries = Json::object();
        Json& kinds = entries[screenSrc];
        if (!kinds.is_object())
            kinds = Json::object();
        // Only this kind's entry is replaced; other kinds noted for the same screen stay as they
        // were.
        kinds[kind] = {{"Time", send.time.toString(QString::fromLatin1(kTimeFormat)).toStdString()},
                       {"Command", hexOf(send.payload)}};
    });
}

} // namespace lv::doc
