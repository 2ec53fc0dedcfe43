/*
 * Tests the edits that change a Project's screen list and per-screen program documents and save
 * them. Each test starts from a freshly created program folder with one screen and one program,
 * edits it, then reloads from disk to check what was saved. The fixture gives each test its own
 * folder and loads with a fixed clock. It snapshots the projectlist files as bytes, so a test can
 * show that a refused or failed edit wrote nothing. The tests cover limits, checks made before any
 * change, rollback of memory and disk after a failed save, and documents changed by another
 * program.
 */
#include "document/operations.h"

#include "platform/savefile.h"

#include <fstream>

#include <gtest/gtest.h>

#include <QTimeZone>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name in the folder name give each test its own empty tree; any
        // leftover is removed first.
        root = fs::temp_directory_path()
            / ("lv_operations_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
        // ensureProgramFolders returns an empty string on success and a message otherwise.
        ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
        // A first start: one screen, one program.
        project = Project(folder);
        ASSERT_TRUE(load(project));
    }
    void TearDown() override { fs::remove_all(root); }

    bool load(Project& p)
    {
        CreationContext context;
        p.setCreationContext(context);
        // A fixed UTC clock makes anything stamped with the time the same for every load and
        // reload.
        p.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()); });
        return p.ReadDeviceSP();
    }
    // The documents as a fresh load finds them on disk.
    Project reloaded()
    {
        // A new Project on the same folder sees only what earlier saves wrote, not what is held in
        // memory.
        Project p(folder);
        EXPECT_TRUE(load(p));
        return p;
    }
    // Maps each file name in projectList to its bytes, so comparing two maps catches any rewrite,
    // added file or removed file. Read errors are ignored and leave the bytes empty.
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

    fs::path root;
    lv::platform::ProgramFolder folder;
    Project project{lv::platform::ProgramFolder{}};
};

} // namespace

TEST_F(OperationsTest, DisplayGeometryIsKeptInTheScreenAndItsProgramDocument)
{
    // The fields are, in order, width, height, colours and controller code.
    ASSERT_TRUE(setDisplayGeometry(project, 0, {128, 32, 2, 82}));
    Project again = reloaded();
    // The geometry must be stored twice, in the screen's entry and in its program document, and
    // both copies are read back.
    for (const Json* record : {static_cast<const Json*>(&again.screens()[0]), static_cast<const Json*>(again.programDocument(0))}) {
        const DisplayGeometry g = displayGeometry(*record);
        EXPECT_EQ(std::tie(g.width, g.height, g.colors, g.controllerCode), std::make_tuple(128, 32, 2, 82));
    }

    const auto before = disk();
    // Each refused case breaks one field: zero width, negative height, four colours, or no
    // colours.
    for (const DisplayGeometry& bad : {DisplayGeometry{0, 32, 1, 81}, DisplayGeometry{64, -8, 1, 81},
                                       DisplayGeometry{64, 32, 4, 81}, DisplayGeometry{64, 32, 0, 81}})
        EXPECT_FALSE(setDisplayGeometry(project, 0, bad));
    // Screen index 1 does not exist.
    EXPECT_FALSE(setDisplayGeometry(project, 1, {64, 32, 1, 81}));
    EXPECT_EQ(disk(), before);
    // Memory also keeps the geometry set before the refusals.
    EXPECT_EQ(displayGeometry(project.screens()[0]).width, 128);
}

TEST_F(OperationsTest, LinkSettingsAndTheLockedProgram)
{
    // The fields are, in order, send mode, port, baud rate, address, read timeout and id.
    ASSERT_TRUE(setLinkSettings(project, 0, {1, 7, 9600, 12, 3, "KV-GP000042"}));
    ASSERT_TRUE(setLockProgram(project, 0, "P002"));
    Project again = reloaded();
    const LinkSettings link = linkSettings(again.screens()[0]);
    EXPECT_EQ(std::tie(link.sendMode, link.comPort, link.baudRate, link.address, link.readTimeout, link.gprsId),
              std::make_tuple(1, 7, 9600, 12, 3, std::string("KV-GP000042")));
    EXPECT_EQ(readString(again.screens()[0], "Screen_LockProgram"), "P002");
    // The program document keeps its name under the new address.
    EXPECT_EQ(again.programDocumentPath(0), folder.projectList / "KVLED1.pj");
    // An empty name clears the lock, and it is saved as an empty string.
    ASSERT_TRUE(setLockProgram(project, 0, ""));
    EXPECT_EQ(readString(reloaded().screens()[0], "Screen_LockProgram"), "");
}

