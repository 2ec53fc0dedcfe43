/*
 * Tests saveFileAtomically and readWholeFile: content replaced whole, and errors that carry the
 * path and the system's error text. They also check that the mode and symlinks are kept, and that
 * a failed, full or killed save leaves the old file intact with no stray temporary. Child runs
 * platform_save_child as a separate process so that it can be put under a file size limit or
 * killed mid-save. TempDir gives each test a fresh folder named by process and test.
 */
#include "platform/programfolder.h"
#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lv::platform::readWholeFile;
using lv::platform::saveFileAtomically;

namespace {

struct TempDir {
    // The member initializer runs before the constructor body, so path is set when the body clears
    // it. Its name comes from the running gtest test, so a TempDir can only be made inside a test.
    fs::path path = fs::temp_directory_path()
        / ("lv_save_" + std::to_string(::getpid()) + "_"
           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::remove_all(path); fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& path)
{
    std::string bytes, error;
    // EXPECT rather than ASSERT, because ASSERT cannot return a value. A failed read is logged
    // with its message and whatever bytes were read are still returned.
    EXPECT_TRUE(readWholeFile(path, bytes, error)) << error;
    return bytes;
}

std::vector<std::string> folderContents(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted so that comparisons against a literal list do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// The writer process, its stdout on a pipe, optionally under a file size limit
// (writes beyond it fail with EFBIG, as on a full disk).
struct Child {
    pid_t pid = -1;
    int out = -1;

    Child(std::vector<std::string> args, std::optional<rlim_t> fileSizeLimit = std::nullopt)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // The child binary is taken from LV_BIN_DIR, and its path is argv[0].
        args.insert(args.begin(), std::string(LV_BIN_DIR) + "/platform_save_child");
        pid = ::fork();
        // In the child, stdout becomes the pipe's write end and both original ends are closed.
        // Then only the child holds the writer, and the parent sees end-of-file when the child
        // exits.
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            // By default SIGXFSZ kills a process that writes past the limit. Ignoring it makes
            // write() fail with EFBIG instead, which the save must report. The soft and hard
            // limits are set to the same value.
            if (fileSizeLimit) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*fileSizeLimit, *fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // execv wants non-const char pointers. They point into the local copy of args, which
            // lives until exec, and the list ends with a null pointer.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent keeps only the read end, because it closed the write end just above.
        out = fds[0];
    }
    ~Child()
    {
        if (out >= 0)
            ::close(out);
    }
    std::string readAll()
    {
        std::string text;
        char buffer[4096];
        // Reads until end-of-file (0) or an error (-1), so the whole output of a finished child is
        // collected.
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }
    // Returns the raw wait status for WIFEXITED, WEXITSTATUS or WIFSIGNALED.
    int wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

} // namespace

TEST(SaveFile, WritesReplacesAndReportsFailures)
{
    TempDir dir;
    const fs::path target = dir.path / "screenlist.json";
    EXPECT_EQ(saveFileAtomically(target, "first"), "");
    EXPECT_EQ(saveFileAtomically(target, "second, longer"), "");
    EXPECT_EQ(read(target), "second, longer");
    // Zero bytes is a valid save, and reading it back gives an empty string.
    EXPECT_EQ(saveFileAtomically(target, ""), "") << "an empty document is a document";
    EXPECT_EQ(read(target), "");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(folderContents(dir.path), std::vector<std::string>{"screenlist.json"});

    // With the parent folder missing, the message must name the file and contain the ENOENT text.
    const std::string missing = saveFileAtomically(dir.path / "no-such-folder" / "x.pj", "x");
    EXPECT_NE(missing.find("x.pj"), std::string::npos) << missing;
    EXPECT_NE(missing.find(std::strerror(ENOENT)), std::string::npos) << missing;

    std::string bytes, error;
    EXPECT_FALSE(readWholeFile(dir.path / "absent.pj", bytes, error));
    EXPECT_NE(error.find("absent.pj"), std::string::npos);
    ASSERT_EQ(saveFileAtomically(target, "12345"), "");
    // With a limit of 4 bytes, the 5-byte file fails to read and the message gives the limit.
    EXPECT_FALSE(readWholeFile(target, bytes, error, 4));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_NE(error.find("at most 4 bytes"), std::string::npos) << error;
}

TEST(SaveFile, KeepsPermissionsAndSavesThroughALink)
{
    TempDir dir;
    const fs::path real = dir.path / "real.ini";
    const fs::path link = dir.path / "Setup.ini";
    ASSERT_EQ(saveFileAtomically(real, "old"), "");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);
    ASSERT_EQ(saveFileAtomically(link, "new"), "");
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(read(real), "new");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write that fails part-way (EFBIG under a file size limit stands for a full
// disk) leaves the old file byte for byte and no temporary file, whether the
// document is smaller than a write buffer or many times larger.
TEST(SaveFile, AFailedWriteLeavesTheOldFile)
{
    TempDir dir;
    const fs::path target = dir.path / "KVLED1.pj";
    // 16 bytes of JSON plus 6000 spaces, 6016 bytes in all, so the old file is larger than the
    // first limit. The result shows whether anything was cut short.
    const std::string old = "{\"Project\": []}\n" + std::string(6000, ' ');
    struct Case {
        const char* what;
        rlim_t limit;
        size_t newSize;
    };
    // The limits give three points of failure: after 1024 bytes of 3000, after 64 KiB of 600 KiB
    // (many buffers), and at the first byte.
    const Case cases[] = {
        {"smaller than a buffer", 1024, 3000},
        {"many buffers", 64 * 1024, 600 * 1024},
        {"nothing may be written", 0, 10},
    };
    for (const Case& c : cases) {
        // Rewritten in each round, so damage from one case cannot hide in the next.
        ASSERT_EQ(saveFileAtomically(target, old), "");
        Child child({"--once", target.string(), std::to_string(c.newSize)}, c.limit);
        // The output is read to end-of-file first, then the child is reaped.
        const std::string message = child.readAll();
        const int status = child.wait();
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        // Exit status 1 means the save returned a message, which is what the child does on
        // failure.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what << ": the save reported success";
        EXPECT_NE(message.find(target.string()), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << c.what << ": " << message;
        const std::string left = read(target);
        EXPECT_TRUE(left == old) << c.what << ": " << left.size() << " bytes left";
        EXPECT_EQ(folderContents(dir.path), std::vector<std::string>{"KVLED1.pj"}) << c.what;
    }
}

// The same on a real full file system: a 64 KiB tmpfs (only where this test may
// mount one).
TEST(SaveFile, AFullDiskLeavesTheOldFile)
{
    TempDir dir;
    // Mounting needs root and permission to mount here; otherwise the test is skipped rather than
    // failed.
    if (::geteuid() != 0 || ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const fs::path target = dir.path / "screenlist.json";
    const std::string old(8000, 'o');
    EXPECT_EQ(saveFileAtomically(target, old), "");
    {
        // Blocks are written until the tmpfs refuses more, so the 8000-byte document is already
        // stored and no room is left.
        const int fd = ::open((dir.path / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // Both a small save and one many times the free space must fail with ENOSPC, without touching
    // the target and without leaving a temporary beside the filler.
    for (size_t size : {2000u, 200000u}) {
        const std::string message = saveFileAtomically(target, std::string(size, 'n'));
        EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
        const std::string left = read(target);
        EXPECT_TRUE(left == old) << left.size() << " bytes left";
        EXPECT_EQ(folderContents(dir.path), (std::vector<std::string>{"filler", "screenlist.json"}));
    }
    // Once the filler is gone, a save succeeds, so the failed saves left no space in use.
    fs::remove(dir.path / "filler");
    EXPECT_EQ(saveFileAtomically(target, "new"), "");
    EXPECT_EQ(read(target), "new");
    ::umount2(dir.path.c_str(), MNT_DETACH);
}

// A process killed in the middle of saves leaves the old or the new document,
// and its temporary file, which the next start removes.
TEST(SaveFile, KilledWriterNeverLeavesATornFile)
{
    TempDir dir;
    const fs::path target = dir.path / "KVLED1.pj";
    const std::string first(700 * 1024, 'a');
    const std::string second(1100 * 1024, 'b');
    ASSERT_EQ(saveFileAtomically(target, first), "");

    // A fixed seed makes the kill timings the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> savesBeforeKill(1, 2);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    int sawFirst = 0, sawSecond = 0;
    for (int round = 0; round < 40; ++round) {
        Child child({target.string()});
        ASSERT_GT(child.pid, 0);
        // Wait for one or two completed saves, then kill during a later one
        // (or between two), however busy the machine is.
        const int saves = savesBeforeKill(random);
        // Each finished save writes one byte. At most saves - got bytes are read, so a byte from a
        // later save is never counted early.
        char done[2];
        int got = 0;
        while (got < saves) {
            const ssize_t n = ::read(child.out, done, static_cast<size_t>(saves - got));
            // A read of 0 means end-of-file: the child exited before it had saved that many times.
            ASSERT_GT(n, 0) << "the writer stopped by itself";
            got += static_cast<int>(n);
        }
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child.pid, SIGKILL);
        const int status = child.wait();
        // The child must have died from the kill, not exited on an error of its own.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        const std::string bytes = read(target);
        // The two documents differ in size and in byte, so any mix of them fails this check.
        ASSERT_TRUE(bytes == first || bytes == second) << "torn file of " << bytes.size() << " bytes in round " << round;
        (bytes == first ? sawFirst : sawSecond)++;
    }
    // Both counts above zero show that kills landed after saves of each document.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);

    // What the kills left besides the document are the saves' own temporaries.
    const lv::platform::StaleTemporaries cleanup
        = lv::platform::removeStaleSaveTemporaries(lv::platform::ProgramFolder::at(dir.path));
    EXPECT_TRUE(cleanup.problems.empty());
    // The folder is cleaned as if it were a program folder's root. Only the document remains, so
    // every leftover had the temporary-name form.
    EXPECT_EQ(folderContents(dir.path), std::vector<std::string>{"KVLED1.pj"});
}
