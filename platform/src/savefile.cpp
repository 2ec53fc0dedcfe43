#include "platform/savefile.h"

#include "i18n/translate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <new>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace lv::platform {

namespace {

// Why a step failed: an errno value, or on Windows a system error code from
// the rename.
struct SystemError {
    int code = 0;
    bool windowsCode = false;

    std::string text() const
    {
        return windowsCode ? std::system_category().message(code) : std::generic_category().message(code);
    }
};

std::string randomSuffix()
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(
        std::random_device{}()
        ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string suffix(6, 'A');
    for (char& c : suffix)
        c = kChars[random() % (sizeof kChars - 1)];
    return suffix;
}

// A target that is a symbolic link (a document kept on another disk, say)
// stays one: the file it points to is saved.
fs::path resolveLink(const fs::path& target)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec)))
        return target;
    const fs::path resolved = fs::canonical(target, ec);
    return ec ? target : resolved;
}

// The few file-system steps of a save, one set per system; the order and the
// checks around them are written once below.
#ifdef _WIN32

int openExclusive(const fs::path& path, SystemError& error)
{
    int fd = -1;
    const errno_t opened = ::_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                       _SH_DENYRW, _S_IREAD | _S_IWRITE);
    if (opened != 0) {
        error = {opened};
        return -1;
    }
    return fd;
}

void copyPermissions(int, const fs::path&)
{
    // A new file takes the folder's access rights, as one made by any editor does.
}

long long writeSome(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

bool syncFile(int fd, SystemError& error)
{
    if (::_commit(fd) == 0)
        return true;
    error = {errno};
    return false;
}

bool closeFile(int fd, SystemError& error)
{
    if (::_close(fd) == 0)
        return true;
    error = {errno};
    return false;
}

bool replaceFile(const fs::path& from, const fs::path& to, SystemError& error)
{
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    error = {static_cast<int>(::GetLastError()), true};
    return false;
}

void removeFile(const fs::path& path)
{
    ::_wremove(path.c_str());
}

#else

int openExclusive(const fs::path& path, SystemError& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        error = {errno};
    return fd;
}

void copyPermissions(int fd, const fs::path& target)
{
    // The saved file keeps the permissions the old one had. A file system that
    // has no permissions to set (FAT) refuses, which does not spoil the save.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
}

long long writeSome(int fd, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, std::size_t(1) << 30));
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

bool syncFile(int fd, SystemError& error)
{
    if (::fsync(fd) == 0)
        return true;
    // A file that cannot be synchronised at all (EINVAL) is not a failed save.
    if (errno == EINVAL)
        return true;
    error = {errno};
    return false;
}

bool closeFile(int fd, SystemError& error)
{
    // Network file systems report write errors as late as the close. An
    // interrupted close has closed the descriptor all the same (Linux), and
    // the data was synchronised above.
    if (::close(fd) == 0 || errno == EINTR)
        return true;
    error = {errno};
    return false;
}

bool replaceFile(const fs::path& from, const fs::path& to, SystemError& error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = {errno};
    return false;
}

void removeFile(const fs::path& path)
{
    ::unlink(path.c_str());
}

#endif

std::atomic<unsigned> g_failedSaves{0};

std::string failed(const fs::path& target, const SystemError& error)
{
    g_failedSaves.fetch_add(1, std::memory_order_relaxed);
    return formatText(tr("%1 could not be saved (%2); nothing on disk was changed."), {target.string(), error.text()});
}

} // namespace

unsigned failedSaveCount()
{
    return g_failedSaves.load(std::memory_order_relaxed);
}

bool isSaveTemporaryName(std::string_view fileName)
{
    const std::size_t at = fileName.rfind(kSaveTemporaryMarker);
    if (at == std::string_view::npos || at == 0)
        return false;
    const std::string_view suffix = fileName.substr(at + kSaveTemporaryMarker.size());
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

std::string saveFileAtomically(const fs::path& target, std::string_view bytes)
{
    const fs::path finalPath = resolveLink(target);
    SystemError error;
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = finalPath;
        temporary += std::string(kSaveTemporaryMarker) + randomSuffix();
        fd = openExclusive(temporary, error);
        if (fd < 0 && error.code != EEXIST)
            return failed(target, error);
    }
    if (fd < 0)
        return failed(target, error);
    const auto abandon = [&](int openFd) {
        if (openFd >= 0) {
            SystemError ignored;
            closeFile(openFd, ignored);
        }
        removeFile(temporary);
        return failed(target, error);
    };

    copyPermissions(fd, finalPath);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long long written = writeSome(fd, data, left);
        if (written <= 0) {
            // A write that takes nothing without an error is a full disk by another name.
            error = {written < 0 ? errno : ENOSPC};
            return abandon(fd);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The data must be on the disk before the rename makes it the document;
    // otherwise a power cut could leave the new name on an empty file.
    if (!syncFile(fd, error))
        return abandon(fd);
    if (!closeFile(fd, error))
        return abandon(-1);
    // The rename is atomic but not synchronised: a power cut just after it may
    // bring back the old document (and leave the temporary file for the next
    // start to remove), never a torn one. Synchronising the folder as well
    // made each save of an edit take about half as long again.
    if (!replaceFile(temporary, finalPath, error))
        return abandon(-1);
    return {};
}

std::string tooLargeText(const fs::path& path, std::uintmax_t size, std::uintmax_t maxBytes)
{
    return formatText(tr("%1 is too large to load: it is %2 bytes, and a file here may have at most %3 bytes and "
                         "as much memory as reading it takes. It was left as it is."),
                      {path.string(), std::to_string(size), std::to_string(maxBytes)});
}

bool readWholeFile(const fs::path& path, std::string& bytes, std::string& error, std::uintmax_t maxBytes)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = path.string() + ": " + ec.message();
        return false;
    }
    if (size > maxBytes) {
        error = tooLargeText(path, size, maxBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = formatText(tr("%1 cannot be read."), {path.string()});
        return false;
    }
    try {
        bytes.assign(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        bytes = std::string();
        error = tooLargeText(path, size, maxBytes);
        return false;
    }
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (in.bad()) {
        error = formatText(tr("%1 cannot be read."), {path.string()});
        return false;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return true;
}

} // namespace lv::platform