TEST_F(OperationsTest, CheckMarksSaveWhatChanged)
{
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    // Program -1 stands for the screen itself; other numbers index its programs, here 0 and 1
    // after the add.
    const CheckMark marks[] = {{0, -1, false}, {0, 0, false}, {0, 1, true}};
    ASSERT_TRUE(setCheckMarks(project, marks));
    Project again = reloaded();
    EXPECT_EQ(again.screens()[0]["Screen_SelectStatus"], false);
    EXPECT_EQ((*again.programs(0))[0]["Pro_SelectStatus"], false);
    EXPECT_EQ((*again.programs(0))[1]["Pro_SelectStatus"], true);

    // The same marks again change nothing and write nothing; a mark naming no
    // program is refused before any other is set.
    const fs::file_time_type listTime = fs::last_write_time(folder.projectList / "screenlist.json");
    const auto before = disk();
    ASSERT_TRUE(setCheckMarks(project, marks));
    // The first mark is valid and would change the screen, but program 5 does not exist, so the
    // whole batch is refused.
    const CheckMark wrong[] = {{0, -1, true}, {0, 5, true}};
    EXPECT_FALSE(setCheckMarks(project, wrong));
    EXPECT_EQ(project.screens()[0]["Screen_SelectStatus"], false);
    EXPECT_EQ(disk(), before);
    EXPECT_EQ(fs::last_write_time(folder.projectList / "screenlist.json"), listTime);
}

TEST_F(OperationsTest, ProgramsAndAreasUpToTheirLimits)
{
    // The first program already exists, so adds 1 through kMaxProgramsPerScreen-1 each return the
    // new program's index.
    for (int n = 1; n < kMaxProgramsPerScreen; ++n) {
        const lv::Result<int> added = addProgram(project, 0, "KV-W1");
        ASSERT_TRUE(added) << added.error();
        EXPECT_EQ(*added, n);
    }
    const lv::Result<int> seventeenth = addProgram(project, 0, "KV-W2");
    // The message names the controller passed to addProgram.
    EXPECT_EQ(seventeenth.error(), "KV-W2 controller supports a maximum 16 program!");
    Project again = reloaded();
    ASSERT_EQ(again.programs(0)->size(), 16u);
    // Ids count from 0 and names from 1: index 15 has Pro_id 15 and the name Program-16.
    EXPECT_EQ(readInt((*again.programs(0))[15], "Pro_id"), 15);
    EXPECT_EQ(readString((*again.programs(0))[15], "Pro_name"), "Program-16");

    // Areas: eight, of every kind, then no more; none in a shared program.
    const int kinds[] = {PictureTextArea, TemperatureArea, HumidityArea, NoiseArea, DynamicArea,
                         PictureTextArea, PictureTextArea, TemperatureArea};
    for (int i = 0; i < kMaxAreasPerProgram; ++i) {
        const lv::Result<int> added = addArea(project, 0, 2, kinds[i], "KV-W1");
        ASSERT_TRUE(added) << added.error();
        EXPECT_EQ(*added, i);
    }
    EXPECT_EQ(addArea(project, 0, 2, PictureTextArea, "KV-W1").error(),
              "KV-W1 controller, the largest single program to support 8 zones");
    // Program 3 has no areas yet, so only the kind is at fault.
    EXPECT_FALSE(addArea(project, 0, 3, 1, "KV-W1")) << "an older kind has no record";
    // Programs are indexed 0 to 15, so 16 names none.
    EXPECT_FALSE(addArea(project, 0, 16, PictureTextArea, "KV-W1"));
    Project withAreas = reloaded();
    const Json& areas = (*withAreas.programs(0))[2]["Pro_lstArea"];
    ASSERT_EQ(areas.size(), 8u);
    EXPECT_EQ(readString(areas[5], "Area_Name"), "Image/Text-2");
    EXPECT_EQ(readInt(areas[7], "Area_Id"), 1);

    // A copy of program 3 is changed and put back whole through replaceProgram.
    Json shared = (*project.programs(0))[3];
    shared["Pro_showstyle"] = static_cast<int>(SharedProgram);
    shared["Pro_name"] = "Shared";
    ASSERT_TRUE(replaceProgram(project, 0, 3, shared));
    EXPECT_EQ(readString((*reloaded().programs(0))[3], "Pro_name"), "Shared");
    EXPECT_NE(addArea(project, 0, 3, PictureTextArea, "KV-W1").error().find("shared"), std::string::npos);
    // A replacement that is not an object is refused.
    EXPECT_FALSE(replaceProgram(project, 0, 3, Json::array()));
}

