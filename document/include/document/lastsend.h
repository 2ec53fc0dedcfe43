#pragma once

#include "platform/programfolder.h"
#include "platform/result.h"

#include <QDateTime>

#include <cstdint>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::doc {

// When a screen last took its programs: the moment its program send ended
// well, the names of the programs it carried and the fingerprint of what
// they were compiled from (empty in entries noted before fingerprints were
// kept: such a screen counts as changed until it is sent again).
struct LastProgramSend {
    QDateTime time;
    std::vector<std::string> programs;
    std::string fingerprint = {};
};

// Kept in projectlist/LastSend.json, a file of its own so that the screen list
// and the program documents keep the format other programs read. Screens are
// found in it by Screen_src, which survives renames, moves and address changes.
std::filesystem::path lastSendPath(const platform::ProgramFolder& folder);

// The entries of the file's text, by Screen_src; nothing when the text is not
// such a file. Entries without a readable time are left out.
std::optional<std::map<std::string, LastProgramSend>> parseLastProgramSends(std::string_view text);

// Every screen's entry. A missing file has none; so has an unreadable one (it
// holds notes only, nothing the documents depend on).
std::map<std::string, LastProgramSend> readLastProgramSends(const platform::ProgramFolder& folder);

// Notes a successful send. The file is read, changed and written through the
// safe save while a lock file keeps another process (a second command line,
// the editor) from doing the same at once, so neither loses the other's
// entry. A file that cannot be read is set aside as LastSend.json.unreadable
// and a new one begun.
Status recordLastProgramSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const LastProgramSend& send);

// The last power, timer or brightness command a screen took from here: when,
// and the command's bytes as sent, so that what the screen was told can be
// compared with the settings saved since.
struct LastControlSend {
    QDateTime time;
    std::vector<std::uint8_t> payload;
};
// By Screen_src, then by kind ("power", "timer", "brightness"; a cancelled
// timer is the timer's entry). Entries without a readable time or bytes are left out.
using LastControlSends = std::map<std::string, std::map<std::string, LastControlSend>>;
std::optional<LastControlSends> parseLastControlSends(std::string_view text);
LastControlSends readLastControlSends(const platform::ProgramFolder& folder);
// Notes a command the screen took, through the same lock and safe save as a program send.
Status recordLastControlSend(const platform::ProgramFolder& folder, const std::string& screenSrc,
                             const std::string& kind, const LastControlSend& send);

} // namespace lv::doc
