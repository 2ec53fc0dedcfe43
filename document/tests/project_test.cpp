/*
 * Tests the Project loader against a fresh program folder per test. Each test writes
 * screenlist.json, .pj program documents or ShareProgram.pj as raw text, runs ReadDeviceSP, and
 * checks the screens, programs, tree nodes and LoadIssue entries it produces. It also checks which
 * bytes end up on disk. makeProject pins the creation context and the clock, so documents the
 * loader writes come out the same on every run. state() snapshots projectlist/ so a test can prove
 * that a load wrote nothing. The full-disk cases fork a child under RLIMIT_FSIZE so that writes
 * fail with EFBIG.
 */
#include "document/project.h"

#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

// Gives each test its own empty program folder under the system temp folder and removes that
// folder afterwards, so no test sees another test's files.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name in the folder name keep concurrent runs and different tests
        // from sharing a folder.
        root = fs::temp_directory_path()
            / ("lv_project_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that crashed with the same pid and test name,
        // before the folders are made again.
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
        // An empty message means the projectlist and documents folders now exist; any other text
        // aborts the test before it writes files.
        ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
    }
    void TearDown() override { fs::remove_all(root); }

    // Pins the program version and the clock to a fixed UTC instant, so two loads that create or
    // save documents produce identical bytes. firstComPort ends up as the Com_port of a default
    // screen, for example 3 gives "Com_port": 3.
    Project makeProject(int firstComPort = 0)
    {
        Project project(folder);
        CreationContext context;
        context.programVersion = "1.0.0.1";
        context.firstComPort = firstComPort;
        project.setCreationContext(context);
        project.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()); });
        return project;
    }

    // Binary mode writes the text byte for byte, embedded NULs and invalid UTF-8 included, and
    // truncates an existing file.
    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // A read failure only records a non-fatal failure with the reason, so the caller still gets
    // whatever bytes were read, possibly none.
    std::string read(const fs::path& path)
    {
        std::string bytes, error;
        EXPECT_TRUE(lv::platform::readWholeFile(path, bytes, error)) << error;
        return bytes;
    }
    // The screen list always lives at projectlist/screenlist.json.
    fs::path list() const { return folder.projectList / "screenlist.json"; }

    // Every file of projectlist/ with its inode, time and bytes: a save renames
    // a new file into place, so any write shows.
    using FolderState = std::map<std::string, std::tuple<ino_t, std::int64_t, std::string>>;
    // Only the top level of projectlist/ is scanned. The modification time is folded into
    // nanoseconds (seconds × 1000000000 + nanoseconds) so two writes within one second still
    // differ.
    FolderState state()
    {
        FolderState files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList)) {
            struct stat st;
            ::stat(entry.path().c_str(), &st);
            // Entries are keyed by bare file name. An added or removed file, or any renamed-in
            // replacement with a new inode, makes two snapshots unequal even when the bytes match.
            files[entry.path().filename().string()]
                = {st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, read(entry.path())};
        }
        return files;
    }

    // A screen list of the given screens (JSON objects as text) and their documents.
    void writeScreenList(const std::string& screens, const std::string& groups = "[]")
    {
        // Both screens and groups are spliced in as unchecked JSON text, which lets tests put
        // objects, numbers or null where arrays are expected.
        write(list(), R"({"ProgramVersion": "1.0.0.1", "ScreenList": )" + screens + R"(, "GroupScreenList": )"
                          + groups + "}");
    }
    // Builds a program document for a 128x32 screen. Its header spans two lines, which matters for
    // the line numbers some errors report, and programs becomes the "Project" value verbatim.
    std::string doc(const std::string& programs) const
    {
        return R"({"ProgramVersion": "1", "Screen_control": 81, "Screen_Width": 128, "Screen_Height": 32,
                   "Screen_color": 1, "Project": )" + programs + "}";
    }

    // The per-test temp folder that SetUp creates and TearDown deletes.
    fs::path root;
    // The program folder rooted at root, whose projectList and documents paths the tests read and
    // write.
    lv::platform::ProgramFolder folder;
};

// True when any issue has exactly this severity and its text contains fragment anywhere, so tests
// can match a file path, a position or a phrase independently.
bool hasIssue(const Project& project, const std::string& fragment, LoadIssue::Severity severity)
{
    for (const LoadIssue& issue : project.issues())
        if (issue.severity == severity && issue.text().find(fragment) != std::string::npos)
            return true;
    return false;
}

} // namespace