// A save that fails leaves memory and disk with the old values, and says which
// file and why. The screen list is made larger than the file size limit, the
// program document smaller: an operation that saves both has saved the
// document when the screen list fails, and must save it back.
TEST_F(OperationsTest, AFailedSaveLeavesMemoryAndDiskAsTheyWere)
{
    // A 40000-character field puts the screen list over the 16384-byte limit of the list cases. It
    // is saved here while no limit applies.
    project.screens()[0]["Screen_place"] = std::string(40000, 'x');
    ASSERT_EQ(project.saveScreenList(), "");

    // limit is the RLIMIT_FSIZE in bytes, run is the edit, and file is the name the error must
    // contain.
    struct Case {
        const char* what;
        rlim_t limit;
        std::function<lv::Status()> run;
        const char* file;
    };
    // Limit 0 fails the program document's save. Limit 16384 lets the smaller document save but
    // not the enlarged list, so the document must be written back.
    const Case cases[] = {
        {"geometry, the document fails", 0, [&] { return setDisplayGeometry(project, 0, {128, 32, 2, 82}); }, "KVLED1.pj"},
        {"geometry, the list fails", 16384, [&] { return setDisplayGeometry(project, 0, {128, 32, 2, 82}); },
         "screenlist.json"},
        {"link", 16384, [&] { return setLinkSettings(project, 0, {1, 7, 9600, 12, 3, "X"}); }, "screenlist.json"},
        {"lock", 16384, [&] { return setLockProgram(project, 0, "P000"); }, "screenlist.json"},
        {"check marks", 16384,
         [&] {
             const CheckMark marks[] = {{0, 0, false}, {0, -1, false}};
             return setCheckMarks(project, marks);
         },
         "screenlist.json"},
        {"new program", 0, [&] { return lv::Status::fromMessage(addProgram(project, 0, "KV-W1").error()); }, "KVLED1.pj"},
        {"new area", 0, [&] { return lv::Status::fromMessage(addArea(project, 0, 0, NoiseArea, "KV-W1").error()); },
         "KVLED1.pj"},
        {"replaced program", 0, [&] { return replaceProgram(project, 0, 0, Json::object({{"Pro_name", "x"}})); },
         "KVLED1.pj"},
        {"deleted program", 0, [&] { return lv::Status::fromMessage(deleteProgram(project, 0, 0).error()); },
         "KVLED1.pj"},
        {"program kind", 0, [&] { return setProgramKind(project, 0, 0, DynamicProgram); }, "KVLED1.pj"},
        {"program list", 0, [&] { return replacePrograms(project, 0, Json::array()); }, "KVLED1.pj"},
        {"area place", 0, [&] { return setAreaRect(project, 0, 1, 0, {5, 6, 7, 8}); }, "KVLED1.pj"},
        {"area record", 0, [&] { return replaceArea(project, 0, 1, 0, Json::object({{"Area_Name", "x"}})); },
         "KVLED1.pj"},
        {"deleted area", 0, [&] { return deleteArea(project, 0, 1, 0); }, "KVLED1.pj"},
    };
    // Program 1 and its area are made before any limit, giving the program and area cases
    // something to change.
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(addArea(project, 0, 1, PictureTextArea, "KV-W1"));
    for (const Case& c : cases) {
        const auto before = disk();
        // Copies of both documents in memory, taken before the run, to compare with afterwards.
        const Json listBefore = project.screenListDocument();
        const Json documentBefore = *project.programDocument(0);

        // Past RLIMIT_FSIZE a write raises SIGXFSZ, which ends the process by default. Ignoring
        // the signal makes the write fail with EFBIG instead.
        rlimit old;
        ::getrlimit(RLIMIT_FSIZE, &old);
        const rlimit limited{c.limit, old.rlim_max};
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // The old limit and handler are put back before any check, so disk() and later cases run
        // without a limit.
        const lv::Status result = c.run();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(result) << c.what;
        // The error must name the file that failed and carry strerror(EFBIG).
        EXPECT_NE(result.error().find(c.file), std::string::npos) << c.what << ": " << result.error();
        EXPECT_NE(result.error().find(std::strerror(EFBIG)), std::string::npos) << c.what << ": " << result.error();
        // Memory and disk must match the snapshots; in the list cases that shows the document
        // saved first was put back.
        EXPECT_EQ(project.screenListDocument(), listBefore) << c.what;
        EXPECT_EQ(*project.programDocument(0), documentBefore) << c.what;
        EXPECT_TRUE(disk() == before) << c.what;
    }
}

