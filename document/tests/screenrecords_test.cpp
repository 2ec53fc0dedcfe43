/*
 * Checks the operations that change a project's screen records: parameter edits, adding screens
 * and groups, deleting them, storing scan settings and setting aside the program documents of
 * changed panels. Each fixture test makes a new program folder under the temp directory and loads
 * a Project with a constant clock and an empty creation context. It then runs an operation and
 * checks memory, a second Project read from the same folder, and the bytes of every file in the
 * project list folder. The second Project shows that a change reached disk, and the byte snapshot
 * shows that a refused operation wrote nothing.
 */
#include "document/screenrecords.h"

#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

// Constant time given to every Project through setClock, so modify times and the names of
// set-aside files can be predicted exactly.
const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc());

lv::protocol::TSendThread* fakeJob()
{
    // Only compared with nullptr: a screen with a job running.
    return reinterpret_cast<lv::protocol::TSendThread*>(std::uintptr_t{0x10});
}

class ScreenRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name make the folder unique to this run and this test;
        // remove_all first clears anything an earlier run left there.
        root = fs::temp_directory_path()
            / ("lv_screenrecords_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
        // ensureProgramFolders reports failure as a message, so an empty string means the folders
        // exist.
        ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
        project = Project(folder);
        ASSERT_TRUE(load(project));
    }
    void TearDown() override { fs::remove_all(root); }

    // Sets the creation context and clock before ReadDeviceSP, so the fixture's Project and every
    // reloaded copy are read with the same setup.
    bool load(Project& p)
    {
        p.setCreationContext(CreationContext{});
        p.setClock([] { return kNow; });
        return p.ReadDeviceSP();
    }
    // Reads the folder into a separate Project, so what it holds comes only from disk; a failed
    // load is recorded as a test failure, but the Project is still returned.
    Project reloaded()
    {
        Project p(folder);
        EXPECT_TRUE(load(p));
        return p;
    }
    // Maps each file name in the project list folder to its contents; two equal snapshots mean
    // nothing there was written, renamed, created or removed in between. The result of each read
    // is not checked.
    std::map<std::string, std::string> disk()
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList)) {
            std::string bytes, error;
            lv::platform::readWholeFile(entry.path(), bytes, error);
            files[entry.path().filename().string()] = bytes;
        }
        return files;
    }
    // Adds a screen built by newDialogScreenRecord at the given address under the given
    // ParentIndex, and returns its screen index, or -1 after recording the failure.
    int addAt(int address, int parent = 0)
    {
        Json record = newDialogScreenRecord(project.creationContext(), address);
        record["ParentIndex"] = parent;
        const lv::Result<int> added = addScreen(project, record);
        EXPECT_TRUE(added) << added.error();
        return added ? *added : -1;
    }

    fs::path root;
    lv::platform::ProgramFolder folder;
    // SetUp assigns the Project for the test's folder before any test body runs.
    Project project{lv::platform::ProgramFolder{}};
};

} // namespace

// cutCharacters counts characters, not bytes: with a limit of 1 the whole three-byte UTF-8
// sequence is kept, and a limit past the end returns the text unchanged. controllerNameFor pads
// the address to five digits after LED, and readWaitTimeoutFor gives 5, 42 and 17 for send modes
// 0, 1 and 2.
TEST(ScreenRecordTexts, CutsAreByCharacterAndNamesFollowTheAddress)
{
    EXPECT_EQ(cutCharacters("abcdef", 4), "abcd");
    EXPECT_EQ(cutCharacters("\xE5\xB1\x8F\xE5\xB9\x95" "x", 1), "\xE5\xB1\x8F"); // 屏幕x -> 屏
    EXPECT_EQ(cutCharacters("ab", 5), "ab");
    EXPECT_EQ(controllerNameFor(7), "LED00007");
    EXPECT_EQ(readWaitTimeoutFor(0), 5);
    EXPECT_EQ(readWaitTimeoutFor(1), 42);
    EXPECT_EQ(readWaitTimeoutFor(2), 17);
}

