#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::platform {

// Documents keep full paths as text. A program folder may have been written on
// Windows ("C:\Led\projectlist\KVLED1.pj") and opened here, or the other way round,
// so stored paths are read with either separator.

// The path a stored text names on this machine. On POSIX a text with backslashes
// and no forward slash is a Windows path; its backslashes become separators.
std::filesystem::path storedPathToNative(std::string_view stored);

// The text a document stores for a path: UTF-8, native separators.
std::string nativePathToStored(const std::filesystem::path& path);

// The last component of a stored path, whichever separator it uses.
std::string storedFileName(std::string_view stored);

} // namespace lv::platform