TEST_F(OperationsTest, DeletingProgramsKeepsOneOnTheScreen)
{
    // After the two adds the screen has Program-1 to Program-3.
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    // deleteProgram's bool is false when a program was simply removed, and true when it was the
    // last and a fresh program took its place.
    lv::Result<bool> deleted = deleteProgram(project, 0, 1);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_FALSE(*deleted);
    Project again = reloaded();
    ASSERT_EQ(again.programs(0)->size(), 2u);
    // Deleting index 1 leaves Program-1 and Program-3, and the survivor keeps its name.
    EXPECT_EQ(readString((*again.programs(0))[1], "Pro_name"), "Program-3");

    // A shared program stays; the others go, and the last is replaced in the same save.
    Json shared = (*project.programs(0))[1];
    shared["Pro_showstyle"] = static_cast<int>(SharedProgram);
    ASSERT_TRUE(replaceProgram(project, 0, 1, shared));
    EXPECT_NE(deleteProgram(project, 0, 1).error().find("shared"), std::string::npos);
    shared["Pro_showstyle"] = static_cast<int>(NormalProgram);
    ASSERT_TRUE(replaceProgram(project, 0, 1, shared));
    // Program 0 goes, leaving one.
    ASSERT_TRUE(deleteProgram(project, 0, 0));
    (*project.programs(0))[0]["Pro_name"] = "Renamed";
    deleted = deleteProgram(project, 0, 0);
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_TRUE(*deleted);
    Project last = reloaded();
    ASSERT_EQ(last.programs(0)->size(), 1u);
    // The replacement starts over at Pro_id 0 and Program-1.
    EXPECT_EQ(readInt((*last.programs(0))[0], "Pro_id"), 0);
    EXPECT_EQ(readString((*last.programs(0))[0], "Pro_name"), "Program-1");
    // After the replacement only index 0 exists.
    EXPECT_FALSE(deleteProgram(project, 0, 1));
}

TEST_F(OperationsTest, OneDynamicProgramPerScreen)
{
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(setProgramKind(project, 0, 0, DynamicProgram));
    // Making program 2 dynamic turns program 0 back to normal, so only one stays dynamic.
    ASSERT_TRUE(setProgramKind(project, 0, 2, DynamicProgram));
    Project again = reloaded();
    const Json& programs = *again.programs(0);
    EXPECT_EQ(readInt(programs[0], "Pro_showstyle"), NormalProgram);
    EXPECT_EQ(readInt(programs[2], "Pro_showstyle"), DynamicProgram);
    // Shared cannot be set through setProgramKind.
    EXPECT_FALSE(setProgramKind(project, 0, 1, SharedProgram));
    ASSERT_TRUE(setProgramKind(project, 0, 2, NormalProgram));
    EXPECT_EQ(readInt((*reloaded().programs(0))[2], "Pro_showstyle"), NormalProgram);
}

