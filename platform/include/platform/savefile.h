#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lv::platform {

// Every document and settings file is written through here: the bytes go to a
// temporary file beside the target, every write, the flush to the disk and the
// close are checked, and only a complete file is renamed over the target. A
// crash, a power cut or a full disk during a save leaves the old file as it
// was, never a torn or empty one. A target that is a symbolic link is saved in
// the file the link points to; an existing file keeps its permissions.
//
// Returns an empty string on success, otherwise a message that names the file
// and the system's reason ("No space left on device", ...). A failed save
// removes its temporary file.
std::string saveFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// How many saves have failed in this process so far: a front end tells a
// command that ended because the computer could not write (a full disk) from
// one that refused its input.
unsigned failedSaveCount();

// The temporary files a save writes are named "<target name>.lvsave-XXXXXX"
// (six letters or digits). Only a save that was killed before its rename
// leaves one behind.
inline constexpr std::string_view kSaveTemporaryMarker = ".lvsave-";
bool isSaveTemporaryName(std::string_view fileName);

// The largest document read: a screen list or program document of this size
// holds far more than any installation, and reading one takes several times
// its size in memory, which a larger file would not find on every computer.
inline constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t(64) << 20;

// Reads a whole file. Returns false with a reason when it cannot be read or is
// larger than maxBytes (a guard against a document that is not one); the
// memory for it running out is a reason too, never an exception.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                   std::uintmax_t maxBytes = kMaxDocumentBytes);

// What the operator is told about a file beyond maxBytes, or one whose
// reading ran out of memory (translated): it is too large, and left as it is.
std::string tooLargeText(const std::filesystem::path& path, std::uintmax_t size, std::uintmax_t maxBytes);

} // namespace lv::platform
