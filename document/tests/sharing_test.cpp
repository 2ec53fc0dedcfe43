#include "document/sharing.h"

#include "screensfixture.h"

#include "document/templates.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

class SharingTest : public ScreensFixture {
protected:
    // Screen 0's program with one picture/text area whose file is not on disk.
    void SetUp() override
    {
        ScreensFixture::SetUp();
        ASSERT_TRUE(addArea(project, 0, 0, PictureTextArea, "KV-W1"));
        Json area = (*readArray(programOf(project, 0, 0), "Pro_lstArea"))[0];
        area["Area_lstfile"] = Json::array({newFileRecord((root / "unplugged" / "a.txt").string(), false)});
        ASSERT_TRUE(replaceArea(project, 0, 0, 0, area));
    }
    std::vector<std::string> shareList(const Json& program)
    {
        std::vector<std::string> screens;
        for (const Json& entry : *readArray(program, "Pro_ShareList"))
            screens.push_back(readString(entry, "Screen_src"));
        return screens;
    }
    // Where the program PJ-0 is, per screen: its position or -1.
    std::vector<int> copies(Project& p, const std::string& idName = "PJ-0")
    {
        std::vector<int> at;
        for (int s = 0; s < p.screenCount(); ++s) {
            int found = -1;
            for (size_t i = 0; i < p.programs(s)->size(); ++i)
                if (readString((*p.programs(s))[i], "Pro_idname") == idName && isSharedProgram((*p.programs(s))[i]))
                    found = static_cast<int>(i);
            at.push_back(found);
        }
        return at;
    }
};

} // namespace

