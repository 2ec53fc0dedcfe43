/*
 * Guards a program folder against a second editor with a Qt lock file, waits for it in slices and
 * explains why it could not be taken. The constructor sets up the lock with no age limit. acquire
 * polls the lock until a deadline and reports the holder while it waits, and release and the
 * destructor let it go. failureText turns any failure other than contention into a message, and
 * probes the folder when Qt gives no reason.
 */
#include "platform/folderlock.h"

#include "i18n/translate.h"

#include <QDeadlineTimer>
#include <QLockFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace lv::platform {

namespace {

// Creates a uniquely named file beside the lock, writes 64 zero bytes, syncs them and deletes the
// file. It returns the system's error text, or empty text when every step succeeded.
std::string writeProbeReason(const std::filesystem::path& folder)
{
    std::string name = (folder / ".lumivarta.probe-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return std::strerror(errno);
    const char bytes[64] = {};
    int error = 0;
    // A short write that leaves errno at zero is reported as a full disk.
    if (::write(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
        error = errno ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    return error ? std::strerror(error) : std::string();
}

} // namespace

ProgramFolderLock::ProgramFolderLock(const ProgramFolder& folder)
    : m_path(folder.root / kProgramFolderLockName)
    , m_lock(std::make_unique<QLockFile>(QString::fromStdString(m_path.string())))
{
    // Held for as long as an editor runs: only a dead holder makes it stale,
    // never its age.
    m_lock->setStaleLockTime(std::chrono::milliseconds(0));
}

ProgramFolderLock::~ProgramFolderLock()
{
    release();
}

bool ProgramFolderLock::acquire(std::chrono::milliseconds wait, const std::function<void(const std::string&)>& waiting)
{
    // Calling again while the lock is held succeeds without touching the file.
    if (m_held)
        return true;
    const QDeadlineTimer deadline(wait);
    for (;;) {
        // Each try waits at most one second, so the callback runs about once a second: a 2500 ms
        // wait gives tries of 1000, 1000 and 500 ms. With a zero wait the single try does not
        // block.
        const auto slice = std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(1000), std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        if (m_lock->tryLock(slice)) {
            m_held = true;
            return true;
        }
        // Only contention (LockFailedError) keeps the loop waiting; a permission or unknown error
        // ends it at once, and failureText explains that error.
        if (m_lock->error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        if (waiting)
            waiting(holderText());
    }
}

void ProgramFolderLock::release()
{
    if (m_held) {
        m_lock->unlock();
        m_held = false;
    }
}

// Returns empty text when the lock file holds no readable info; otherwise it reads like "editor
// (process 1234 on host1)".
std::string ProgramFolderLock::holderText() const
{
    qint64 pid = 0;
    QString host, application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return {};
    if (application.isEmpty())
        application = QStringLiteral("?");
    return formatText(tr("%1 (process %2 on %3)"),
                      {application.toStdString(), std::to_string(pid), host.toStdString()});
}

std::string ProgramFolderLock::failureText() const
{
    // Contention is not a failure to report, so it gives empty text just as success does.
    switch (m_lock->error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        return {};
    case QLockFile::PermissionError:
        return formatText(tr("%1 cannot be created: the program folder is not writable."), {m_path.string()});
    case QLockFile::UnknownError:
        break;
    }
    // QLockFile does not say why it could not write the lock; writing a few
    // bytes beside it finds the system's reason (a full disk, most often).
    const std::string reason = writeProbeReason(m_path.parent_path());
    if (!reason.empty())
        return formatText(tr("%1 cannot be created: %2"), {m_path.string(), reason});
    return formatText(tr("%1 cannot be created."), {m_path.string()});
}

} // namespace lv::platform
