#pragma once
// A screen's program document as a whole file: a new one, another one opened,
// or the current one saved under another name. Two screens never use one
// file: an edit of one would silently change the other's programs.

#include "document/json.h"
#include "document/project.h"
#include "platform/result.h"

#include <filesystem>

namespace lv::doc {

// What a file chosen for a screen's program document is now.
enum class ProgramFileTarget {
    Free,               // no file there
    ScreensOwn,         // the file the screen uses already
    OtherScreens,       // the program document of another screen
    Exists,             // some other file
};
ProgramFileTarget classifyProgramFile(const Project& project, int screen, const std::filesystem::path& file);

// Replaces the screen's programs by one fresh program in a new document, in
// projectlist/KVLED<address>.pj, or the next free name when another screen
// uses that file. The screen list is saved to name it.
Status newProgramFile(Project& project, int screen);

// A program document read from a file: refused with the file, the line and
// the column when it is not JSON, and when it has no "Project" array of
// program records.
Result<Json> readProgramFile(const std::filesystem::path& file);

// Whether a document made for another panel may be used by the screen: its
// width, height and colours must not exceed the screen's (a smaller one is
// used as it is, the areas keep their places). Empty when it fits, else the
// operator's message.
std::string programFileFitRefusal(const Json& screenRecord, const Json& document);

struct OpenedProgramFile {
    std::filesystem::path file; // the file the screen uses now
    bool copied = false;        // another screen uses the chosen one: this is a copy of it
};
// Makes the screen use the program document in `file`. Nothing changes when
// it cannot be read or does not fit. A file another screen uses is copied
// into projectlist/ under a free name and the copy is used.
Result<OpenedProgramFile> openProgramFile(Project& project, int screen, const std::filesystem::path& file);

// Writes the screen's programs to `file` (the safe save) and only then makes
// the screen use it; the old file stays as it was. Refused for the program
// document of another screen. A file that exists is replaced only with
// `overwrite` (front ends ask first, see classifyProgramFile()).
Status saveProgramFileAs(Project& project, int screen, const std::filesystem::path& file, bool overwrite);

} // namespace lv::doc
