// Opening a program folder as the editor and the command line start.
#include "session/workspace.h"

#include "document/json.h"
#include "i18n/translate.h"
#include "protocol/seriallink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace lv;
using namespace lv::session;
namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const char* name)
{
    const fs::path folder = fs::temp_directory_path() / ("lv_ws_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(folder);
    return folder;
}

} // namespace

TEST(Workspace, AFirstStartSpeaksTheSystemsLanguageAndGivesTheNewScreenTheFirstPort)
{
    i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
    const fs::path folder = freshFolder("first");
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANGUAGE", "en_US", 1);
    Workspace workspace;
    OpenOptions options;
    options.root = folder;
    options.create = true;
    ASSERT_EQ(workspace.open(options), OpenFailure::None) << workspace.failureText();
    EXPECT_TRUE(workspace.firstStart());
    EXPECT_EQ(workspace.languageIndex(), 1);
    EXPECT_EQ(i18n::currentLocale(), "en");
    EXPECT_EQ(doc::readString((*workspace.project().programs(0))[0], "Pro_name"), "Program-1");
    const doc::Json& screen = workspace.project().screens()[0];
    EXPECT_EQ(doc::readInt(screen, "Com_port"), protocol::ComNumber(workspace.firstPort()));

    // From the next start on the operator's own language follows the system.
    const std::optional<std::string> stored = doc::readIniValue(folder / "Setup.ini", "Other", "Language");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "0");
    fs::remove_all(folder);
}

TEST(Workspace, AnUnreadableSetupIniSpeaksTheSystemsLanguage)
{
    // The settings file is there but cannot be read: the run speaks the
    // system's language, as a first start does, not the default of a file
    // that only lacks the key (Simplified Chinese); the file is left alone.
    i18n::setCatalogueDir(std::string(LV_BIN_DIR) + "/locale");
    const fs::path folder = freshFolder("unreadable");
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("LANGUAGE", "en_US", 1);
    {
        Workspace first;
        OpenOptions options;
        options.root = folder;
        options.create = true;
        ASSERT_EQ(first.open(options), OpenFailure::None) << first.failureText();
    }
    fs::remove(folder / "Setup.ini");
    std::ofstream(folder / "Setup.ini", std::ios::binary) << std::string("[Other]\nLanguage=6\n\0", 20);
    Workspace workspace;
    OpenOptions options;
    options.root = folder;
    ASSERT_EQ(workspace.open(options), OpenFailure::None) << workspace.failureText();
    EXPECT_EQ(workspace.languageIndex(), 1);
    EXPECT_EQ(i18n::currentLocale(), "en");
    EXPECT_TRUE(std::any_of(workspace.notices().begin(), workspace.notices().end(),
                            [](const Notice& n) { return n.text.find("Setup.ini") != std::string::npos; }));
    fs::remove_all(folder);
}

TEST(Workspace, AFolderThatIsNotOneIsRefusedAndNothingIsMade)
{
    const fs::path folder = freshFolder("none");
    Workspace workspace;
    OpenOptions options;
    options.root = folder;
    EXPECT_EQ(workspace.open(options), OpenFailure::NotAProgramFolder);
    EXPECT_FALSE(fs::exists(folder));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
