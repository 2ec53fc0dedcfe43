// The note of each screen's last program send: entries kept per screen, a
// file that cannot be read set aside rather than written over.
#include "document/lastsend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv::doc;
namespace fs = std::filesystem;
namespace platform = lv::platform;

TEST(LastSend, NotesEachScreenAndSetsAnUnreadableFileAside)
{
    // The process id in the name keeps concurrent runs apart; any leftover from an earlier run is
    // removed first.
    const fs::path root = fs::temp_directory_path() / ("lv_lastsend_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    const platform::ProgramFolder folder = platform::ProgramFolder::at(root);
    const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QDateTime t2(QDate(2026, 6, 7), QTime(8, 9, 10));
    // Screen a is recorded twice. The second record replaces the first whole, so a's programs
    // become just Drei, while b keeps its own entry.
    ASSERT_TRUE(recordLastProgramSend(folder, "a", {t1, {"One", "Zwei"}}).ok());
    ASSERT_TRUE(recordLastProgramSend(folder, "b", {t1, {}}).ok());
    ASSERT_TRUE(recordLastProgramSend(folder, "a", {t2, {"Drei"}}).ok());
    // The map is keyed by screen name, one entry per screen.
    auto sends = readLastProgramSends(folder);
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends["a"].time, t2);
    EXPECT_EQ(sends["a"].programs, std::vector<std::string>{"Drei"});
    EXPECT_EQ(sends["b"].time, t1);

    // A truncated document overwrites the note; reading it then gives an empty map rather than an
    // error.
    std::ofstream(lastSendPath(folder)) << "{\"LastProgramSend\": [";
    EXPECT_TRUE(readLastProgramSends(folder).empty());
    // Recording after that starts a file holding only c, and the unreadable file is kept beside it
    // under a .unreadable suffix.
    ASSERT_TRUE(recordLastProgramSend(folder, "c", {t1, {}}).ok());
    EXPECT_EQ(readLastProgramSends(folder).size(), 1u);
    EXPECT_TRUE(fs::exists(lastSendPath(folder).string() + ".unreadable"));

    // Texts that are not such a file give nothing; entries of the wrong kind are skipped.
    EXPECT_FALSE(parseLastProgramSends("[]"));
    // LastProgramSend must be an object keyed by screen; a number there gives no result at all.
    EXPECT_FALSE(parseLastProgramSends("{\"LastProgramSend\": 3}"));
    // Only z survives: x is not a record and y's Time does not read. In z, the non-string 7 is
    // dropped from Programs.
    const auto some = parseLastProgramSends(
        "{\"LastProgramSend\": {\"x\": 1, \"y\": {\"Time\": \"yesterday\"}, "
        "\"z\": {\"Time\": \"2026-01-02 03:04:05\", \"Programs\": [\"A\", 7]}}}");
    ASSERT_TRUE(some);
    ASSERT_EQ(some->size(), 1u);
    EXPECT_EQ(some->at("z").programs, std::vector<std::string>{"A"});
    fs::remove_all(root);
}

TEST(LastSend, ControlCommandsKeptBesideTheProgramSends)
{
    const fs::path root = fs::temp_directory_path() / ("lv_lastcontrol_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "projectlist");
    const platform::ProgramFolder folder = platform::ProgramFolder::at(root);
    const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5));
    // These payloads are only compared back after reading, never interpreted here.
    const std::vector<std::uint8_t> timer = {0xA3, 0x01, 0x01, 0x05, 0x00, 0x01, 0x08, 0x00, 0x22, 0x30};
    // Program and control sends for the same screen are interleaved. Control commands are kept by
    // name, and the second timer replaces the first.
    ASSERT_TRUE(recordLastProgramSend(folder, "a", {t1, {"One"}}).ok());
    ASSERT_TRUE(recordLastControlSend(folder, "a", "timer", {t1, timer}).ok());
    ASSERT_TRUE(recordLastControlSend(folder, "a", "brightness", {t1, {0xA3, 0x02, 0x01, 0x02, 0x00, 0x01, 0x07}}).ok());
    ASSERT_TRUE(recordLastControlSend(folder, "a", "timer", {t1, {0xA3, 0x08, 0x01, 0x00, 0x00}}).ok());
    ASSERT_TRUE(recordLastProgramSend(folder, "a", {t1, {"Two"}}).ok());

    // Neither kind writes over the other.
    EXPECT_EQ(readLastProgramSends(folder)["a"].programs, std::vector<std::string>{"Two"});
    // Only timer and brightness remain for screen a, and the last program send still reads as Two.
    LastControlSends control = readLastControlSends(folder);
    ASSERT_EQ(control["a"].size(), 2u);
    EXPECT_EQ(control["a"]["timer"].payload, (std::vector<std::uint8_t>{0xA3, 0x08, 0x01, 0x00, 0x00}));
    EXPECT_EQ(control["a"]["brightness"].payload.back(), 0x07);
    EXPECT_EQ(control["a"]["timer"].time, t1);

    // Bytes that do not read are left out; a file of programs only has no commands.
    const auto some = parseLastControlSends(
        "{\"LastControlSend\": {\"x\": {\"timer\": {\"Time\": \"2026-01-02 03:04:05\", \"Command\": \"A3 0\"}, "
        "\"power\": {\"Time\": \"2026-01-02 03:04:05\", \"Command\": \"A30001010002\"}}}}");
    ASSERT_TRUE(some);
    ASSERT_EQ(some->at("x").size(), 1u);
    EXPECT_EQ(some->at("x").at("power").payload.size(), 6u);
    // A note with only program sends gives an empty map, but LastControlSend holding an array
    // gives no result.
    EXPECT_TRUE(parseLastControlSends("{\"LastProgramSend\": {}}")->empty());
    EXPECT_FALSE(parseLastControlSends("{\"LastControlSend\": []}"));
    fs::remove_all(root);
}
