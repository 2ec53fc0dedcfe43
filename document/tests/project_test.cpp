#include "document/project.h"

#include "platform/savefile.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path()
            / ("lv_project_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
        ASSERT_EQ(lv::platform::ensureProgramFolders(folder), "");
    }
    void TearDown() override { fs::remove_all(root); }

    Project makeProject()
    {
        Project project(folder);
        CreationContext context;
        context.programVersion = "1.0.0.1";
        project.setCreationContext(context);
        project.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()); });
        return project;
    }

    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read(const fs::path& path)
    {
        std::string bytes, error;
        EXPECT_TRUE(lv::platform::readWholeFile(path, bytes, error)) << error;
        return bytes;
    }
    fs::path list() const { return folder.projectList / "screenlist.json"; }

    // A screen list of the given screens (JSON objects as text) and their documents.
    void writeScreenList(const std::string& screens, const std::string& groups = "[]")
    {
        write(list(), R"({"ProgramVersion": "1.0.0.1", "ScreenList": )" + screens + R"(, "GroupScreenList": )"
                          + groups + "}");
    }
    std::string doc(const std::string& programs) const
    {
        return R"({"ProgramVersion": "1", "Screen_control": 81, "Screen_Width": 128, "Screen_Height": 32,
                   "Screen_color": 1, "Project": )" + programs + "}";
    }

    fs::path root;
    lv::platform::ProgramFolder folder;
};

bool hasIssue(const Project& project, const std::string& fragment, LoadIssue::Severity severity)
{
    for (const LoadIssue& issue : project.issues())
        if (issue.severity == severity && issue.text().find(fragment) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(ProjectTest, FirstStartCreatesTheDefaultDocumentsAndASecondStartChangesNothing)
{
    Project first = makeProject();
    ASSERT_TRUE(first.ReadDeviceSP());
    EXPECT_TRUE(first.issues().empty());

    ASSERT_EQ(first.screenCount(), 1);
    const Json& screen = first.screens()[0];
    EXPECT_EQ(readString(screen, "Screen_name"), "1-Screen");
    EXPECT_EQ(readInt(screen, "Screen_Width"), 768);
    EXPECT_EQ(readInt(screen, "Screen_Height"), 64);
    EXPECT_EQ(readInt(screen, "Screen_color"), 1);
    EXPECT_EQ(readInt(screen, "Screen_control"), 81);
    EXPECT_EQ(readInt(screen, "Com_address"), 1);
    EXPECT_EQ(fs::path(readString(screen, "Screen_ProjectName")), folder.projectList / "KVLED1.pj");
    ASSERT_NE(first.programs(0), nullptr);
    ASSERT_EQ(first.programs(0)->size(), 1u);
    EXPECT_EQ(readString((*first.programs(0))[0], "Pro_name"), "Program-1");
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
    for (unsigned char c : listBytes + docBytes)
        ASSERT_LT(c, 0x80) << "documents are plain ASCII";

    Project second = makeProject();
    ASSERT_TRUE(second.ReadDeviceSP());
    EXPECT_EQ(read(list()), listBytes);
    EXPECT_EQ(read(folder.projectList / "KVLED1.pj"), docBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.projectList), fs::directory_iterator{}), 2);
}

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
    ASSERT_EQ(city.children.size(), 4u);
    EXPECT_EQ(city.children[0].text, "North");
    EXPECT_TRUE(city.children[0].checked);
    EXPECT_EQ(city.children[1].image, 3);  // net-direct
    EXPECT_EQ(city.children[2].image, 23); // net-server-off
    EXPECT_EQ(city.children[3].image, 3);  // net-server-on
    const TreeNode& north = city.children[0];
    ASSERT_EQ(north.children.size(), 1u);
    const TreeNode& serial = north.children[0];
    EXPECT_EQ(serial.text, "serial");
    EXPECT_EQ(serial.image, 3);
    EXPECT_EQ(serial.parentIndex, 2);
    EXPECT_EQ(serial.screen, 0);

    ASSERT_EQ(serial.children.size(), 4u);
    std::vector<std::tuple<std::string, int, bool>> programs;
    for (const TreeNode& n : serial.children)
        programs.emplace_back(n.text, n.image, n.checked);
    const std::vector<std::tuple<std::string, int, bool>> expectedPrograms = {
        {"P-normal", 7, true}, {"P-shared", 8, false}, {"P-dynamic", 24, true}, {"P-unknown", -1, false}};
    EXPECT_EQ(programs, expectedPrograms);
    std::vector<int> areaImages;
    for (const TreeNode& n : serial.children[0].children)
        areaImages.push_back(n.image);
    EXPECT_EQ(areaImages, (std::vector<int>{10, 14, 15, 16, 25, 2}));
    EXPECT_EQ(serial.children[0].children[4].area, 4);

    EXPECT_TRUE(hasIssue(project, "Unreachable", LoadIssue::Severity::Warning));
    EXPECT_TRUE(hasIssue(project, "orphan", LoadIssue::Severity::Warning));
    EXPECT_EQ(project.findScreenIndex(""), 0);
    EXPECT_EQ(project.sendItems().size(), 8u);
}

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
    EXPECT_FALSE(fs::exists(folder.projectList / "KVLED1.pj"));

    write(list(), R"({"ProgramVersion": "1", "ScreenList": {"not": "an array"}})");
    EXPECT_FALSE(project.ReadDeviceSP());
    EXPECT_TRUE(hasIssue(project, "no \"ScreenList\" array", LoadIssue::Severity::Error));
}