// An empty projectlist makes the first load create a default screen and its document. A second
// load over those files must leave every byte, inode and timestamp alone.
TEST_F(ProjectTest, FirstStartCreatesTheDefaultDocumentsAndASecondStartChangesNothing)
{
    // The context's first COM port flows into the default screen as "Com_port".
    Project first = makeProject(3); // COM3 is the computer's first serial port
    ASSERT_TRUE(first.ReadDeviceSP());
    // The load says what it wrote, and nothing else was wrong.
    std::vector<std::pair<LoadIssue::Severity, fs::path>> issues;
    for (const LoadIssue& issue : first.issues())
        issues.emplace_back(issue.severity, issue.file);
    // The order is part of the contract: the program document is reported before the screen list
    // that names it.
    const std::vector<std::pair<LoadIssue::Severity, fs::path>> expectedIssues = {
        {LoadIssue::Severity::Info, folder.projectList / "KVLED1.pj"}, {LoadIssue::Severity::Info, list()}};
    EXPECT_EQ(issues, expectedIssues);

    ASSERT_EQ(first.screenCount(), 1);
    const Json& screen = first.screens()[0];
    EXPECT_EQ(readString(screen, "Screen_name"), "1-Screen");
    EXPECT_EQ(readInt(screen, "Screen_Width"), 768);
    EXPECT_EQ(readInt(screen, "Screen_Height"), 64);
    EXPECT_EQ(readInt(screen, "Screen_color"), 1);
    EXPECT_EQ(readInt(screen, "Screen_control"), 81);
    EXPECT_EQ(readInt(screen, "Com_address"), 1);
    EXPECT_EQ(readInt(screen, "Com_port"), 3);
    EXPECT_EQ(fs::path(readString(screen, "Screen_ProjectName")), folder.projectList / "KVLED1.pj");
    ASSERT_NE(first.programs(0), nullptr);
    ASSERT_EQ(first.programs(0)->size(), 1u);
    EXPECT_EQ(readString((*first.programs(0))[0], "Pro_name"), "Program-1");
    // One send item per screen, carrying that screen's "Screen_src".
    EXPECT_EQ(first.sendItems().size(), 1u);
    EXPECT_EQ(first.sendItems()[0].screenSrc, readString(screen, "Screen_src"));

    ASSERT_EQ(first.tree().size(), 1u);
    const TreeNode& screenNode = first.tree()[0];
    EXPECT_EQ(screenNode.kind, TreeNode::Kind::Screen);
    EXPECT_EQ(screenNode.image, ImageScreenOnline);
    EXPECT_EQ(screenNode.stateImage(), StateChecked);
    ASSERT_EQ(screenNode.children.size(), 1u);
    EXPECT_EQ(screenNode.children[0].text, "Program-1");
    EXPECT_EQ(screenNode.children[0].image, ImageNormalProgram);
    EXPECT_TRUE(screenNode.children[0].checked);

    const std::string listBytes = read(list());
    const std::string docBytes = read(folder.projectList / "KVLED1.pj");
    // Both files are checked together: every byte below 0x80.
    for (unsigned char c : listBytes + docBytes)
        ASSERT_LT(c, 0x80) << "documents are plain ASCII";

    const FolderState before = state();
    // No port is given here; the existing screen list is read as is, so the default screen is not
    // made again.
    Project second = makeProject();
    ASSERT_TRUE(second.ReadDeviceSP());
    EXPECT_TRUE(second.issues().empty());
    // Comparing inodes as well as bytes catches a rewrite that produced identical content, since a
    // save replaces the file.
    EXPECT_EQ(state(), before) << "a plain load writes nothing";
    EXPECT_EQ(read(list()), listBytes);
    EXPECT_EQ(read(folder.projectList / "KVLED1.pj"), docBytes);
    // Exactly the two documents: a save left no temporary or extra file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.projectList), fs::directory_iterator{}), 2);
}

