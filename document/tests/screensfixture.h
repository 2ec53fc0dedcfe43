/*
 * Builds a program folder with five screens. Screen 0 is the one the load provides; screens 1 to 4
 * are added with addresses 2 to 5. Each screen gets a Screen_src, and each screen's first program
 * gets a Pro_idname; screen 4 is then made 128 x 32. SetUp goes through addScreen, replaceProgram
 * and setDisplayGeometry, so a failure in any of them stops the test. load, reloaded and disk work
 * as in the screen-record tests, but with a clock of their own.
 */
#pragma once
// A program folder with a few screens, for the tests of changes that span
// several screens' documents.

#include "document/operations.h"
#include "document/project.h"
#include "document/screenrecords.h"
#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

class ScreensFixture : public ::testing::Test {
protected:
    // Screens 0-3 alike (the default panel), screen 4 a smaller one.
    void SetUp() override
    {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path()
            / ("lv_screens_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
        ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
        project = lv::doc::Project(folder);
        ASSERT_TRUE(load(project));
        // The added screens get their Screen_src in the record itself, SC-1 to SC-4, so
        // setIdentity passes an empty src for them and only sets the program ids PJ-1 to PJ-4.
        setIdentity(0, "SC-0", "PJ-0");
        for (int n = 1; n <= 4; ++n) {
            lv::doc::Json record = lv::doc::newDialogScreenRecord(project.creationContext(), n + 1);
            record["Screen_src"] = "SC-" + std::to_string(n);
            record["Screen_name"] = "Screen " + std::to_string(n);
            ASSERT_TRUE(lv::doc::addScreen(project, record));
            setIdentity(n, "", "PJ-" + std::to_string(n));
        }
        // Starts from screen 4's current geometry, so only the width and height change.
        lv::doc::DisplayGeometry small = lv::doc::displayGeometry(project.screens()[4]);
        small.width = 128;
        small.height = 32;
        ASSERT_TRUE(lv::doc::setDisplayGeometry(project, 4, small));
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // An empty src leaves Screen_src and the screen list untouched. The first program is copied,
    // given the id, and written back with replaceProgram.
    void setIdentity(int screen, const std::string& src, const std::string& programId)
    {
        if (!src.empty()) {
            project.screens()[static_cast<size_t>(screen)]["Screen_src"] = src;
            ASSERT_EQ(project.saveScreenList(), "");
        }
        lv::doc::Json program = (*project.programs(screen))[0];
        program["Pro_idname"] = programId;
        ASSERT_TRUE(lv::doc::replaceProgram(project, screen, 0, program));
    }

    bool load(lv::doc::Project& p)
    {
        p.setCreationContext({});
        p.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()); });
        return p.ReadDeviceSP();
    }
    lv::doc::Project reloaded()
    {
        lv::doc::Project p(folder);
        EXPECT_TRUE(load(p));
        return p;
    }
    std::map<std::string, std::string> disk()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.projectList)) {
            std::string bytes, error;
            lv::platform::readWholeFile(entry.path(), bytes, error);
            files[entry.path().filename().string()] = bytes;
        }
        return files;
    }
    // Returns a reference into p's program list, which holds only while that list is unchanged;
    // the screen must have a program document.
    const lv::doc::Json& programOf(lv::doc::Project& p, int screen, int program)
    {
        return (*p.programs(screen))[static_cast<size_t>(program)];
    }

    std::filesystem::path root;
    lv::platform::ProgramFolder folder;
    lv::doc::Project project{lv::platform::ProgramFolder{}};
};