TEST_F(ScreenRecordsTest, AnEditIsStoredAndWhatItLeavesEmptyKeepsItsValue)
{
    // Values no list offers: three colours and the network link.
    project.screens()[0]["Screen_color"] = 3;
    project.screens()[0]["Screen_SendMode"] = 2;
    project.screens()[0]["Screen_ReadWaitTimeOut"] = 17;
    ASSERT_EQ(project.saveScreenList(), "");

    // The name is cut to 64 characters and the place to 255. Fields the edit leaves unset keep
    // their stored values, which is why colour 3, send mode 2 and time-out 17, stored just above,
    // survive the edit.
    ScreenParameterEdit edit;
    edit.name = std::string(70, 'n');
    edit.place = std::string(300, 'p');
    edit.width = 256;
    // A new address renames the controller to LED plus the padded address, so 9 gives LED00009.
    edit.address = 9;
    edit.gprsSim = "13800138000";
    ASSERT_TRUE(setScreenParameters(project, 0, edit, kNow));

    // Read back through a reloaded Project, so each expectation also shows that the value was
    // saved; the modify time comes from kNow.
    const Json r = reloaded().screens()[0];
    EXPECT_EQ(readString(r, "Screen_name"), std::string(64, 'n'));
    EXPECT_EQ(readString(r, "Screen_place"), std::string(255, 'p'));
    EXPECT_EQ(readInt(r, "Screen_Width"), 256);
    EXPECT_EQ(readInt(r, "Com_address"), 9);
    EXPECT_EQ(readString(r, "Screen_controllerName"), "LED00009");
    EXPECT_EQ(readString(r, "Screen_Modifytime"), "2026-05-06 07:08:09");
    EXPECT_EQ(readInt(r, "Screen_Memory"), 1024);
    EXPECT_EQ(readInt(r, "Screen_Reality_Memory"), 716);
    EXPECT_EQ(readInt(r, "Screen_color"), 3);
    EXPECT_EQ(readInt(r, "Screen_SendMode"), 2);
    EXPECT_EQ(readInt(r, "Screen_ReadWaitTimeOut"), 17);

    // The link decides the answer time-out; a name read from a controller wins.
    edit = {};
    // Send mode 1 replaces the stored 17 with readWaitTimeoutFor(1), 42, and the given controller
    // name is kept instead of the LED00004 that address 4 would produce.
    edit.sendMode = 1;
    edit.address = 4;
    edit.controllerName = "ABC00000";
    ASSERT_TRUE(setScreenParameters(project, 0, edit, kNow));
    EXPECT_EQ(readInt(project.screens()[0], "Screen_ReadWaitTimeOut"), 42);
    EXPECT_EQ(readString(project.screens()[0], "Screen_controllerName"), "ABC00000");

    // Each invalid field is tried alone on an otherwise empty edit: width 0, 4 colours, address 0
    // or 70000, and a SIM number containing a letter. All are refused, as is an edit of screen 1,
    // which does not exist yet, and the equal snapshot shows no file changed.
    const auto before = disk();
    for (const auto& change : std::vector<std::function<void(ScreenParameterEdit&)>>{
             [](ScreenParameterEdit& e) { e.width = 0; }, [](ScreenParameterEdit& e) { e.colors = 4; },
             [](ScreenParameterEdit& e) { e.address = 0; }, [](ScreenParameterEdit& e) { e.address = 70000; },
             [](ScreenParameterEdit& e) { e.gprsSim = "1380a"; }}) {
        ScreenParameterEdit bad;
        change(bad);
        EXPECT_FALSE(setScreenParameters(project, 0, bad, kNow));
    }
    EXPECT_FALSE(setScreenParameters(project, 1, {}, kNow));
    EXPECT_EQ(disk(), before);
}

