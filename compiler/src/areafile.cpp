#include "compiler/areafile.h"

#include "compiler/screenparams.h"
#include "i18n/translate.h"
#include "platform/storedpath.h"

#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    bytes.clear();
    if (std::string problem = regularFileProblem(path); !problem.empty()) {
        error = std::move(problem);
        return false;
    }
#ifdef _WIN32
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (size > maxBytes) {
        error = tooLarge(size, maxBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = tr("it cannot be opened");
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
#else
    // Not waiting: should the name have become a pipe since it was looked up,
    // opening it must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = tr("it is not a regular file (a folder, device, pipe or socket)");
        ok = false;
    } else if (st.st_size < 0 || std::uintmax_t(st.st_size) > maxBytes) {
        error = tooLarge(std::uintmax_t(st.st_size), maxBytes);
        ok = false;
    } else {
        // Up to the size it had when opened: a file that grows while it is read
        // (or a kernel file that reports no size) never makes this read longer.
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
#endif
}

} // namespace lv::compiler
