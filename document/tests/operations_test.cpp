#include "document/operations.h"

#include "platform/savefile.h"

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
        root = fs::temp_directory_path()
            / ("lv_operations_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = lv::platform::ProgramFolder::at(root);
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
        p.setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()); });
        return p.ReadDeviceSP();
    }
    // The documents as a fresh load finds them on disk.
    Project reloaded()
    {
        Project p(folder);
        EXPECT_TRUE(load(p));
        return p;
    }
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
    ASSERT_TRUE(setDisplayGeometry(project, 0, {128, 32, 2, 82}));
    Project again = reloaded();
    for (const Json* record : {static_cast<const Json*>(&again.screens()[0]), static_cast<const Json*>(again.programDocument(0))}) {
        const DisplayGeometry g = displayGeometry(*record);
        EXPECT_EQ(std::tie(g.width, g.height, g.colors, g.controllerCode), std::make_tuple(128, 32, 2, 82));
    }

    const auto before = disk();
    for (const DisplayGeometry& bad : {DisplayGeometry{0, 32, 1, 81}, DisplayGeometry{64, -8, 1, 81},
                                       DisplayGeometry{64, 32, 4, 81}, DisplayGeometry{64, 32, 0, 81}})
        EXPECT_FALSE(setDisplayGeometry(project, 0, bad));
    EXPECT_FALSE(setDisplayGeometry(project, 1, {64, 32, 1, 81}));
    EXPECT_EQ(disk(), before);
    EXPECT_EQ(displayGeometry(project.screens()[0]).width, 128);
}

TEST_F(OperationsTest, LinkSettingsAndTheLockedProgram)
{
    ASSERT_TRUE(setLinkSettings(project, 0, {1, 7, 9600, 12, 3, "KV-GP000042"}));
    ASSERT_TRUE(setLockProgram(project, 0, "P002"));
    Project again = reloaded();
    const LinkSettings link = linkSettings(again.screens()[0]);
    EXPECT_EQ(std::tie(link.sendMode, link.comPort, link.baudRate, link.address, link.readTimeout, link.gprsId),
              std::make_tuple(1, 7, 9600, 12, 3, std::string("KV-GP000042")));
    EXPECT_EQ(readString(again.screens()[0], "Screen_LockProgram"), "P002");
    // The program document keeps its name under the new address.
    EXPECT_EQ(again.programDocumentPath(0), folder.projectList / "KVLED1.pj");
    ASSERT_TRUE(setLockProgram(project, 0, ""));
    EXPECT_EQ(readString(reloaded().screens()[0], "Screen_LockProgram"), "");
}

TEST_F(OperationsTest, CheckMarksSaveWhatChanged)
{
    ASSERT_TRUE(addProgram(project, 0, "KV-W1"));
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
    const CheckMark wrong[] = {{0, -1, true}, {0, 5, true}};
    EXPECT_FALSE(setCheckMarks(project, wrong));
    EXPECT_EQ(project.screens()[0]["Screen_SelectStatus"], false);
    EXPECT_EQ(disk(), before);
    EXPECT_EQ(fs::last_write_time(folder.projectList / "screenlist.json"), listTime);
}

TEST_F(OperationsTest, ProgramsAndAreasUpToTheirLimits)
{
    for (int n = 1; n < kMaxProgramsPerScreen; ++n) {
        const lv::Result<int> added = addProgram(project, 0, "KV-W1");
        ASSERT_TRUE(added) << added.error();
        EXPECT_EQ(*added, n);
    }
    const lv::Result<int> seventeenth = addProgram(project, 0, "KV-W2");
    EXPECT_EQ(seventeenth.error(), "KV-W2 controller supports a maximum 16 program!");
    Project again = reloaded();
    ASSERT_EQ(again.programs(0)->size(), 16u);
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
    EXPECT_FALSE(addArea(project, 0, 3, 1, "KV-W1")) << "an older kind has no record";
    EXPECT_FALSE(addArea(project, 0, 16, PictureTextArea, "KV-W1"));
    Project withAreas = reloaded();
    const Json& areas = (*withAreas.programs(0))[2]["Pro_lstArea"];
    ASSERT_EQ(areas.size(), 8u);
    EXPECT_EQ(readString(areas[5], "Area_Name"), "Image/Text-2");
    EXPECT_EQ(readInt(areas[7], "Area_Id"), 1);

    Json shared = (*project.programs(0))[3];
    shared["Pro_showstyle"] = static_cast<int>(SharedProgram);
    shared["Pro_name"] = "Shared";
    ASSERT_TRUE(replaceProgram(project, 0, 3, shared));
    EXPECT_EQ(readString((*reloaded().programs(0))[3], "Pro_name"), "Shared");
    EXPECT_NE(addArea(project, 0, 3, PictureTextArea, "KV-W1").error().find("shared"), std::string::npos);
    EXPECT_FALSE(replaceProgram(project, 0, 3, Json::array()));
}

// A save that fails leaves memory and disk with the old values, and says which
// file and why. The screen list is made larger than the file size limit, the
// program document smaller: an operation that saves both has saved the
// document when the screen list fails, and must save it back.
TEST_F(OperationsTest, AFailedSaveLeavesMemoryAndDiskAsTheyWere)
{
    project.screens()[0]["Screen_place"] = std::string(40000, 'x');
    ASSERT_EQ(project.saveScreenList(), "");

    struct Case {
        const char* what;
        rlim_t limit;
        std::function<lv::Status()> run;
        const char* file;
    };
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
    };
    for (const Case& c : cases) {
        const auto before = disk();
        const Json listBefore = project.screenListDocument();
        const Json documentBefore = *project.programDocument(0);

        rlimit old;
        ::getrlimit(RLIMIT_FSIZE, &old);
        const rlimit limited{c.limit, old.rlim_max};
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const lv::Status result = c.run();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.file), std::string::npos) << c.what << ": " << result.error();
        EXPECT_NE(result.error().find(std::strerror(EFBIG)), std::string::npos) << c.what << ": " << result.error();
        EXPECT_EQ(project.screenListDocument(), listBefore) << c.what;
        EXPECT_EQ(*project.programDocument(0), documentBefore) << c.what;
        EXPECT_TRUE(disk() == before) << c.what;
    }
}