TEST_F(ScreenRecordsTest, ScreensAreAddedUpTo255EachWithItsProgramDocument)
{
    // With only the first screen present, the first free address is 2; the new record's name,
    // Gprs_id, Network_ID and Screen_inner are all derived from that address, and it has no
    // Screen_LockProgram key.
    EXPECT_EQ(unusedScreenAddress(project.screens()), 2);
    const Json record = newDialogScreenRecord(project.creationContext(), 2);
    EXPECT_EQ(readString(record, "Screen_name"), "2-Screen");
    EXPECT_EQ(readString(record, "Gprs_id"), "KV-GP000002");
    EXPECT_EQ(readString(record, "Network_ID"), "KV-NET000002");
    EXPECT_EQ(readInt(record, "Screen_inner"), 2);
    EXPECT_EQ(readString(record, "Screen_LightTime3"), "16:30");
    EXPECT_EQ(readString(record, "Screen_LightTime4"), "18:30");
    EXPECT_FALSE(record.contains("Screen_LockProgram"));

    // A file nobody names keeps its name: the new document goes beside it.
    std::ofstream(folder.projectList / "KVLED2.pj") << "{}";
    // KVLED2.pj already exists without belonging to any screen, so the new screen's document is
    // put at KVLED2_2.pj and the existing file is left alone.
    const int second = addAt(2);
    ASSERT_EQ(second, 1);
    EXPECT_EQ(project.programDocumentPath(1), folder.projectList / "KVLED2_2.pj");
    // Adding a screen also appends a send item whose screenSrc is the new record's Screen_src; the
    // reload then finds the second screen's document holding one program.
    ASSERT_EQ(project.sendItems().size(), 2u);
    EXPECT_EQ(project.sendItems()[1].screenSrc, readString(project.screens()[1], "Screen_src"));
    Project again = reloaded();
    ASSERT_EQ(again.screenCount(), 2);
    ASSERT_NE(again.programs(1), nullptr);
    EXPECT_EQ(again.programs(1)->size(), 1u);

    // Adds screens until kMaxScreens; the reload confirms 255. The next add is refused with a
    // message, and the equal snapshot shows that nothing was written.
    for (int address = 3; project.screenCount() < kMaxScreens; ++address)
        ASSERT_GE(addAt(address), 0);
    EXPECT_EQ(reloaded().screenCount(), 255);
    const auto before = disk();
    const lv::Result<int> refused = addScreen(project, newDialogScreenRecord(project.creationContext(), 999));
    EXPECT_EQ(refused.error(), "The system supports up to 255 screens!");
    EXPECT_EQ(disk(), before);
}

TEST_F(ScreenRecordsTest, GroupsNestAreRenamedAndGoWithEverythingInThem)
{
    // Group indices are handed out in order, 1, 2 and 3. The nested group records Level 1 and its
    // parent's index, and its default text is DefaultGroup2. A parent index with no group is
    // refused.
    const lv::Result<int> outdoor = addGroup(project, 0);
    ASSERT_TRUE(outdoor);
    const lv::Result<int> north = addGroup(project, *outdoor);
    ASSERT_TRUE(north);
    const lv::Result<int> other = addGroup(project, 0);
    ASSERT_TRUE(other);
    EXPECT_EQ(std::make_tuple(*outdoor, *north, *other), std::make_tuple(1, 2, 3));
    EXPECT_EQ(readInt(project.groups()[1], "Level"), 1);
    EXPECT_EQ(readInt(project.groups()[1], "ParentIndex"), 1);
    EXPECT_EQ(readString(project.groups()[1], "Text"), "DefaultGroup2");
    EXPECT_FALSE(addGroup(project, 42));

    // A name longer than 255 characters is cut to 255 when saved.
    ASSERT_TRUE(renameGroup(project, *north, std::string(300, 'g')));
    EXPECT_EQ(readString(reloaded().groups()[1], "Text"), std::string(255, 'g'));

    addAt(2, *outdoor); // screen 1
    addAt(3, *north);   // screen 2
    addAt(4, *other);   // screen 3
    // The outdoor group's contents are its nested group and itself, listed as north then outdoor,
    // and screens 1 and 2; screen 3 in the other group is not included.
    const GroupContents contents = groupContents(project, *outdoor);
    EXPECT_EQ(contents.groups, (std::vector<int>{*north, *outdoor}));
    EXPECT_EQ(contents.screens, (std::vector<int>{1, 2}));

    // A job for a screen after the group's first one would lose its place.
    project.sendItems()[3].thread = fakeJob();
    const lv::Status busy = deleteGroup(project, *outdoor);
    EXPECT_NE(busy.error().find("4-Screen"), std::string::npos) << busy.error();
    project.sendItems()[3].thread = nullptr;

    // With no job running, both groups and screens 1 and 2 go. The former screen 3 becomes screen
    // 1, the other group is the only one left, and the send item follows with its new index and
    // the same Screen_src.
    ASSERT_TRUE(deleteGroup(project, *outdoor));
    Project again = reloaded();
    ASSERT_EQ(again.screenCount(), 2);
    EXPECT_EQ(readString(again.screens()[1], "Screen_name"), "4-Screen");
    ASSERT_EQ(again.groups().size(), 1u);
    EXPECT_EQ(readInt(again.groups()[0], "AbsoluteIndex"), *other);
    EXPECT_EQ(project.sendItems()[1].screenIndex, 1);
    EXPECT_EQ(project.sendItems()[1].screenSrc, readString(project.screens()[1], "Screen_src"));

    // The last screens stay.
    ASSERT_TRUE(deleteScreen(project, 0));
    EXPECT_EQ(deleteGroup(project, *other).error(), "The group holds every screen; at least one screen must remain.");
    EXPECT_EQ(deleteScreen(project, 0).error(), "The only screen cannot be deleted.");
    EXPECT_EQ(reloaded().screenCount(), 1);
}

