#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace lv::platform {

// A file opened for reading by openRegularFile.
struct OpenedFile {
    std::FILE* file = nullptr; // the caller closes it with std::fclose
    std::uintmax_t size = 0;   // its size when it was opened
    bool notRegular = false;   // the name is a folder, device, pipe or socket; nothing is open
    std::string error;         // why nothing is open
};

// Opens a regular file for reading without waiting: should the name have
// become a pipe or a device since it was looked up, opening it must neither
// wait for a writer nor take a terminal. The check is made on the opened file,
// so that what is read is what was checked.
OpenedFile openRegularFile(const std::filesystem::path& path);

// Moves to a byte offset of an open file, also past 2 GiB; false when it cannot.
bool seekFile(std::FILE* file, std::int64_t offset);

} // namespace lv::platform