TEST_F(OperationsTest, AreasMoveAreReplacedAndDeletedKeepingTheirIds)
{
    // Three areas of one kind get Area_Id 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addArea(project, 0, 0, PictureTextArea, "KV-W1"));
    // The fields are x, y, width and height.
    ASSERT_TRUE(setAreaRect(project, 0, 0, 2, {10, 4, 30, 12}));
    Json renamed = (*project.programs(0))[0]["Pro_lstArea"][1];
    renamed["Area_Name"] = "Clock";
    ASSERT_TRUE(replaceArea(project, 0, 0, 1, renamed));
    // Deleting area 0 moves the others down an index, but each keeps its Area_Id: the renamed area
    // is now first with id 1, and the moved one is second with id 2.
    ASSERT_TRUE(deleteArea(project, 0, 0, 0));

    Project again = reloaded();
    const Json& areas = (*again.programs(0))[0]["Pro_lstArea"];
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(readString(areas[0], "Area_Name"), "Clock");
    EXPECT_EQ(readInt(areas[0], "Area_Id"), 1);
    EXPECT_EQ(readInt(areas[1], "Area_Id"), 2);
    EXPECT_EQ(areaRect(areas[1]), (AreaRect{10, 4, 30, 12}));

    // What the compiler could not write is refused, and nothing is saved.
    const auto before = disk();
    // Each case is refused: a negative x or y, a zero width or height, or 65536 as x or width.
    for (const AreaRect& bad : {AreaRect{-1, 0, 8, 8}, AreaRect{0, -1, 8, 8}, AreaRect{0, 0, 0, 8},
                                AreaRect{0, 0, 8, 0}, AreaRect{65536, 0, 8, 8}, AreaRect{0, 0, 65536, 8}})
        EXPECT_FALSE(setAreaRect(project, 0, 0, 0, bad)) << bad.x << "," << bad.y << " " << bad.width << "x" << bad.height;
    // After the delete only indexes 0 and 1 remain.
    EXPECT_FALSE(setAreaRect(project, 0, 0, 2, {0, 0, 8, 8})) << "no third area any more";
    // A replacement area that is not an object is refused.
    EXPECT_FALSE(replaceArea(project, 0, 0, 0, Json::array()));
    EXPECT_FALSE(deleteArea(project, 0, 0, 5));
    EXPECT_EQ(disk(), before);

    Json shared = (*project.programs(0))[0];
    shared["Pro_showstyle"] = static_cast<int>(SharedProgram);
    ASSERT_TRUE(replaceProgram(project, 0, 0, shared));
    // Areas of a shared program cannot be deleted.
    EXPECT_NE(deleteArea(project, 0, 0, 0).error().find("shared"), std::string::npos);
}

TEST_F(OperationsTest, ReplacingTheProgramListRestoresItByteForByte)
{
    const auto before = disk();
    const Json programs = *project.programs(0);
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(addArea(project, 0, 1, TemperatureArea, "KV-W1"));
    // Putting back the copy taken before the edits must give the same file bytes as at the start,
    // so the save writes them out unchanged.
    ASSERT_TRUE(replacePrograms(project, 0, programs));
    EXPECT_EQ(disk(), before);
    // An object, an array of non-records, and a missing screen are each refused.
    EXPECT_FALSE(replacePrograms(project, 0, Json::object()));
    EXPECT_FALSE(replacePrograms(project, 0, Json::array({1, 2})));
    EXPECT_FALSE(replacePrograms(project, 3, programs));
}

// The tree built at load and the one an edit brings up to date are the same tree.
TEST_F(OperationsTest, TheTreeFollowsAddedAndRemovedProgramsAndAreas)
{
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    ASSERT_TRUE(addArea(project, 0, 1, TemperatureArea, "KV-W1"));
    ASSERT_TRUE(addArea(project, 0, 1, PictureTextArea, "KV-W1"));
    ASSERT_TRUE(deleteArea(project, 0, 1, 0));
    // Writing screen 0's program nodes back as they are must not alter the tree compared below.
    project.setProgramNodes(0, project.programNodes(0));

    // Flattens a tree to one line per node: depth as indentation, text, image,
    // screen/program/area, and x when checked. Two trees then compare as string vectors, and a
    // mismatch shows the node that differs.
    const auto shape = [](const std::vector<TreeNode>& roots) {
        std::vector<std::string> lines;
        const std::function<void(const TreeNode&, int)> walk = [&](const TreeNode& n, int depth) {
            lines.push_back(std::string(depth, ' ') + n.text + " " + std::to_string(n.image) + " "
                            + std::to_string(n.screen) + "/" + std::to_string(n.program) + "/" + std::to_string(n.area)
                            + (n.checked ? " x" : ""));
            for (const TreeNode& c : n.children)
                walk(c, depth + 1);
        };
        for (const TreeNode& n : roots)
            walk(n, 0);
        return lines;
    };
    const auto edited = shape(project.tree());
    EXPECT_EQ(edited, shape(reloaded().tree()));
    // There is one screen with two programs. Program 1 keeps one area, the picture/text one, since
    // the temperature area was deleted.
    ASSERT_EQ(project.tree().size(), 1u);
    ASSERT_EQ(project.tree()[0].children.size(), 2u);
    ASSERT_EQ(project.tree()[0].children[1].children.size(), 1u);
    EXPECT_EQ(project.tree()[0].children[1].children[0].image, ImagePictureTextArea);
}