TEST_F(ScreenRecordsTest, AScreenIsNotDeletedWhileAJobNeedsItsPlace)
{
    addAt(2);
    addAt(3);
    // A running job on screen 2's send item blocks deleting screen 1, which would move screen 2
    // up, and deleting screen 2 itself. A job on screen 0, which comes before the deleted screen,
    // does not block it.
    project.sendItems()[2].thread = fakeJob();
    EXPECT_FALSE(deleteScreen(project, 1)); // screen 2 would move up
    EXPECT_FALSE(deleteScreen(project, 2));
    project.sendItems()[2].thread = nullptr;
    project.sendItems()[0].thread = fakeJob();
    EXPECT_TRUE(deleteScreen(project, 1)); // nothing before it moves
    project.sendItems()[0].thread = nullptr;
    EXPECT_EQ(reloaded().screenCount(), 2);
}

TEST_F(ScreenRecordsTest, AReloadKeepsTheSendItemOfARunningJob)
{
    addAt(2);
    // Loading into the same Project again rereads the folder but keeps the thread and jobCode of
    // an item whose job is running; an item without a job still has a null thread.
    project.sendItems()[1].thread = fakeJob();
    project.sendItems()[1].jobCode = 0xA105;
    ASSERT_TRUE(load(project));
    EXPECT_EQ(project.sendItems()[1].thread.load(), fakeJob());
    EXPECT_EQ(project.sendItems()[1].jobCode, 0xA105);
    EXPECT_EQ(project.sendItems()[0].thread.load(), nullptr);
    project.sendItems()[1].thread = nullptr;
}

TEST_F(ScreenRecordsTest, TheScanSettingThatWorkedIsStored)
{
    // The style and data are stored in Screen_scanstyle and Screen_scandata; screen 3 does not
    // exist and is refused.
    ASSERT_TRUE(setScanSelection(project, 0, 4, 1));
    const Json r = reloaded().screens()[0];
    EXPECT_EQ(readInt(r, "Screen_scanstyle"), 4);
    EXPECT_EQ(readInt(r, "Screen_scandata"), 1);
    EXPECT_FALSE(setScanSelection(project, 3, 4, 1));
}

TEST_F(ScreenRecordsTest, ClosingKeepsTheProgramsOfANarrowedScreenAside)
{
    // Screen 0: 768 x 64 grows to 1024 x 64; screen 1 narrows from 768 to
    // 512; screen 2 changes controller.
    addAt(2);
    addAt(3);
    ScreenParameterEdit wider;
    wider.width = 1024;
    ASSERT_TRUE(setScreenParameters(project, 0, wider, kNow));
    ScreenParameterEdit narrower;
    narrower.width = 512;
    ASSERT_TRUE(setScreenParameters(project, 1, narrower, kNow));
    ScreenParameterEdit otherModel;
    otherModel.controllerCode = 82;
    ASSERT_TRUE(setScreenParameters(project, 2, otherModel, kNow));
    (*project.programs(1))[0]["Pro_name"] = "Morning news";
    ASSERT_EQ(project.saveProgramDocument(1), "");

    // One entry is returned for each document moved aside: screen 1, which narrowed, and screen 2,
    // whose controller changed. Screen 0 only grew, so it keeps its document. Each new name is the
    // old stem, then the clock's date and time, then the old width x height, here 768x64.
    const lv::Result<std::vector<SetAsideDocument>> followed = followPanelChanges(project, kNow);
    ASSERT_TRUE(followed) << followed.error();
    ASSERT_EQ(followed->size(), 2u);
    const SetAsideDocument& moved = (*followed)[0];
    EXPECT_EQ(moved.screen, 1);
    EXPECT_EQ(moved.from, folder.projectList / "KVLED2.pj");
    EXPECT_EQ(moved.to, folder.projectList / "KVLED2-20260506-070809-768x64.pj");
    EXPECT_EQ(moved.madeFor.width, 768);
    EXPECT_EQ((*followed)[1].to, folder.projectList / "KVLED3-20260506-070809-768x64.pj");
    // The moved screen's Screen_ProjectName is cleared and its programs are dropped from memory.
    EXPECT_EQ(readString(project.screens()[1], "Screen_ProjectName"), "");
    EXPECT_EQ(project.programs(1), nullptr);

    // The programs are in the file set aside; the next load makes a new document.
    std::string kept, error;
    ASSERT_TRUE(lv::platform::readWholeFile(moved.to, kept, error));
    EXPECT_NE(kept.find("Morning news"), std::string::npos);
    Project again = reloaded();
    // After the reload, screen 0's document carries the new width of 1024, while screen 1 gets a
    // new KVLED2.pj, 512 wide, holding the default Program-1.
    EXPECT_EQ(displayGeometry(*again.programDocument(0)).width, 1024);
    EXPECT_EQ(again.programDocumentPath(1), folder.projectList / "KVLED2.pj");
    EXPECT_EQ(readString((*again.programs(1))[0], "Pro_name"), "Program-1");
    EXPECT_EQ(displayGeometry(*again.programDocument(1)).width, 512);

    // Nothing changed: nothing is written.
    const auto before = disk();
    ASSERT_TRUE(followPanelChanges(again, kNow));
    EXPECT_EQ(disk(), before);
}

