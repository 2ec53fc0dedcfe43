#include "session/lastsend.h"

#include "session/workspace.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "platform/savefile.h"

#include <QLockFile>
#include <QString>

namespace lv::session {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Reads the file's entries; false when it exists but is not ours to read.
bool readEntries(const std::filesystem::path& path, doc::Json& entries)
{
    entries = doc::Json::object();
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return true;
    std::string bytes, why;
    if (!platform::readWholeFile(path, bytes, why, 16u << 20))
        return false;
    const doc::ParseResult parsed = doc::parseDocument(bytes);
    if (!parsed.ok || !parsed.value.is_object() || !parsed.value.contains("LastProgramSend")
        || !parsed.value["LastProgramSend"].is_object())
        return false;
    entries = parsed.value["LastProgramSend"];
    return true;
}

} // namespace

std::filesystem::path lastSendPath(const platform::ProgramFolder& folder)
{
    return folder.projectList / "LastSend.json";
}

std::map<std::string, LastProgramSend> readLastProgramSends(const platform::ProgramFolder& folder)
{
    std::map<std::string, LastProgramSend> sends;
    doc::Json entries;
    if (!readEntries(lastSendPath(folder), entries))
        return sends;
    for (const auto& [src, entry] : entries.items()) {
        if (!entry.is_object())
            continue;
        LastProgramSend send;
        send.time = QDateTime::fromString(QString::fromStdString(doc::readString(entry, "Time")),
                                          QString::fromLatin1(kTimeFormat));
        if (!send.time.isValid())
            continue;
        if (const doc::Json* programs = doc::readArray(entry, "Programs"))
            for (const doc::Json& name : *programs)
                if (name.is_string())
                    send.programs.push_back(name.get<std::string>());
        sends[src] = std::move(send);
    }
    return sends;
}

Status recordLastProgramSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const LastProgramSend& send)
{
    const std::filesystem::path path = lastSendPath(folder);
    QLockFile lock(QString::fromStdString(path.string() + ".lock"));
    if (!lock.tryLock(5000))
        return fail(formatText(tr("%1 is being written by another process; the time of this send was not noted."),
                               {path.string()}));
    doc::Json entries;
    if (!readEntries(path, entries)) {
        std::error_code error;
        std::filesystem::rename(path, path.string() + ".unreadable", error);
        entries = doc::Json::object();
    }
    doc::Json programs = doc::Json::array();
    for (const std::string& name : send.programs)
        programs.push_back(name);
    entries[screenSrc] = {{"Time", send.time.toString(QString::fromLatin1(kTimeFormat)).toStdString()},
                          {"Programs", std::move(programs)}};
    const doc::Json document = {{"LastProgramSend", std::move(entries)}};
    if (std::string error = platform::saveFileAtomically(path, doc::dumpDocument(document)); !error.empty())
        return fail(std::move(error));
    return {};
}

std::optional<LastProgramSend> lastProgramSend(const Workspace& workspace, int screen)
{
    const doc::Project& project = workspace.project();
    if (screen < 0 || screen >= project.screenCount())
        return std::nullopt;
    const std::string src = doc::readString(project.screens()[static_cast<size_t>(screen)], "Screen_src");
    auto sends = readLastProgramSends(workspace.folder());
    const auto it = sends.find(src);
    if (it == sends.end())
        return std::nullopt;
    return std::move(it->second);
}

} // namespace lv::session
