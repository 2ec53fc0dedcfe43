/*
 * Looks up and reads the files that areas name. findAreaFile turns a File_Name into a native path
 * and decides whether it exists, throwing CompileError when the target is a folder, device or
 * other non-regular file. regularFileProblem gives a translated reason a path cannot be read, or
 * an empty string when it can. readRegularFile runs that check, then opens the file and reads it
 * whole, refusing anything over maxBytes, and hands back either the bytes or the reason in error.
 */
#include "compiler/areafile.h"

#include "compiler/screenparams.h"
#include "i18n/translate.h"
#include "platform/regularfile.h"
#include "platform/storedpath.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lv::compiler {

namespace {

std::string tooLarge(std::uintmax_t size, std::uintmax_t maxBytes)
{
    return formatText(tr("the file is %1 bytes, more than the %2 bytes allowed"),
                      {std::to_string(size), std::to_string(maxBytes)});
}

} // namespace

std::string regularFileProblem(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Not-found is tested before the error code, so a missing file gets the translated "missing"
    // text rather than the system's message.
    if (status.type() == std::filesystem::file_type::not_found)
        return tr("the file is missing");
    if (ec)
        return ec.message();
    if (status.type() != std::filesystem::file_type::regular)
        return tr("it is not a regular file (a folder, device, pipe or socket)");
    return {};
}

AreaFile findAreaFile(const doc::Json& file, const std::string& areaName)
{
    AreaFile found;
    found.stored = doc::readString(file, "File_Name");
    // An empty name returns before any path is formed or looked up.
    if (found.stored.empty())
        return found;
    found.path = platform::storedPathToNative(found.stored);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(found.path, ec);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::none: // cannot be looked up (a folder we may not enter): the reader says why
        found.exists = true;
        return found;
    case std::filesystem::file_type::not_found:
        return found;
    default:
        throw CompileError(formatText(tr("The file %1 of area \"%2\" is not a regular file (a folder, device, pipe "
                                         "or socket); it is not read."),
                                      {found.stored, areaName}));
    }
}

bool readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& bytes,
                     std::string& error)
{
    // Cleared first, so every failing return leaves bytes empty.
    bytes.clear();
    if (std::string problem = regularFileProblem(path); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
    platform::OpenedFile opened = platform::openRegularFile(path);
    // The opened file is judged again on its own, apart from the status read above.
    if (opened.notRegular) {
        error = tr("it is not a regular file (a folder, device, pipe or socket)");
        return false;
    }
    if (!opened.file) {
        error = opened.error;
        return false;
    }
    bool ok = true;
    // Too large is refused before reading: with maxBytes 1000 and a 1200-byte file, error reads
    // "the file is 1200 bytes, more than the 1000 bytes allowed" and nothing is read.
    if (opened.size > maxBytes) {
        error = tooLarge(opened.size, maxBytes);
        ok = false;
    } else {
        // Up to the size it had when opened: a file that grows while it is read
        // (or a kernel file that reports no size) never makes this read longer.
        bytes.resize(static_cast<std::size_t>(opened.size));
        const std::size_t done = std::fread(bytes.data(), 1, bytes.size(), opened.file);
        // A short read without a stream error is kept: bytes shrink to what was read.
        if (done < bytes.size() && std::ferror(opened.file)) {
            error = std::strerror(errno);
            ok = false;
        }
        bytes.resize(done);
    }
    // Reached on both the success and the failure path once the file is open.
    std::fclose(opened.file);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace lv::compiler