TEST_F(ProjectTest, BrokenProgramDocumentsAreLeftAsTheyAre)
{
    struct Case {
        const char* what;
        std::string content;
        const char* reported;
    };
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
        EXPECT_EQ(project.programs(0), nullptr) << c.what;
        ASSERT_EQ(project.tree().size(), 1u);
        EXPECT_TRUE(project.tree()[0].children.empty());
        EXPECT_NE(project.saveProgramDocument(0).find("not written over"), std::string::npos) << c.what;
        EXPECT_EQ(read(pj), c.content) << c.what;
    }
}

TEST_F(ProjectTest, DocumentsOfAMovedProgramFolderAreFound)
{
    const fs::path pj = folder.projectList / "KVLED4.pj";
    write(pj, doc(R"([{"Pro_name": "Morning", "Pro_SelectStatus": -1, "Pro_showstyle": 7}])"));
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 4,
                         "Screen_ProjectName": "D:\\Old PC\\Led\\projectlist\\KVLED4.pj"}])");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    ASSERT_NE(project.programs(0), nullptr);
    EXPECT_EQ(readString((*project.programs(0))[0], "Pro_name"), "Morning");
    EXPECT_EQ(fs::path(readString(project.screens()[0], "Screen_ProjectName")), pj);
    // The new location is in the saved screen list, and nothing new was made.
    EXPECT_NE(read(list()).find("KVLED4.pj"), std::string::npos);
    EXPECT_EQ(read(list()).find("Old PC"), std::string::npos);
    EXPECT_NE(read(pj).find("Morning"), std::string::npos);
}