TEST_F(SharingTest, OnlyAlikeScreensAndOnlyTheChosenOnesGetACopy)
{
    EXPECT_EQ(alikeScreens(project, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(alikeScreens(project, 4).empty());

    // Screen 1 holds a normal program with the same identity (a document
    // opened or saved under another name): not one of the chosen screens, so
    // it stays as it is.
    Json lookalike = programOf(project, 1, 0);
    lookalike["Pro_idname"] = "PJ-0";
    ASSERT_TRUE(replaceProgram(project, 1, 0, lookalike));

    const auto before = disk();
    const int unlike[] = {4};
    const lv::Status refused = shareProgram(project, 0, 0, unlike);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Screen 4"), std::string::npos);
    EXPECT_EQ(disk(), before);

    const int chosen[] = {3};
    ASSERT_TRUE(shareProgram(project, 0, 0, chosen));
    for (Project* p : {&project, static_cast<Project*>(nullptr)}) {
        Project again = reloaded();
        Project& q = p ? *p : again;
        EXPECT_EQ(copies(q), (std::vector<int>{0, -1, -1, 1, -1}));
        EXPECT_EQ(programOf(q, 1, 0), lookalike);
        const Json& copy = programOf(q, 3, 1);
        EXPECT_EQ(shareList(copy), (std::vector<std::string>{"SC-0", "SC-3"}));
        EXPECT_TRUE(copy["Pro_Shared"].get<bool>());
        // An id of its own on its screen, beside the screen's own program.
        EXPECT_NE(readInt(copy, "Pro_id"), readInt(programOf(q, 3, 0), "Pro_id"));
        const Json& records = (*q.sharedDocument())["SharedProgram"];
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(readString(records[0], "Pro_idname"), "PJ-0");
        EXPECT_EQ(readInt(records[0], "Screen_Width"), readInt(q.screens()[0], "Screen_Width"));
    }
    // The file on the unplugged drive is still listed in the copy (a load
    // leaves it out of what it shows, but never drops it from the file).
    EXPECT_EQ(readArray((*readArray(programOf(project, 3, 1), "Pro_lstArea"))[0], "Area_lstfile")->size(), 1u);
    EXPECT_NE(disk()["KVLED4.pj"].find("unplugged"), std::string::npos);
    EXPECT_FALSE(shareProgram(project, 0, 0, chosen)) << "shared already";
}

TEST_F(SharingTest, AScreenThatIsFullRefusesBeforeAnythingChanges)
{
    for (int n = 1; n < kMaxProgramsPerScreen; ++n)
        ASSERT_TRUE(addProgram(project, 2, "KV-W1"));
    const auto before = disk();
    const int with[] = {1, 2};
    const lv::Status refused = shareProgram(project, 0, 0, with);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Screen 2"), std::string::npos);
    EXPECT_EQ(disk(), before);
    EXPECT_EQ(copies(project), (std::vector<int>{-1, -1, -1, -1, -1}));
}

TEST_F(SharingTest, AnEditOfOneCopyReachesEveryCopyAndTheRecord)
{
    const int with[] = {1, 2, 3};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    std::vector<int> ids;
    for (int s = 0; s < 4; ++s)
        ids.push_back(readInt(programOf(project, s, copies(project)[static_cast<size_t>(s)]), "Pro_id"));
    // Screen 2's copy is unticked there only: marks are each screen's own.
    ASSERT_TRUE(setCheckMarks(project, std::vector<CheckMark>{{2, 1, false}}));

    // Edited on screen 2: a moved area and a new name.
    ASSERT_TRUE(setAreaRect(project, 2, 1, 0, {4, 2, 40, 20}));
    Json renamed = programOf(project, 2, 1);
    renamed["Pro_name"] = "Morning news";
    ASSERT_TRUE(replaceProgram(project, 2, 1, renamed));

    Project again = reloaded();
    const std::vector<int> at = copies(again);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const Json& copy = programOf(again, s, at[static_cast<size_t>(s)]);
        EXPECT_EQ(readString(copy, "Pro_name"), "Morning news");
        EXPECT_EQ(areaRect((*readArray(copy, "Pro_lstArea"))[0]), (AreaRect{4, 2, 40, 20}));
        EXPECT_EQ(readInt(copy, "Pro_id"), ids[static_cast<size_t>(s)]);
        EXPECT_EQ(readBool(copy, "Pro_SelectStatus"), s != 2);
    }
    const Json& record = (*again.sharedDocument())["SharedProgram"][0];
    EXPECT_EQ(readString(record, "Pro_name"), "Morning news");
    EXPECT_EQ(areaRect((*readArray(record, "Pro_lstArea"))[0]), (AreaRect{4, 2, 40, 20}));
    EXPECT_EQ(readInt(record, "Screen_Height"), readInt(again.screens()[0], "Screen_Height"));
}

TEST_F(SharingTest, TheSharedLockRefusesStructuralChanges)
{
    const int with[] = {1};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    const auto before = disk();
    EXPECT_FALSE(deleteProgram(project, 1, 1));
    EXPECT_FALSE(addArea(project, 1, 1, PictureTextArea, "KV-W1"));
    EXPECT_FALSE(deleteArea(project, 1, 1, 0));
    EXPECT_FALSE(setProgramKind(project, 1, 1, DynamicProgram));
    EXPECT_EQ(disk(), before);
}

TEST_F(SharingTest, UnsharingKeepsThisCopyAndDeletesTheOthers)
{
    const int with[] = {3};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    EXPECT_EQ(sharedScreens(project, 3, 1), (std::vector<int>{3, 0}));
    ASSERT_TRUE(unshareProgram(project, 3, 1));
    Project again = reloaded();
    const Json& kept = programOf(again, 3, 1);
    EXPECT_EQ(readInt(kept, "Pro_showstyle"), NormalProgram);
    EXPECT_TRUE(readArray(kept, "Pro_ShareList")->empty());
    // Screen 0 lost its only program and got a fresh one.
    ASSERT_EQ(again.programs(0)->size(), 1u);
    EXPECT_NE(readString(programOf(again, 0, 0), "Pro_idname"), "PJ-0");
    EXPECT_EQ(readInt(programOf(again, 0, 0), "Pro_showstyle"), NormalProgram);
    EXPECT_TRUE((*again.sharedDocument())["SharedProgram"].empty());
}

TEST_F(SharingTest, WithoutItsRecordASharedProgramIsUnsharedOrDeletedHereOnly)
{
    const int with[] = {1, 2};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    // ShareProgram.pj replaced by an empty one (a backup put back).
    {
        std::ofstream(project.sharedProgramPath()) << R"({"ProgramVersion": "1", "SharedProgram": []})";
    }
    Project p = reloaded();
    EXPECT_EQ(sharedScreens(p, 1, 1), (std::vector<int>{1}));
    ASSERT_TRUE(unshareProgram(p, 1, 1));
    ASSERT_TRUE(deleteSharedProgram(p, 2, 1));
    Project again = reloaded();
    EXPECT_EQ(copies(again), (std::vector<int>{0, -1, -1, -1, -1}));
    EXPECT_EQ(readInt(programOf(again, 1, 1), "Pro_showstyle"), NormalProgram);
    EXPECT_EQ(again.programs(2)->size(), 1u);
}

TEST_F(SharingTest, DeletingRemovesEveryCopyAndTheRecord)
{
    const int with[] = {1, 2};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    ASSERT_TRUE(deleteSharedProgram(project, 1, 1));
    Project again = reloaded();
    EXPECT_EQ(copies(again), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(again.programs(0)->size(), 1u); // a fresh program in place of its only one
    EXPECT_EQ(again.programs(1)->size(), 1u);
    EXPECT_TRUE((*again.sharedDocument())["SharedProgram"].empty());
}

// A change of several documents either fails whole, or, when the process
// dies in the middle, is completed by the next load.
TEST_F(SharingTest, AFailedOrInterruptedSaveOfSeveralDocuments)
{
    const int with[] = {1, 2, 3};
    const auto before = disk();
    const Json memoryBefore = *project.programs(0);

    // The second file fails, everything else works: all old again.
    int writes = 0;
    project.setJointSaveHook([&](const fs::path&) { return ++writes == 2 ? std::string("disk full") : std::string(); });
    const lv::Status failed = shareProgram(project, 0, 0, with);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("disk full"), std::string::npos);
    EXPECT_EQ(*project.programs(0), memoryBefore);
    // Going back may leave an empty ShareProgram.pj where there was none.
    auto after = disk();
    if (!before.contains("ShareProgram.pj") && after.contains("ShareProgram.pj")) {
        EXPECT_TRUE(reloaded().sharedDocument()->at("SharedProgram").empty());
        after.erase("ShareProgram.pj");
    }
    EXPECT_EQ(after, before);

    // The process "dies" at the second file: nothing after it is written,
    // going back included. The next load completes the change.
    writes = 0;
    project.setJointSaveHook([&](const fs::path&) { return ++writes >= 2 ? std::string("killed") : std::string(); });
    ASSERT_FALSE(shareProgram(project, 0, 0, with));
    EXPECT_TRUE(fs::exists(project.pendingChangePath()));
    Project again = reloaded();
    EXPECT_EQ(copies(again), (std::vector<int>{0, 1, 1, 1, -1}));
    EXPECT_EQ((*again.sharedDocument())["SharedProgram"].size(), 1u);
    EXPECT_FALSE(fs::exists(project.pendingChangePath()));
    EXPECT_TRUE(std::any_of(again.issues().begin(), again.issues().end(),
                            [&](const LoadIssue& i) { return i.file == project.pendingChangePath(); }));

    // An edit of the shared program fails the same way and is completed too.
    again.setJointSaveHook([&](const fs::path&) { return ++writes >= 2 ? std::string("killed") : std::string(); });
    writes = 0;
    Json renamed = programOf(again, 2, 1);
    renamed["Pro_name"] = "Evening";
    ASSERT_FALSE(replaceProgram(again, 2, 1, renamed));
    Project third = reloaded();
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(readString(programOf(third, s, copies(third)[static_cast<size_t>(s)]), "Pro_name"), "Evening");
    EXPECT_EQ(readString((*third.sharedDocument())["SharedProgram"][0], "Pro_name"), "Evening");
}

TEST_F(SharingTest, ADynamicProgramSharedBecomesSharedAndUnsharedNormal)
{
    ASSERT_TRUE(setProgramKind(project, 0, 0, DynamicProgram));
    const int with[] = {1};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    EXPECT_EQ(readInt(programOf(project, 0, 0), "Pro_showstyle"), SharedProgram);
    ASSERT_TRUE(unshareProgram(project, 0, 0));
    EXPECT_EQ(readInt(programOf(project, 0, 0), "Pro_showstyle"), NormalProgram);
}

TEST_F(SharingTest, AJournalNamingAnythingButDocumentsIsLeftAlone)
{
    const fs::path outside = root / "notes.txt";
    Json journal = Json::object();
    journal["Files"] = Json::array({Json{{"Path", outside.string()}, {"Text", "overwritten"}},
                                     Json{{"Path", project.programDocumentPath(1).string()}, {"Text", "{}"}}});
    std::ofstream(project.pendingChangePath()) << dumpDocument(journal);
    const auto before = disk();
    Project again = reloaded();
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(disk(), before); // the journal included, for the operator to look at
    EXPECT_TRUE(std::any_of(again.issues().begin(), again.issues().end(), [&](const LoadIssue& i) {
        return i.file == project.pendingChangePath() && i.severity == LoadIssue::Severity::Error;
    }));
}

// A planted journal writes nothing it names unless a save could have written
// it: the screen list, ShareProgram.pj and the program documents the screen
// list names, never through a link and only as the document it replaces.
TEST_F(SharingTest, AJournalWritesOnlyWhatASaveCouldWrite)
{
    const fs::path outsideDir = root.parent_path() / (root.filename().string() + "_outside");
    fs::create_directories(outsideDir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{outsideDir};
    const fs::path victim = outsideDir / "victim.pj";
    const std::string victimText = "{\"Project\": [], \"Mine\": 1}";
    const std::string programText = dumpDocument(Json{{"Project", Json::array()}});
    const fs::path doc1 = project.programDocumentPath(1);

    // A screen list whose screen 1 names `stored` instead.
    const auto listNaming = [&](const std::string& stored) {
        Json list = project.screenListDocument();
        list["ScreenList"][1]["Screen_ProjectName"] = stored;
        return dumpDocument(list);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<fs::path, std::string>> files;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"an absolute path outside the folder", {{victim, programText}}, {}},
        {"a path leaving the folder by ..", {{folder.projectList / ".." / ".." / outsideDir.filename() / "victim.pj", programText}}, {}},
        {"a program document that is a link", {{doc1, programText}},
         [&] {
             fs::remove(doc1);
             fs::create_symlink(victim, doc1);
         }},
        {"a folder that is a link, named by the journal's screen list",
         {{project.screenListPath(), listNaming("linked/victim.pj")}, {folder.projectList / "linked" / "victim.pj", programText}},
         [&] { fs::create_directory_symlink(outsideDir, folder.projectList / "linked"); }},
        {"a text that is not JSON", {{doc1, "{not json"}}, {}},
        {"a screen list that is not one", {{project.screenListPath(), programText}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim, std::ios::trunc) << victimText;
        std::string doc1Text, error;
        lv::platform::readWholeFile(doc1, doc1Text, error);
        if (c.prepare)
            c.prepare();
        Json journal = Json::object();
        journal["Files"] = Json::array();
        for (const auto& [path, text] : c.files)
            journal["Files"].push_back(Json{{"Path", path.string()}, {"Text", text}});
        std::ofstream(project.pendingChangePath(), std::ios::trunc) << dumpDocument(journal);
        const auto before = disk();
        Project again = reloaded();
        std::string victimNow;
        lv::platform::readWholeFile(victim, victimNow, error);
        EXPECT_EQ(victimNow, victimText);
        EXPECT_EQ(disk(), before); // the journal included, for the operator to look at
        EXPECT_TRUE(std::any_of(again.issues().begin(), again.issues().end(), [&](const LoadIssue& i) {
            return i.file == project.pendingChangePath() && i.severity == LoadIssue::Severity::Error;
        }));
        // Nor does a change of several documents write over it.
        const int with[] = {1};
        const lv::Status shared = shareProgram(again, 0, 0, with);
        EXPECT_FALSE(shared);
        EXPECT_NE(shared.error().find("pending-change.json"), std::string::npos) << shared.error();
        EXPECT_EQ(disk(), before);
        // Back to a plain folder for the next case.
        fs::remove(project.pendingChangePath());
        fs::remove(folder.projectList / "linked");
        if (fs::is_symlink(doc1)) {
            fs::remove(doc1);
            std::ofstream(doc1) << doc1Text;
        }
    }

    // A journal that names a document only its own screen list names is one
    // a save wrote: it completes.
    Json journal = Json::object();
    journal["Files"] = Json::array({Json{{"Path", project.screenListPath().string()}, {"Text", listNaming("Moved.pj")}},
                                    Json{{"Path", (folder.projectList / "Moved.pj").string()}, {"Text", programText}}});
    std::ofstream(project.pendingChangePath(), std::ios::trunc) << dumpDocument(journal);
    // A process without the folder's lock only says a change is pending.
    {
        Project reader(folder);
        reader.setMayCompletePendingChange(false);
        const auto before = disk();
        ASSERT_TRUE(load(reader));
        EXPECT_EQ(disk(), before);
        EXPECT_TRUE(std::any_of(reader.issues().begin(), reader.issues().end(), [&](const LoadIssue& i) {
            return i.file == project.pendingChangePath() && i.severity == LoadIssue::Severity::Warning;
        }));
    }
    Project completed = reloaded();
    EXPECT_FALSE(fs::exists(project.pendingChangePath()));
    EXPECT_EQ(completed.programDocumentPath(1), folder.projectList / "Moved.pj");
    EXPECT_TRUE(completed.programs(1)->empty());
}

// A shared copy that arrived with an opened file (screen 4's document taken
// from screen 1) is on its own: unsharing it touches no other screen and
// keeps the record of the real sharing.
TEST_F(SharingTest, ACopyFromAnOpenedFileDoesNotReachTheSharedScreens)
{
    const int with[] = {1, 2};
    ASSERT_TRUE(shareProgram(project, 0, 0, with));
    Json stray = programOf(project, 1, 1);
    Json programs = *project.programs(3);
    programs.push_back(stray);
    ASSERT_TRUE(replacePrograms(project, 3, programs));
    EXPECT_EQ(sharedScreens(project, 3, 1), (std::vector<int>{3}));
    Json renamed = programOf(project, 3, 1);
    renamed["Pro_name"] = "Only here";
    ASSERT_TRUE(replaceProgram(project, 3, 1, renamed));
    ASSERT_TRUE(unshareProgram(project, 3, 1));
    Project again = reloaded();
    EXPECT_EQ(copies(again), (std::vector<int>{0, 1, 1, -1, -1}));
    EXPECT_NE(readString(programOf(again, 1, 1), "Pro_name"), "Only here");
    EXPECT_EQ((*again.sharedDocument())["SharedProgram"].size(), 1u);
}