// Screens hang under groups through ParentIndex = group AbsoluteIndex, groups nest by their own
// ParentIndex, and images follow send mode, online state, show style and area type.
TEST_F(ProjectTest, TreeFollowsGroupsLevelsAndLinks)
{
    write(folder.projectList / "a.pj", doc(R"([
        {"Pro_name": "P-normal", "Pro_SelectStatus": -1, "Pro_showstyle": 7, "Pro_lstArea": [
            {"Area_type": 0, "Area_Name": "tw"}, {"Area_type": 3, "Area_Name": "t"},
            {"Area_type": 4, "Area_Name": "h"}, {"Area_type": 5, "Area_Name": "n"},
            {"Area_type": 6, "Area_Name": "d"}, {"Area_type": 2, "Area_Name": "old"}]},
        {"Pro_name": "P-shared", "Pro_SelectStatus": false, "Pro_showstyle": 8},
        {"Pro_name": "P-dynamic", "Pro_SelectStatus": 1, "Pro_showstyle": 24},
        {"Pro_name": "P-unknown", "Pro_showstyle": 3}])"));
    const std::string p = (folder.projectList / "a.pj").string();
    // Every screen is selected and points at the same a.pj; extra appends the send-mode fields as
    // raw JSON.
    const auto screen = [&](const char* name, int parent, const char* extra) {
        return std::string(R"({"Screen_name": ")") + name + R"(", "ParentIndex": )" + std::to_string(parent)
            + R"(, "Screen_SelectStatus": true, "Screen_ProjectName": ")" + p + "\"" + extra + "}";
    };
    writeScreenList("[" + screen("serial", 2, R"(, "Screen_SendMode": 0)") + ","
                        + screen("gprs-on", 0, R"(, "Screen_SendMode": 1, "Gprs_id": "KV-GP000007")") + ","
                        + screen("gprs-off", 0, R"(, "Screen_SendMode": 1, "Gprs_id": "KV-GP000008")") + ","
                        + screen("net-direct", 1, R"(, "Screen_SendMode": 2, "Net_ServerMode": 0)") + ","
                        + screen("net-server-off", 1, R"(, "Screen_SendMode": 2, "Net_ServerMode": 1, "Network_ID": "N1")") + ","
                        + screen("net-server-on", 1, R"(, "Screen_SendMode": 2, "Net_ServerMode": 1, "Network_ID": "N2")") + ","
                        + screen("mode-9", 0, R"(, "Screen_SendMode": 9)") + ","
                        + screen("orphan", 77, "") + "]",
                    R"([{"Level": 1, "AbsoluteIndex": 2, "ParentIndex": 1, "Text": "North", "Grp_SelectStatus": -1},
                        {"Level": 0, "AbsoluteIndex": 1, "ParentIndex": 0, "Text": "City"},
                        {"Level": 3, "AbsoluteIndex": 5, "ParentIndex": 2, "Text": "Unreachable"}])");

    Project project = makeProject();
    // The first text lists online GPRS ids separated by newlines, the second online network ids.
    // So gprs-on (KV-GP000007) and net-server-on (N2) get image 3, while gprs-off and
    // net-server-off get 23.
    ASSERT_TRUE(project.ReadDeviceSP({"KV-GP000007\nKV-GP000009", "N2"}));

    // Top level: the group City, then the screens at level 0 and the orphan.
    const auto& top = project.tree();
    std::vector<std::pair<std::string, int>> topNodes;
    for (const TreeNode& n : top)
        topNodes.emplace_back(n.text, n.image);
    const std::vector<std::pair<std::string, int>> expectedTop = {
        {"City", 0}, {"gprs-on", 3}, {"gprs-off", 23}, {"mode-9", 23}, {"orphan", 3}};
    EXPECT_EQ(topNodes, expectedTop);

    const TreeNode& city = top[0];
    // North appears first in GroupScreenList but is placed under City, its parent 1. City's child
    // group comes before its three network screens.
    ASSERT_EQ(city.children.size(), 4u);
    EXPECT_EQ(city.children[0].text, "North");
    // A Grp_SelectStatus of -1 reads as checked.
    EXPECT_TRUE(city.children[0].checked);
    EXPECT_EQ(city.children[1].image, 3);  // net-direct
    EXPECT_EQ(city.children[2].image, 23); // net-server-off
    EXPECT_EQ(city.children[3].image, 3);  // net-server-on
    const TreeNode& north = city.children[0];
    ASSERT_EQ(north.children.size(), 1u);
    const TreeNode& serial = north.children[0];
    EXPECT_EQ(serial.text, "serial");
    EXPECT_EQ(serial.image, 3);
    // serial keeps its stored ParentIndex 2 and its position 0 in ScreenList.
    EXPECT_EQ(serial.parentIndex, 2);
    EXPECT_EQ(serial.screen, 0);

    ASSERT_EQ(serial.children.size(), 4u);
    std::vector<std::tuple<std::string, int, bool>> programs;
    for (const TreeNode& n : serial.children)
        programs.emplace_back(n.text, n.image, n.checked);
    // Pro_showstyle 7, 8 and 24 become the image itself, while 3 gives -1. Pro_SelectStatus -1 and
    // 1 read as checked, and false or missing as unchecked.
    const std::vector<std::tuple<std::string, int, bool>> expectedPrograms = {
        {"P-normal", 7, true}, {"P-shared", 8, false}, {"P-dynamic", 24, true}, {"P-unknown", -1, false}};
    EXPECT_EQ(programs, expectedPrograms);
    std::vector<int> areaImages;
    for (const TreeNode& n : serial.children[0].children)
        areaImages.push_back(n.image);
    // Area types 0, 3, 4, 5, 6 and 2 map to images 10, 14, 15, 16, 25 and 2, in Pro_lstArea order.
    EXPECT_EQ(areaImages, (std::vector<int>{10, 14, 15, 16, 25, 2}));
    // An area node records its index in Pro_lstArea: "d" is the fifth entry, index 4.
    EXPECT_EQ(serial.children[0].children[4].area, 4);

    // The level-3 group whose parent 2 is a level-1 group never joins the tree and is reported by
    // its text.
    EXPECT_TRUE(hasIssue(project, "Unreachable", LoadIssue::Severity::Warning));
    EXPECT_TRUE(hasIssue(project, "orphan", LoadIssue::Severity::Warning));
    // The test expects 0 for an empty name.
    EXPECT_EQ(project.findScreenIndex(""), 0);
    // Every screen gets a send item, offline and orphaned ones included.
    EXPECT_EQ(project.sendItems().size(), 8u);
}

// A screen list that cannot be parsed fails the load, empties the screens and blocks every save of
// it, so the bad bytes survive for the user.
TEST_F(ProjectTest, BrokenScreenListIsReportedAndNeverWrittenOver)
{
    const std::string broken = "{\"ProgramVersion\": \"1\",\n \"ScreenList\": [ {\"Screen_name\": } ]}";
    write(list(), broken);
    Project project = makeProject();
    EXPECT_FALSE(project.ReadDeviceSP());
    EXPECT_TRUE(hasIssue(project, "line 2", LoadIssue::Severity::Error));
    EXPECT_EQ(project.screenCount(), 0);
    EXPECT_FALSE(project.saveScreenList().empty());
    EXPECT_EQ(read(list()), broken);
    // A failed list does not count as a first start: no default document is made.
    EXPECT_FALSE(fs::exists(folder.projectList / "KVLED1.pj"));

    // Valid JSON whose "ScreenList" is an object also fails the load; the same Project is simply
    // loaded again.
    write(list(), R"({"ProgramVersion": "1", "ScreenList": {"not": "an array"}})");
    EXPECT_FALSE(project.ReadDeviceSP());
    EXPECT_TRUE(hasIssue(project, "no \"ScreenList\" array", LoadIssue::Severity::Error));
}

