/*
 * Tests three things about the program folder: the order in which chooseProgramFolder picks its
 * folder, the subfolders ProgramFolder::at names and ensureProgramFolders creates, and which
 * leftover save temporaries removeStaleSaveTemporaries deletes. Each test works in its own scratch
 * folder under the system temp directory and removes it at the end.
 */
#include "platform/programfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using lv::platform::chooseProgramFolder;
using lv::platform::ProgramFolder;
using lv::platform::ProgramFolderChoice;

namespace {

fs::path makeTempDir(const char* name)
{
    // The process id and the name keep test processes running at once apart. remove_all first
    // clears anything an earlier run with the same id left, so every test starts from an empty
    // folder.
    fs::path dir = fs::temp_directory_path() / ("lv_pf_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(ProgramFolder, PrecedenceOfRootHomeExecutableAndUserFolder)
{
    const fs::path exeDir = makeTempDir("exe");
    const fs::path readOnlyExe = makeTempDir("ro");
    // Read and search for the owner only, with no write bit, so an ordinary user cannot write into
    // this folder.
    fs::permissions(readOnlyExe, fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes access() whatever the mode bits say, so the read-only case can only be checked
    // when this is false.
    const bool rootIgnoresPermissions = ::access(readOnlyExe.c_str(), W_OK) == 0;

    struct Case {
        const char* what;
        ProgramFolderChoice choice;
        fs::path expected;
    };
    // Each case takes away the winner of the one before it: root, then home, then a writable
    // executable folder, then the user folder. An empty home path counts as no home, and an
    // executable folder that does not exist falls through to "/u".
    const Case cases[] = {
        {"--root wins", {fs::path("/r"), fs::path("/h"), exeDir, "/u"}, "/r"},
        {"LUMIVARTA_HOME next", {std::nullopt, fs::path("/h"), exeDir, "/u"}, "/h"},
        {"empty home is unset", {std::nullopt, fs::path(""), exeDir, "/u"}, exeDir},
        {"writable executable folder", {std::nullopt, std::nullopt, exeDir, "/u"}, exeDir},
        {"missing executable folder", {std::nullopt, std::nullopt, exeDir / "gone", "/u"}, "/u"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseProgramFolder(c.choice), c.expected) << c.what;

    // Skipped under root, where the folder would count as writable and be chosen.
    if (!rootIgnoresPermissions) {
        EXPECT_EQ(chooseProgramFolder({std::nullopt, std::nullopt, readOnlyExe, "/u"}), "/u");
    }

    fs::permissions(readOnlyExe, fs::perms::owner_all);
    fs::remove_all(exeDir);
    fs::remove_all(readOnlyExe);
}

TEST(ProgramFolder, SubFoldersAreCreatedBesideTheRoot)
{
    const fs::path dir = makeTempDir("sub");
    // The trailing slash is given on purpose: root compares equal to the path without it, and
    // every subfolder sits directly under root.
    const ProgramFolder folder = ProgramFolder::at(dir / "demo/");
    EXPECT_EQ(folder.root, dir / "demo");
    EXPECT_EQ(folder.projectList, dir / "demo" / "projectlist");
    EXPECT_EQ(folder.logFiles, dir / "demo" / "LogFiles");
    // An empty string means every folder exists or was created; a failure comes back as a message
    // instead.
    EXPECT_EQ(lv::platform::ensureProgramFolders(folder), "");
    for (const fs::path& p : {folder.projectList, folder.documents, folder.res, folder.logFiles})
        EXPECT_TRUE(fs::is_directory(p)) << p;
    // A file where a folder belongs is reported, not ignored.
    const ProgramFolder blocked = ProgramFolder::at(dir / "blocked");
    // A plain file at the projectlist path makes creating that folder fail, and the message must
    // name it.
    fs::create_directories(blocked.root);
    { std::ofstream(blocked.projectList) << "x"; }
    EXPECT_NE(lv::platform::ensureProgramFolders(blocked).find("projectlist"), std::string::npos);
    fs::remove_all(dir);
}

TEST(ProgramFolder, OnlyTheSavesOwnTemporariesAreRemovedAtStart)
{
    const fs::path dir = makeTempDir("stale");
    const ProgramFolder folder = ProgramFolder::at(dir);
    ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
    const auto touch = [](const fs::path& path) { std::ofstream(path) << "x"; };

    // Each name is a file name, then ".lvsave-", then exactly six letters or digits of either
    // case, including all digits. The files lie in projectList or directly in root.
    const fs::path removed[] = {folder.projectList / "screenlist.json.lvsave-Ab3dE9",
                                folder.projectList / "KVLED12.pj.lvsave-000000", folder.root / "Setup.ini.lvsave-zzzzzz"};
    for (const fs::path& p : removed)
        touch(p);
    // Each kept name misses the pattern by one rule (length five or seven, nothing before the
    // marker, an underscore, no marker) or lies in a folder that is not cleaned.
    const fs::path kept[] = {
        folder.projectList / "KVLED1.pj",                // a document
        folder.projectList / "KVLED1.pj.lvsave-abc",     // five characters
        folder.projectList / "KVLED1.pj.lvsave-abcdefg", // seven
        folder.projectList / ".lvsave-abcdef",           // no name before the marker
        folder.projectList / "KVLED1.pj.lvsave-ab_def",  // not a letter or digit
        folder.projectList / "KVLED1.pj.AbCdEf",         // another program's temporary
        folder.documents / "news.txt.lvsave-abcdef",     // not a folder that is cleaned
        folder.res / "help.lvsave-abcdef",
    };
    for (const fs::path& p : kept)
        touch(p);
    // A directory and a symlink that match the pattern must also survive, so only regular files
    // are removed.
    fs::create_directory(folder.projectList / "folder.lvsave-abcdef");
    fs::create_symlink(folder.projectList / "KVLED1.pj", folder.projectList / "link.pj.lvsave-abcdef");

    lv::platform::StaleTemporaries result = lv::platform::removeStaleSaveTemporaries(folder);
    // The order of removal is not fixed, so both lists are sorted before they are compared.
    std::sort(result.removed.begin(), result.removed.end());
    std::vector<fs::path> expected(std::begin(removed), std::end(removed));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(result.removed, expected);
    EXPECT_TRUE(result.problems.empty());
    for (const fs::path& p : removed)
        EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept)
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(folder.projectList / "folder.lvsave-abcdef"));
    EXPECT_TRUE(fs::is_symlink(folder.projectList / "link.pj.lvsave-abcdef"));
    fs::remove_all(dir);
}
