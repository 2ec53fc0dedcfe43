#pragma once

#include "document/json.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace lv::compiler {

// The file an area's file record names, looked up without opening it.
struct AreaFile {
    std::string stored;         // File_Name as the document keeps it, for messages
    std::filesystem::path path; // the same on this machine
    bool exists = false;        // false: missing (the builders show a marker page instead)
};

// Every page builder looks its file up here before anything opens it. A name
// that exists but is not a regular file (a folder, a device, a pipe or socket,
// or a link to one of these) stops the compile with a CompileError naming the
// file and the area: reading a pipe waits for a writer that may never come, and
// a device such as /dev/zero never ends.
AreaFile findAreaFile(const doc::Json& file, const std::string& areaName);

// Reads a whole regular file of at most maxBytes bytes. The file is opened
// without waiting and checked again once open (the name may have been given to
// something else since it was looked up); it is read up to the size it had when
// opened. Returns false with a translated reason otherwise.
bool readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& bytes,
                     std::string& error);

// Why readRegularFile would refuse a path, without opening it: empty when it is
// a regular file (or a link to one).
std::string regularFileProblem(const std::filesystem::path& path);

} // namespace lv::compiler