// Another program changes a program document while it is open here: the next
// save asks, and without an answer keeps the other program's version.
TEST_F(OperationsTest, ADocumentChangedOnDiskIsNotSilentlyOverwritten)
{
    const fs::path file = folder.projectList / "KVLED1.pj";
    EXPECT_FALSE(project.programDocumentChangedOnDisk(0));
    // Stands for another program: it rewrites the document with a new first program name through
    // an atomic save.
    const auto rewrite = [&](const std::string& name) {
        Json document = Json::parse(std::ifstream(file));
        document["Project"][0]["Pro_name"] = name;
        ASSERT_EQ(lv::platform::saveFileAtomically(file, dumpDocument(document)), "");
    };

    // The same bytes written again (a copy back, a touch) are no change.
    std::string same, error;
    ASSERT_TRUE(lv::platform::readWholeFile(file, same, error));
    ASSERT_EQ(lv::platform::saveFileAtomically(file, same), "");
    // The same bytes written back do not count as a change.
    EXPECT_FALSE(project.programDocumentChangedOnDisk(0));
    // This add saves normally and sets what the next check compares against.
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));

    // No handler: the save fails, memory and disk keep what they had.
    rewrite("Theirs");
    EXPECT_TRUE(project.programDocumentChangedOnDisk(0));
    // Without a handler the save is refused. The add is undone in memory, leaving 2 programs, and
    // disk keeps Theirs.
    const lv::Result<int> refused = addProgram(project, 0, "KV-W1");
    EXPECT_NE(refused.error().find("changed by another program"), std::string::npos) << refused.error();
    EXPECT_EQ(project.programs(0)->size(), 2u);
    EXPECT_EQ(readString((*reloaded().programs(0))[0], "Pro_name"), "Theirs");

    // Keep: asked once per save, and refused again.
    std::vector<fs::path> asked;
    DiskChangeAnswer answer = DiskChangeAnswer::Keep;
    // The handler records each path it is asked about. answer is captured by reference, so setting
    // it later changes the next reply.
    project.setDiskChangeHandler([&](const fs::path& path) {
        asked.push_back(path);
        return answer;
    });
    // Keep refuses the save after one question, naming the program document.
    EXPECT_FALSE(addProgram(project, 0, "KV-W1"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], file);

    // Reading it again takes their version; the next save asks nothing.
    ASSERT_TRUE(project.reloadProgramDocument(0));
    EXPECT_EQ(readString((*project.programs(0))[0], "Pro_name"), "Theirs");
    EXPECT_EQ(project.programs(0)->size(), 2u);
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    EXPECT_EQ(asked.size(), 1u);

    // Overwrite: ours wins.
    rewrite("Again theirs");
    answer = DiskChangeAnswer::Overwrite;
    // setLockProgram saves only the screen list, so the handler is not asked until the add.
    ASSERT_TRUE(setLockProgram(project, 0, "P000")) << "the screen list is not watched";
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
    EXPECT_EQ(asked.size(), 2u);
    // Overwrite writes memory's version of four programs, whose first name is still Theirs from
    // the reload, over Again theirs.
    EXPECT_EQ(readString((*reloaded().programs(0))[0], "Pro_name"), "Theirs");
    EXPECT_EQ(reloaded().programs(0)->size(), 4u);

    // A document deleted meanwhile counts as changed too.
    fs::remove(file);
    answer = DiskChangeAnswer::Keep;
    // A deleted document is treated as changed. Keep refuses, and the file is not made again.
    EXPECT_FALSE(addProgram(project, 0, "KV-W1"));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(fs::exists(file));
}