TEST_F(ProjectTest, MissingDocumentsAreCreatedWithoutOverwritingAnyFile)
{
    // Screen 0 lost its document name; KVLED2.pj is used by no other screen, so it is its own.
    // Screen 1 names a missing document while another screen already uses KVLED3.pj.
    write(folder.projectList / "KVLED2.pj", doc(R"([{"Pro_name": "Kept"}])"));
    write(folder.projectList / "KVLED3.pj", doc(R"([{"Pro_name": "Other screen's"}])"));
    const std::string p3 = (folder.projectList / "KVLED3.pj").string();
    writeScreenList(R"([{"Screen_name": "a", "Com_address": 2, "Screen_ProjectName": ""},
                        {"Screen_name": "b", "Com_address": 3, "Screen_ProjectName": "/gone/KVLEDX.pj"},
                        {"Screen_name": "c", "Com_address": 3, "Screen_ProjectName": ")" + p3 + R"("}])");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    EXPECT_EQ(readString((*project.programs(0))[0], "Pro_name"), "Kept");
    EXPECT_EQ(fs::path(readString(project.screens()[1], "Screen_ProjectName")), folder.projectList / "KVLED3_2.pj");
    EXPECT_EQ(readString((*project.programs(1))[0], "Pro_name"), "Program-1");
    EXPECT_EQ(readString((*project.programs(2))[0], "Pro_name"), "Other screen's");
    EXPECT_NE(read(folder.projectList / "KVLED3.pj").find("Other screen's"), std::string::npos);
}

TEST_F(ProjectTest, MissingFilesLeaveTheirAreasInMemoryOnly)
{
    const fs::path kept = folder.documents / "logo.bmp";
    write(kept, "BM");
    write(folder.documents / "moved.txt", "x");
    const fs::path pj = folder.projectList / "KVLED1.pj";
    const std::string original = doc(R"([{"Pro_name": "P", "Pro_lstArea": [
        {"Area_type": 0, "Area_Name": "a", "Area_lstfile": [
            {"File_Name": ")" + kept.string() + R"("}, {"File_Name": "/nowhere/gone.bmp"},
            {"File_Name": "C:\\Led\\Documents\\moved.txt"}, {"File_Name": ""}, 5]},
        {"Area_type": 6, "Area_Name": "d", "Area_lstfile": [{"File_Name": "/nowhere/a.rtf"}]},
        {"Area_type": 3, "Area_Name": "t", "Area_lstfile": [{"File_Name": "/nowhere/kept-in-sensor"}]}]}])");
    write(pj, original);
    writeScreenList(R"([{"Screen_name": "s", "Com_address": 1, "Screen_ProjectName": ")" + pj.string() + "\"}]");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    const Json& areas = (*project.programs(0))[0]["Pro_lstArea"];
    ASSERT_EQ(areas[0]["Area_lstfile"].size(), 2u);
    EXPECT_EQ(areas[0]["Area_lstfile"][0]["File_Name"], kept.string());
    EXPECT_EQ(fs::path(areas[0]["Area_lstfile"][1]["File_Name"].get<std::string>()), folder.documents / "moved.txt");
    EXPECT_TRUE(areas[1]["Area_lstfile"].empty());
    EXPECT_EQ(areas[2]["Area_lstfile"].size(), 1u) << "sensor areas keep what they have";
    EXPECT_EQ(read(pj), original) << "loading does not write the program document";
    EXPECT_EQ(project.saveProgramDocument(0), "");
    EXPECT_EQ(read(pj).find("gone.bmp"), std::string::npos);
}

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
    EXPECT_EQ(project.screenCount(), 1);
    ASSERT_EQ(project.programs(0)->size(), 2u);
    const TreeNode& screenNode = project.tree()[0];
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
    EXPECT_TRUE(hasIssue(project, "GroupScreenList\" is not an array", LoadIssue::Severity::Warning));
}

TEST_F(ProjectTest, SharedProgramDocument)
{
    write(folder.projectList / "ShareProgram.pj", R"({"ProgramVersion": "1", "SharedProgram": [{"Pro_name": "S"}]})");
    Project project = makeProject();
    ASSERT_TRUE(project.ReadDeviceSP());
    ASSERT_NE(project.sharedDocument(), nullptr);
    EXPECT_EQ(readArray(*project.sharedDocument(), "SharedProgram")->size(), 1u);

    write(folder.projectList / "ShareProgram.pj", "[");
    ASSERT_TRUE(project.ReadDeviceSP());
    EXPECT_EQ(project.sharedDocument(), nullptr);
    EXPECT_TRUE(hasIssue(project, "ShareProgram.pj", LoadIssue::Severity::Error));
    EXPECT_FALSE(project.saveSharedDocument().empty());
    EXPECT_EQ(read(folder.projectList / "ShareProgram.pj"), "[");
}