// A broken program document does not fail the load, but its screen gets no programs and the file
// can't be saved over.
TEST_F(ProjectTest, BrokenProgramDocumentsAreLeftAsTheyAre)
{
    struct Case {
        const char* what;
        std::string content;
        const char* reported;
    };
    // Invalid UTF-8 and a number too large for a double (1e99999) are both rejected as invalid
    // JSON.
    const Case cases[] = {
        {"not JSON", "{\"Project\": [", "not valid JSON"},
        {"no Project", R"({"ProgramVersion": "1"})", "no \"Project\" array"},
        {"Project is an object", R"({"Project": {}})", "no \"Project\" array"},
        {"not UTF-8", "{\"Project\": [{\"Pro_name\": \"\xFF\"}]}", "not valid JSON"},
        {"number out of range", R"({"Project": [{"Pro_id": 1e99999}]})", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const fs::path pj = folder.projectList / "KVLED1.pj";
        write(pj, c.content);
        writeScreenList(R"([{"Screen_name": "s", "Com_address": 1, "Screen_ProjectName": ")" + pj.string() + "\"}]");
        Project project = makeProject();
        ASSERT_TRUE(project.ReadDeviceSP()) << c.what;
        EXPECT_TRUE(hasIssue(project, c.reported, LoadIssue::Severity::Error)) << c.what;
        // No programs are exposed for the broken document, so the screen node has no children.
        EXPECT_EQ(project.programs(0), nullptr) << c.what;
        ASSERT_EQ(project.tree().size(), 1u);
        EXPECT_TRUE(project.tree()[0].children.empty());
        EXPECT_NE(project.saveProgramDocument(0).find("not written over"), std::string::npos) << c.what;
        EXPECT_EQ(read(pj), c.content) << c.what;
    }
}

// A document path from another machine is matched by file name only when its folder is a
// projectlist folder. The screen list is then rewritten with the local path.
TEST_F(ProjectTest, DocumentsOfAMovedProgramFolderAreFound)
{
    const fs::path pj = folder.projectList / "KVLED4.pj";
    const std::string morning = doc(R"([{"Pro_name": "Morning", "Pro_SelectStatus": -1, "Pro_showstyle": 7}])");
    write(pj, morning);
    // A file named KVLED6.pj already exists here, so t's new document has to take a different
    // name.
    write(folder.projectList / "KVLED6.pj", doc(R"([{"Pro_name": "Not from a program folder"}])"));
    // Screen 1 names a file on a stick that is not in any program folder's
    // projectlist; the file of the same name here is not its document.
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 4,
                         "Screen_ProjectName": "D:\\Old PC\\Led\\projectlist\\KVLED4.pj"},
                        {"Screen_name": "t", "Com_address": 6, "Screen_ProjectName": "/media/stick/KVLED6.pj"}])");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    ASSERT_NE(project.programs(0), nullptr);
    EXPECT_EQ(readString((*project.programs(0))[0], "Pro_name"), "Morning");
    EXPECT_EQ(fs::path(readString(project.screens()[0], "Screen_ProjectName")), pj);
    // The warning quotes the old path as stored, backslashes included.
    EXPECT_TRUE(hasIssue(project, "is no longer at D:\\Old PC", LoadIssue::Severity::Warning));
    // /media/stick is not a projectlist folder, so KVLED6.pj here is not used. Address 6 would
    // give KVLED6.pj, which is taken, so the new file is KVLED6_2.pj.
    EXPECT_EQ(project.programDocumentPath(1), folder.projectList / "KVLED6_2.pj");
    // The new locations are in the saved screen list; the found document is as it was.
    EXPECT_TRUE(hasIssue(project, "screenlist.json", LoadIssue::Severity::Info));
    EXPECT_NE(read(list()).find("KVLED4.pj"), std::string::npos);
    EXPECT_EQ(read(list()).find("Old PC"), std::string::npos);
    EXPECT_EQ(read(pj), morning);
}

