/*
 * Opens a file for binary reading only when it is a regular file, and reports its size, an error
 * text or notRegular. seekFile moves within it using 64-bit offsets. On success the caller owns
 * the returned FILE.
 */
#include "platform/regularfile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lv::platform {

OpenedFile openRegularFile(const std::filesystem::path& path)
{
    OpenedFile opened;
#ifdef _WIN32
    // Windows opens no pipe or device through a file's name here; the check
    // before opening is enough.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) {
        opened.error = ec.message();
        return opened;
    }
    if (!std::filesystem::is_regular_file(status)) {
        opened.notRegular = true;
        return opened;
    }
    opened.size = std::filesystem::file_size(path, ec);
    if (ec) {
        opened.error = ec.message();
        return opened;
    }
    opened.file = _wfopen(path.c_str(), L"rb");
    if (!opened.file)
        opened.error = std::strerror(errno);
#else
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The type is then checked on the open descriptor, so the
    // file checked is the same file that gets read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.error = std::strerror(errno);
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.error = std::strerror(errno);
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        opened.notRegular = true;
        ::close(fd);
        return opened;
    }
    // Once fdopen succeeds the FILE owns the descriptor; the descriptor is closed here only on
    // failure.
    opened.file = ::fdopen(fd, "rb");
    if (!opened.file) {
        opened.error = std::strerror(errno);
        ::close(fd);
        return opened;
    }
    opened.size = static_cast<std::uintmax_t>(st.st_size);
#endif
    return opened;
}

bool seekFile(std::FILE* file, std::int64_t offset)
{
    // A negative offset is refused before any seek.
    if (offset < 0)
        return false;
#ifdef _WIN32
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

} // namespace lv::platform