// As for the other operations: a save that fails leaves memory and disk as
// they were and names the file. The screen list is made larger than the
// limit, so that every save of it fails while program documents still fit.
TEST_F(ScreenRecordsTest, AFailedSaveLeavesMemoryAndDiskAsTheyWere)
{
    addAt(2);
    ASSERT_TRUE(addGroup(project, 0));
    ScreenParameterEdit narrower;
    narrower.width = 512;
    ASSERT_TRUE(setScreenParameters(project, 1, narrower, kNow));
    ScreenParameterEdit wider;
    wider.width = 1024;
    ASSERT_TRUE(setScreenParameters(project, 0, wider, kNow));
    // This place alone takes the screen list past the 16384-byte limit used below; it is saved
    // here while no limit applies.
    project.screens()[0]["Screen_place"] = std::string(40000, 'x');
    ASSERT_EQ(project.saveScreenList(), "");

    struct Case {
        const char* what;
        std::function<lv::Status()> run;
    };
    // Turns a Result's error into a Status, so operations that return a value fit in the same
    // table as the others.
    const auto status = [](const auto& result) { return lv::Status::fromMessage(result.error()); };
    const Case cases[] = {
        {"parameters", [&] { return setScreenParameters(project, 0, wider, kNow); }},
        {"add screen",
         [&] { return status(addScreen(project, newDialogScreenRecord(project.creationContext(), 5))); }},
        {"add group", [&] { return status(addGroup(project, 0)); }},
        {"rename group", [&] { return renameGroup(project, 1, "North"); }},
        {"delete screen", [&] { return deleteScreen(project, 1); }},
        {"scan", [&] { return setScanSelection(project, 0, 8, 2); }},
        {"closing", [&] { return status(followPanelChanges(project, kNow)); }},
    };
    for (const Case& c : cases) {
        // Records the disk, the screen list, screen 0's program document and the number of send
        // items, to compare after the failed call.
        const auto before = disk();
        const Json listBefore = project.screenListDocument();
        const Json documentBefore = *project.programDocument(0);
        const std::size_t items = project.sendItems().size();

        // RLIMIT_FSIZE caps the size of any file the process writes. A write past the cap fails
        // with EFBIG and raises SIGXFSZ, which by default ends the process, so the signal is
        // ignored. The old limit and handler are restored straight after the call, so disk() and
        // later cases run without the cap.
        rlimit old;
        ::getrlimit(RLIMIT_FSIZE, &old);
        const rlimit limited{16384, old.rlim_max};
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const lv::Status result = c.run();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(result) << c.what;
        // The message must name screenlist.json and contain the system's text for EFBIG; the later
        // checks show nothing in memory or on disk changed.
        EXPECT_NE(result.error().find("screenlist.json"), std::string::npos) << c.what << ": " << result.error();
        EXPECT_NE(result.error().find(std::strerror(EFBIG)), std::string::npos) << c.what << ": " << result.error();
        EXPECT_EQ(project.screenListDocument(), listBefore) << c.what;
        EXPECT_EQ(*project.programDocument(0), documentBefore) << c.what;
        EXPECT_EQ(project.sendItems().size(), items) << c.what;
        EXPECT_TRUE(disk() == before) << c.what;
    }
}