// A screen without a usable document gets a new KVLED<address>.pj, with _2 added when that name is
// in use or named by any screen. Unnamed files stay untouched.
TEST_F(ProjectTest, MissingDocumentsAreCreatedWithoutTakingAnyFile)
{
    // a: lost its document name; KVLED2.pj is there, but nobody names it.
    // b: names a missing document, while c uses KVLED3.pj.
    // d: has no document and the address 5, and e, further down, names its KVLED5.pj
    //    under the path of the computer the folder came from.
    write(folder.projectList / "KVLED2.pj", doc(R"([{"Pro_name": "Nobody's"}])"));
    write(folder.projectList / "KVLED3.pj", doc(R"([{"Pro_name": "Other screen's"}])"));
    write(folder.projectList / "KVLED5.pj", doc(R"([{"Pro_name": "e's"}])"));
    const std::string p3 = (folder.projectList / "KVLED3.pj").string();
    writeScreenList(R"([{"Screen_name": "a", "Com_address": 2, "Screen_ProjectName": ""},
                        {"Screen_name": "b", "Com_address": 3, "Screen_ProjectName": "/gone/KVLEDX.pj"},
                        {"Screen_name": "c", "Com_address": 3, "Screen_ProjectName": ")" + p3 + R"("},
                        {"Screen_name": "d", "Com_address": 5},
                        {"Screen_name": "e", "Com_address": 5,
                         "Screen_ProjectName": "C:\\Program Files\\Led\\projectlist\\KVLED5.pj"}])");
    const std::string leftover = read(folder.projectList / "KVLED2.pj");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    struct Expected {
        const char* file;
        const char* firstProgram;
    };
    // a takes KVLED2_2.pj because KVLED2.pj exists, even though no screen names it. b takes
    // KVLED3_2.pj because c names KVLED3.pj. d takes KVLED5_2.pj because e, later in the list,
    // names KVLED5.pj through a Windows projectlist path.
    const Expected expected[] = {{"KVLED2_2.pj", "Program-1"}, {"KVLED3_2.pj", "Program-1"},
                                 {"KVLED3.pj", "Other screen's"}, {"KVLED5_2.pj", "Program-1"}, {"KVLED5.pj", "e's"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(project.programDocumentPath(i), folder.projectList / expected[i].file) << i;
        ASSERT_NE(project.programs(i), nullptr) << i;
        EXPECT_EQ(readString((*project.programs(i))[0], "Pro_name"), expected[i].firstProgram) << i;
    }
    // The unnamed file keeps its bytes; it is reported, never reused.
    EXPECT_EQ(read(folder.projectList / "KVLED2.pj"), leftover);
    EXPECT_NE(read(folder.projectList / "KVLED3.pj").find("Other screen's"), std::string::npos);
    // The file nobody names is pointed out, not taken; the others are simply in use.
    EXPECT_TRUE(hasIssue(project, "KVLED2.pj: No screen names this program document", LoadIssue::Severity::Warning));
    EXPECT_FALSE(hasIssue(project, "KVLED3.pj: No screen names", LoadIssue::Severity::Warning));
    EXPECT_FALSE(hasIssue(project, "KVLED5.pj: No screen names", LoadIssue::Severity::Warning));
    // What was written, and the screen list naming it.
    for (const char* made : {"KVLED2_2.pj", "KVLED3_2.pj", "KVLED5_2.pj", "screenlist.json"})
        EXPECT_TRUE(hasIssue(project, made, LoadIssue::Severity::Info)) << made;
    // The saved screen list records the name chosen for d.
    EXPECT_NE(read(list()).find("KVLED5_2.pj"), std::string::npos);

    // Loading again finds everything and writes nothing.
    const FolderState before = state();
    Project again = makeProject();
    ASSERT_TRUE(again.ReadDeviceSP());
    EXPECT_EQ(state(), before);
}

// A document name without a folder is a file in projectlist/, wherever the
// program was started from.
TEST_F(ProjectTest, RelativeDocumentNamesAreInTheProjectList)
{
    // A decoy of the same name in the working folder shows that relative names are not resolved
    // against the current path.
    const fs::path elsewhere = root / "cwd";
    fs::create_directories(elsewhere);
    write(elsewhere / "KVLED7.pj", doc(R"([{"Pro_name": "Decoy in the working folder"}])"));
    write(folder.projectList / "KVLED7.pj", doc(R"([{"Pro_name": "Real"}])"));
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 7, "Screen_ProjectName": "KVLED7.pj"}])");
    // The working folder is restored before any ASSERT, so a failure can't leave later tests
    // running elsewhere.
    const fs::path previous = fs::current_path();
    fs::current_path(elsewhere);
    Project project = makeProject();
    const bool loaded = project.ReadDeviceSP();
    (*project.programs(0))[0]["Pro_name"] = "Edited";
    const std::string saved = project.saveProgramDocument(0);
    fs::current_path(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(saved, "");
    EXPECT_EQ(project.programDocumentPath(0), folder.projectList / "KVLED7.pj");
    EXPECT_NE(read(folder.projectList / "KVLED7.pj").find("Edited"), std::string::npos);
    EXPECT_NE(read(elsewhere / "KVLED7.pj").find("Decoy"), std::string::npos);
    // Only resolution uses projectlist/. The stored relative name is kept, so no screen-list
    // rewrite is needed.
    EXPECT_EQ(readString(project.screens()[0], "Screen_ProjectName"), "KVLED7.pj") << "the stored name stays as it was";

    struct Case {
        const char* stored;
        fs::path file;
    };
    // Relative names, including ones with subfolders, land under projectList. Backslashes become
    // forward slashes, a UNC name becomes //server/…, absolute names are kept, and an empty name
    // stays empty.
    const Case cases[] = {
        {"KVLED1.pj", folder.projectList / "KVLED1.pj"},
        {"sub/KVLED1.pj", folder.projectList / "sub" / "KVLED1.pj"},
        {"/abs/KVLED1.pj", "/abs/KVLED1.pj"},
        {"C:\\Led\\projectlist\\KVLED1.pj", "C:/Led/projectlist/KVLED1.pj"},
        {"\\\\server\\led\\KVLED1.pj", "//server/led/KVLED1.pj"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programDocumentFile(folder, c.stored), c.file) << c.stored;
}

// File records whose files are missing are kept. A file is found again only when a Documents
// folder held it, and only records that name no file are dropped.
TEST_F(ProjectTest, MissingFilesKeepTheirRecordsAndFilesFoundAgainAreUsed)
{
    const fs::path kept = folder.documents / "logo.bmp";
    write(kept, "BM");
    write(folder.documents / "moved.txt", "x");
    write(folder.documents / "moved.bmp", "BM");
    write(folder.documents / "holiday.jpg", "x");
    const fs::path pj = folder.projectList / "KVLED1.pj";
    // Files from a Documents folder are found again in this one; a file of the
    // same name from any other folder is not the same file.
    const std::string original = doc(R"([{"Pro_name": "P", "Pro_lstArea": [
        {"Area_type": 0, "Area_Name": "a", "Area_lstfile": [
            {"File_Name": ")" + kept.string() + R"("}, {"File_Name": "/nowhere/gone.bmp"},
            {"File_Name": "C:\\Led\\Documents\\moved.txt"}, {"File_Name": ""}, 5,
            {"File_Name": "/home/op/Pictures/holiday.jpg"}, {"File_Name": "D:\\Documents\\Led\\holiday.jpg"},
            {"File_Name": "/srv/old/Documents/moved.bmp"}]},
        {"Area_type": 6, "Area_Name": "d", "Area_lstfile": [{"File_Name": "/nowhere/a.rtf"}]},
        {"Area_type": 3, "Area_Name": "t", "Area_lstfile": [{"File_Name": "/nowhere/kept-in-sensor"}]}]}])");
    write(pj, original);
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 1, "Screen_ProjectName": ")" + pj.string() + "\"}]");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    const Json& areas = (*project.programs(0))[0]["Pro_lstArea"];
    // A file that is not there now (an unmounted share, a USB stick) keeps
    // its record; only records that name no file go.
    std::vector<fs::path> names;
    for (const Json& file : areas[0]["Area_lstfile"])
        names.emplace_back(readString(file, "File_Name"));
    // "" and 5 are gone. moved.txt and moved.bmp now point into this folder's documents. The
    // Pictures path and the D:\Documents\Led path stay as stored, though documents holds a
    // holiday.jpg.
    EXPECT_EQ(names, (std::vector<fs::path>{kept, "/nowhere/gone.bmp", folder.documents / "moved.txt",
                                            "/home/op/Pictures/holiday.jpg", "D:\\Documents\\Led\\holiday.jpg",
                                            folder.documents / "moved.bmp"}));
    // Each file found again is named.
    EXPECT_TRUE(hasIssue(project, "Area_lstfile[2]: C:\\Led\\Documents\\moved.txt is no longer there",
                         LoadIssue::Severity::Warning));
    // Issue indexes count positions in the stored list, dropped entries included: moved.bmp was
    // entry 7.
    EXPECT_TRUE(hasIssue(project, "Area_lstfile[7]: /srv/old/Documents/moved.bmp", LoadIssue::Severity::Warning));
    // Only the two found-again files are reported. Dropping the empty and non-record entries, and
    // keeping missing files, produce no issue.
    EXPECT_EQ(project.issues().size(), 2u);
    EXPECT_EQ(areas[1]["Area_lstfile"].size(), 1u);
    EXPECT_EQ(areas[2]["Area_lstfile"].size(), 1u) << "sensor areas keep what they have";
    // Repairs stay in memory until a save.
    EXPECT_EQ(read(pj), original) << "loading does not write the program document";
    EXPECT_EQ(project.saveProgramDocument(0), "");
    // Saving writes the in-memory document, which still holds the missing file's record.
    EXPECT_NE(read(pj).find("gone.bmp"), std::string::npos) << "an unrelated save keeps the missing file's record";
    EXPECT_NE(read(pj).find("/nowhere/a.rtf"), std::string::npos);
}

// Values of the wrong type are dropped or read leniently with a warning, rather than failing the
// load.
TEST_F(ProjectTest, WrongTypesLoadWhatCanBeLoaded)
{
    const fs::path pj = folder.projectList / "KVLED1.pj";
    // 99999999999999999999 is beyond 64 bits: valid JSON all the same.
    write(pj, doc(R"([{"Pro_name": 5, "Pro_SelectStatus": "yes", "Pro_lstArea": {"a": 1}, "Pro_Priority": 99999999999999999999}, "junk",
                      {"Pro_name": "ok", "Pro_lstArea": [[1], {"Area_type": "0", "Area_Name": "x", "Area_lstfile": 3}]}])"));
    writeScreenList(R"([{"Screen_name": ["x"], "Screen_Width": "wide", "ParentIndex": {}, "Com_address": 1,
                         "Screen_ProjectName": ")" + pj.string() + R"("}, 17, null])",
                    R"({"not": "an array"})");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    // 17 and null are dropped from ScreenList, leaving one screen.
    EXPECT_EQ(project.screenCount(), 1);
    ASSERT_EQ(project.programs(0)->size(), 2u);
    const TreeNode& screenNode = project.tree()[0];
    // A "Screen_name" that is an array yields empty text.
    EXPECT_EQ(screenNode.text, "");
    ASSERT_EQ(screenNode.children.size(), 2u);
    EXPECT_EQ(screenNode.children[1].text, "ok");
    ASSERT_EQ(screenNode.children[1].children.size(), 1u);
    EXPECT_EQ(screenNode.children[1].children[0].image, 10) << "type \"0\" reads as 0";
    // Node positions are those of the document as built, without the junk.
    EXPECT_EQ(screenNode.children[1].program, 1);
    EXPECT_EQ(screenNode.children[1].children[0].area, 0);
    const Json& programs = *project.programs(0);
    EXPECT_EQ(readString(programs[1], "Pro_name"), "ok");
    EXPECT_EQ(programs[1]["Pro_lstArea"].size(), 1u);
    EXPECT_EQ(readString(programs[1]["Pro_lstArea"][0], "Area_Name"), "x");
    EXPECT_TRUE(hasIssue(project, "ScreenList[0]: \"Screen_name\" holds a value of the wrong type",
                         LoadIssue::Severity::Warning));
    EXPECT_TRUE(hasIssue(project, "ScreenList[1] is not a record", LoadIssue::Severity::Warning));
    EXPECT_TRUE(hasIssue(project, "Project[1] is not a program", LoadIssue::Severity::Warning));
    // A non-array GroupScreenList only warns; the screens still load, ungrouped.
    EXPECT_TRUE(hasIssue(project, "GroupScreenList\" is not an array", LoadIssue::Severity::Warning));
}

