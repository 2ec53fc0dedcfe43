#pragma once

#include "platform/programfolder.h"
#include "platform/result.h"

#include <QDateTime>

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

} // namespace lv::doc
