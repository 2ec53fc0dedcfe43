#pragma once

#include "platform/programfolder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QLockFile;

namespace lv::platform {

// The program folder's lock: a process that will change documents holds it
// for its whole load-modify-save, so that two processes never write back
// screen lists they loaded before the other one saved. The editor holds it
// while it runs. A lock left by a process that died is taken over.
class ProgramFolderLock {
public:
    explicit ProgramFolderLock(const ProgramFolder& folder);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // Tries for up to `wait` (zero: once). While another process holds the
    // lock, `waiting` is called about once a second with holderText().
    // True when this process holds the lock.
    bool acquire(std::chrono::milliseconds wait, const std::function<void(const std::string&)>& waiting = {});
    void release();
    bool held() const { return m_held; }

    // Who holds the lock, for the operator ("lumivarta (process 4711 on
    // host pc-7)"), translated; empty when nobody does or it cannot be told.
    std::string holderText() const;
    // Why the lock could not be taken when no other process holds it (a
    // read-only folder, for instance); empty otherwise.
    std::string failureText() const;

    std::filesystem::path path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

// The lock file's name in the program folder's root.
inline constexpr const char* kProgramFolderLockName = ".lumivarta.lock";

} // namespace lv::platform