// ShareProgram.pj is loaded with the rest. Loading again with the file broken clears the earlier
// copy and blocks saves.
TEST_F(ProjectTest, SharedProgramDocument)
{
    write(folder.projectList / "ShareProgram.pj", R"({"ProgramVersion": "1", "SharedProgram": [{"Pro_name": "S"}]})");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    ASSERT_NE(project.sharedDocument(), nullptr);
    EXPECT_EQ(readArray(*project.sharedDocument(), "SharedProgram")->size(), 1u);

    write(folder.projectList / "ShareProgram.pj", "[");
    ASSERT_TRUE(project.ReadDeviceSP());
    // The document from the first load is not kept once the file turns unreadable.
    EXPECT_EQ(project.sharedDocument(), nullptr);
    EXPECT_TRUE(hasIssue(project, "ShareProgram.pj", LoadIssue::Severity::Error));
    EXPECT_FALSE(project.saveSharedDocument().empty());
    EXPECT_EQ(read(folder.projectList / "ShareProgram.pj"), "[");
}

// One rule for every document and both readers: a key twice in one record, or
// anything but blanks after the end, makes the document unreadable. It is
// reported with its file and position and never written over.
TEST_F(ProjectTest, RepeatedKeysAndTextAfterTheEndMakeADocumentUnreadable)
{
    // Which file each case breaks, deciding where the text goes and which save must refuse.
    enum Kind { ScreenList, ProgramDocument, SharedDocument };
    const fs::path pj = folder.projectList / "KVLED1.pj";
    const fs::path shared = folder.projectList / "ShareProgram.pj";
    const std::string kept = (folder.documents / "kept.bmp").string();
    write(folder.documents / "kept.bmp", "BM");
    struct Case {
        const char* what;
        Kind kind;
        std::string text;
        const char* reported;
    };
    const Case cases[] = {
        {"screen record with a key twice", ScreenList,
         R"({"ScreenList": [{"Screen_name": "a", "Com_address": 1, "Screen_name": "b"}], "GroupScreenList": []})",
         "line 1, column 56: the key \"Screen_name\" occurs twice"},
        {"screen list with NUL bytes after it", ScreenList,
         std::string("{\"ScreenList\": [], \"GroupScreenList\": []}\n\0\0\0", 45), "line 2, column 1"},
        {"file record with its name twice", ProgramDocument,
         doc(R"([{"Pro_name": "P", "Pro_lstArea": [{"Area_type": 0, "Area_lstfile": [
             {"File_Name": "/nowhere/gone.bmp", "File_Name": ")" + kept + R"("}]}]}])"),
         "line 3, column 49: the key \"File_Name\" occurs twice"},
        {"program with two area lists", ProgramDocument,
         doc(R"([{"Pro_lstArea": [], "Pro_name": "P", "Pro_lstArea": [{"Area_type": 0}]}])"), "\"Pro_lstArea\" occurs twice"},
        {"a key twice where only the full reader reads", ProgramDocument,
         doc(R"([{"Pro_Priority": 99999999999999999999, "Pro_name": "a", "Pro_name": "b"}])"), "\"Pro_name\" occurs twice"},
        {"program document with NUL bytes after it", ProgramDocument,
         doc("[]") + std::string("\0\0", 2) + "junk", "line 2, column"},
        {"program document with text after it", ProgramDocument, doc("[]") + "\n]", "line 3, column 1"},
        {"shared program with a key twice", SharedDocument,
         R"({"ProgramVersion": "1", "SharedProgram": [], "SharedProgram": [{"Pro_name": "S"}]})", "occurs twice"},
        {"shared document with a NUL byte after it", SharedDocument,
         std::string("{\"ProgramVersion\": \"1\", \"SharedProgram\": []}\0", 45), "line 1, column 45"},
    };
    for (const Case& c : cases) {
        // Each case starts without a shared document, so an earlier case's broken ShareProgram.pj
        // can't add errors.
        fs::remove(shared);
        // Except in program-document cases, the document is a valid empty one, so only the file
        // under test is broken.
        write(pj, c.kind == ProgramDocument ? c.text : doc("[]"));
        if (c.kind == ScreenList)
            write(list(), c.text);
        else
            writeScreenList(R"([{"Screen_name": "s", "Com_address": 1, "Screen_ProjectName": ")" + pj.string() + "\"}]");
        if (c.kind == SharedDocument)
            write(shared, c.text);
        const fs::path file = c.kind == ScreenList ? list() : c.kind == ProgramDocument ? pj : shared;

        Project project = makeProject();
        // Only an unreadable screen list fails the whole load; other documents just become
        // unavailable.
        EXPECT_EQ(project.ReadDeviceSP(), c.kind != ScreenList) << c.what;
        // The error names the file, followed by ": ".
        EXPECT_TRUE(hasIssue(project, file.string() + ": ", LoadIssue::Severity::Error)) << c.what;
        EXPECT_TRUE(hasIssue(project, c.reported, LoadIssue::Severity::Error)) << c.what;
        const std::string refused = c.kind == ScreenList ? project.saveScreenList()
            : c.kind == ProgramDocument                  ? project.saveProgramDocument(0)
                                                         : project.saveSharedDocument();
        EXPECT_NE(refused.find("not written over"), std::string::npos) << c.what;
        if (c.kind == ProgramDocument) {
            EXPECT_EQ(project.programs(0), nullptr) << c.what;
        }
        if (c.kind == SharedDocument) {
            EXPECT_EQ(project.sharedDocument(), nullptr) << c.what;
        }
        EXPECT_TRUE(read(file) == c.text) << c.what;
    }
}

