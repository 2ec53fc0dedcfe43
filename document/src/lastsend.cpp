#include "document/lastsend.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <QLockFile>
#include <QString>

namespace lv::doc {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// The file's entries as they stand; false when it exists but is not ours to read.
bool readEntries(const std::filesystem::path& path, Json& entries)
{
    entries = Json::object();
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return true;
    std::string bytes, why;
    if (!platform::readWholeFile(path, bytes, why, 16u << 20))
        return false;
    const ParseResult parsed = parseDocument(bytes);
    if (!parsed.ok || !parsed.value.is_object())
        return false;
    const auto it = parsed.value.find("LastProgramSend");
    if (it == parsed.value.end() || !it->is_object())
        return false;
    entries = *it;
    return true;
}

} // namespace

std::filesystem::path lastSendPath(const platform::ProgramFolder& folder)
{
    return folder.projectList / "LastSend.json";
}

std::optional<std::map<std::string, LastProgramSend>> parseLastProgramSends(std::string_view text)
{
    const ParseResult parsed = parseDocument(text);
    if (!parsed.ok || !parsed.value.is_object())
        return std::nullopt;
    const auto entries = parsed.value.find("LastProgramSend");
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
        sends[src] = std::move(send);
    }
    return sends;
}

std::map<std::string, LastProgramSend> readLastProgramSends(const platform::ProgramFolder& folder)
{
    std::string bytes, why;
    std::error_code error;
    const std::filesystem::path path = lastSendPath(folder);
    if (!std::filesystem::exists(path, error) || !platform::readWholeFile(path, bytes, why, 16u << 20))
        return {};
    return parseLastProgramSends(bytes).value_or(std::map<std::string, LastProgramSend>{});
}

Status recordLastProgramSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const LastProgramSend& send)
{
    const std::filesystem::path path = lastSendPath(folder);
    QLockFile lock(QString::fromStdString(path.string() + ".lock"));
    if (!lock.tryLock(5000))
        return fail(formatText(tr("%1 is being written by another process; the time of this send was not noted."),
                               {path.string()}));
    Json entries;
    if (!readEntries(path, entries)) {
        std::error_code error;
        std::filesystem::rename(path, path.string() + ".unreadable", error);
        entries = Json::object();
    }
    Json programs = Json::array();
    for (const std::string& name : send.programs)
        programs.push_back(name);
    entries[screenSrc] = {{"Time", send.time.toString(QString::fromLatin1(kTimeFormat)).toStdString()},
                          {"Programs", std::move(programs)}};
    if (!send.fingerprint.empty())
        entries[screenSrc]["Fingerprint"] = send.fingerprint;
    const Json document = {{"LastProgramSend", std::move(entries)}};
    if (std::string error = platform::saveFileAtomically(path, dumpDocument(document)); !error.empty())
        return fail(std::move(error));
    return {};
}

} // namespace lv::doc
