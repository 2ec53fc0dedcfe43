/*
 * Tests the folder lock across processes, with a forked child running the helper program that
 * takes the lock. The test process then waits on that lock, sees it released, and takes it over
 * after the child is killed. Holder drives the child through two pipes, and freshFolder gives each
 * test an empty folder.
 */
#include "platform/folderlock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lv::platform::ProgramFolder;
using lv::platform::ProgramFolderLock;

namespace {

// A child process holding the lock of a folder until it is told to go.
class Holder {
public:
    explicit Holder(const fs::path& root)
    {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        // The child's standard input and output become the pipe ends, so closing m_toChild ends
        // the child's read and it exits.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // LV_BIN_DIR comes from the build, and exit code 127 marks a failed exec.
            const std::string child = std::string(LV_BIN_DIR) + "/platform_lock_child";
            ::execl(child.c_str(), child.c_str(), root.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        char buffer[16] = {};
        // The child prints "locked\n" only after acquiring the lock, so this read also waits until
        // the lock is held. End of output or any other text leaves m_locked false.
        m_locked = ::read(fromChild[0], buffer, sizeof buffer - 1) > 0 && std::string(buffer) == "locked\n";
        ::close(fromChild[0]);
    }
    ~Holder()
    {
        if (m_toChild >= 0)
            ::close(m_toChild);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }
    // Closing the pipe ends the child's getline, so the child returns and drops the lock; waitpid
    // makes sure it has done so before the test goes on.
    void release()
    {
        ::close(m_toChild);
        m_toChild = -1;
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // SIGKILL leaves the lock file behind, still naming a process that no longer exists.
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    bool m_locked = false;
};

fs::path freshFolder(const char* name)
{
    // The process id in the name keeps concurrent test runs apart.
    const fs::path dir = fs::temp_directory_path() / ("lv_lock_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(ProgramFolderLock, ASecondProcessWaitsNamesTheHolderAndTakesOverFromADeadOne)
{
    int argc = 1;
    char name[] = "folderlock_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const fs::path root = freshFolder("holder");

    {
        Holder holder(root);
        ASSERT_TRUE(holder.locked());
        ProgramFolderLock lock(ProgramFolder::at(root));
        int waits = 0;
        std::string named;
        // With a 2500 ms wait and one-second slices, the callback runs after each failed try and
        // is given the holder's text.
        EXPECT_FALSE(lock.acquire(std::chrono::milliseconds(2500), [&](const std::string& h) {
            ++waits;
            named = h;
        }));
        EXPECT_GE(waits, 1);
        EXPECT_NE(named.find(std::to_string(holder.pid())), std::string::npos) << named;
        // Contention alone gives no failure text.
        EXPECT_TRUE(lock.failureText().empty());

        // Once the holder lets go, the waiting process gets the lock.
        holder.release();
        EXPECT_TRUE(lock.acquire(std::chrono::milliseconds(2000)));
    }
    {
        Holder holder(root);
        ASSERT_TRUE(holder.locked());
        holder.kill();
        ProgramFolderLock lock(ProgramFolder::at(root));
        // A zero wait tries once. The killed child's lock counts as stale because its process is
        // gone, not because of its age.
        EXPECT_TRUE(lock.acquire(std::chrono::milliseconds(0))) << "a dead holder's lock is taken over";
    }
    fs::remove_all(root);
}