namespace {

// Runs a load in a child process that may write at most `limit` bytes into any
// file (more fails with EFBIG, as on a full disk). Exit code: 1 when loaded,
// plus 2 when the load reported a failed save.
int loadUnderFileSizeLimit(const lv::platform::ProgramFolder& folder, rlim_t limit)
{
    // The limit goes on a child so the test process keeps writing normally. The exit code carries
    // the two results back: loaded adds 1, a failed save adds 2.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit alike, so the child can't raise them again.
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        Project project(folder);
        const bool loaded = project.ReadDeviceSP();
        ::_exit((loaded ? 1 : 0) + (project.loadSaveFailed() ? 2 : 0));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 when the child ended by a signal rather than by exiting.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A load that must write and cannot leaves the disk as it was: no empty
// documents, no program document that the screen list does not name.
TEST_F(ProjectTest, ALoadThatCannotSaveLeavesTheDiskAsItWas)
{
    // First start with nothing writable: nothing is made and the load fails.
    EXPECT_EQ(loadUnderFileSizeLimit(folder, 0), 2);
    // Exit code 2 means not loaded, with a failed save. Not even the default document or a
    // temporary file is left behind.
    EXPECT_TRUE(fs::is_empty(folder.projectList));

    // A screen without a document: the new document fits, the screen list
    // naming it does not; the document is taken away again.
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 1, "Screen_place": ")" + std::string(20000, 'x') + "\"}]");
    const FolderState before = state();
    // 3 means loaded, with a failed save. The same snapshot afterwards shows the document written
    // for the screen was removed again.
    EXPECT_EQ(loadUnderFileSizeLimit(folder, 8192), 3);
    EXPECT_EQ(state(), before);

    // In this process: the failure is reported with the file and the reason.
    // Only the soft limit, which this process may raise again.
    rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit drops to 0. The hard limit stays, because an unprivileged process can
    // lower its hard limit but never raise it back.
    const rlimit none{0, old.rlim_max};
    // The old handler is kept so it can be put back once the limit is restored.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &none);
    Project project = makeProject();
    const bool loaded = project.ReadDeviceSP();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(project.loadSaveFailed());
    EXPECT_TRUE(hasIssue(project, "KVLED1.pj could not be saved (" + std::string(std::strerror(EFBIG)),
                         LoadIssue::Severity::Error));
    // The screen whose document could not be saved has no programs.
    EXPECT_EQ(project.programs(0), nullptr);
    EXPECT_EQ(state(), before);
}

// With scanned text not kept, a document is read again when first used, and its text must match
// what the load scanned.
TEST_F(ProjectTest, ADocumentReadAgainWhenFirstUsedMustNotHaveChangedSinceTheLoad)
{
    {
        // The first load creates the default screen and KVLED1.pj for the later loads.
        Project first = makeProject();
        ASSERT_TRUE(first.ReadDeviceSP());
    }
    const fs::path document = folder.projectList / "KVLED1.pj";
    {
        Project project = makeProject();
        project.setKeepScannedText(false);
        // With the document unchanged, the deferred read succeeds and yields the single default
        // program.
        ASSERT_TRUE(project.ReadDeviceSP());
        ASSERT_NE(project.programs(0), nullptr) << project.programDocumentProblem(0);
        EXPECT_EQ(project.programs(0)->size(), 1u);
    }
    Project project = makeProject();
    project.setKeepScannedText(false);
    ASSERT_TRUE(project.ReadDeviceSP());
    // Another program writes the document after the load.
    const std::string changed = read(document) + " ";
    write(document, changed);
    EXPECT_EQ(project.programs(0), nullptr);
    EXPECT_NE(project.programDocumentProblem(0).find("changed on disk"), std::string::npos)
        << project.programDocumentProblem(0);
    // The changed file is neither used nor saved over.
    EXPECT_NE(project.saveProgramDocument(0), "");
    EXPECT_EQ(read(document), changed);
}
