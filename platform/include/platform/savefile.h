#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lv::platform {

// Every document and settings file is written through here: the bytes go to a
// temporary file beside the target, are flushed to the disk, and the temporary
// file is renamed over the target. A crash or power cut during a save leaves
// either the old file or the new one, never a torn mix.
//
// Returns an empty string on success, otherwise a message that names the file
// and the reason (for the operator, untranslated system text included).
std::string saveFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file. Returns false with a reason when it cannot be read or is
// larger than maxBytes (a guard against a document that is not one).
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                   std::uintmax_t maxBytes = std::uintmax_t(512) << 20);

} // namespace lv::platform
