#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lv::platform::readWholeFile;
using lv::platform::saveFileAtomically;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / ("lv_save_" + std::to_string(::getpid()));
    TempDir() { fs::remove_all(path); fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

} // namespace

TEST(SaveFile, WritesReplacesAndReportsFailures)
{
    TempDir dir;
    const fs::path target = dir.path / "screenlist.json";
    EXPECT_EQ(saveFileAtomically(target, "first"), "");
    EXPECT_EQ(saveFileAtomically(target, "second, longer"), "");
    std::string bytes, error;
    ASSERT_TRUE(readWholeFile(target, bytes, error)) << error;
    EXPECT_EQ(bytes, "second, longer");
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

    const std::string missing = saveFileAtomically(dir.path / "no-such-folder" / "x.pj", "x");
    EXPECT_NE(missing.find("x.pj"), std::string::npos) << missing;

    EXPECT_FALSE(readWholeFile(dir.path / "absent.pj", bytes, error));
    EXPECT_NE(error.find("absent.pj"), std::string::npos);
    EXPECT_FALSE(readWholeFile(target, bytes, error, 4));
    EXPECT_NE(error.find("more than"), std::string::npos);
}

// A process killed in the middle of saves leaves the old or the new document.
TEST(SaveFile, KilledWriterNeverLeavesATornFile)
{
    TempDir dir;
    const fs::path target = dir.path / "KVLED1.pj";
    const std::string first(700 * 1024, 'a');
    const std::string second(1100 * 1024, 'b');
    ASSERT_EQ(saveFileAtomically(target, first), "");
    const std::string child = std::string(LV_BIN_DIR) + "/platform_save_child";

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(200, 40000);
    int sawFirst = 0, sawSecond = 0;
    for (int round = 0; round < 60; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl(child.c_str(), child.c_str(), target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        std::string bytes, error;
        ASSERT_TRUE(readWholeFile(target, bytes, error)) << error;
        ASSERT_TRUE(bytes == first || bytes == second) << "torn file of " << bytes.size() << " bytes in round " << round;
        (bytes == first ? sawFirst : sawSecond)++;
    }
    // Both documents were seen, so the kills really landed between and inside saves.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
}
