/*
 * Tests choosing the program document a screen uses: starting a new one, opening an existing file,
 * and saving under another name. It builds on ScreensFixture, whose project, root, folder, disk()
 * and reloaded() serve every test. The helpers write a file under the root, read its bytes, and
 * make a document from screen 4's with another panel size. The checks stress that an opened file
 * is used without being rewritten, that one screen never takes over another's file, and that a
 * refusal leaves the disk as it was.
 */
#include "document/programfiles.h"

#include "screensfixture.h"

#include "platform/storedpath.h"

#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

class ProgramFilesTest : public ScreensFixture {
protected:
    // The file is written unchecked and its path returned.
    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path file = root / name;
        std::ofstream(file) << text;
        return file;
    }
    std::string read(const fs::path& file)
    {
        // Read errors are ignored; an unreadable file gives empty bytes.
        std::string bytes, error;
        lv::platform::readWholeFile(file, bytes, error);
        return bytes;
    }
    // Copies screen 4's document with the panel size changed and its first program unchecked, then
    // saves it under a name built from the numbers. For example, 64, 16, 1 gives made_64x16_1.pj.
    // The unchecked mark lets an accepted open be told apart from screen 4's own document.
    fs::path documentFor(int width, int height, int colors)
    {
        Json document = *project.programDocument(4);
        document["Screen_Width"] = width;
        document["Screen_Height"] = height;
        document["Screen_color"] = colors;
        (*readArray(document, "Project"))[0]["Pro_SelectStatus"] = false;
        return write("made_" + std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(colors) + ".pj",
                     dumpDocument(document));
    }
};

} // namespace

TEST_F(ProgramFilesTest, NewLeavesOneProgramAndNeverTakesAnotherScreensFile)
{
    ASSERT_TRUE(addProgram(project, 1, "KV-W1"));
    ASSERT_TRUE(addProgram(project, 1, "KV-W1"));
    // A new file leaves a single Program-1, and after reload screen 1's document is still named
    // KVLED2.pj.
    ASSERT_TRUE(newProgramFile(project, 1));
    Project again = reloaded();
    ASSERT_EQ(again.programs(1)->size(), 1u);
    EXPECT_EQ(readString(programOf(again, 1, 0), "Pro_name"), "Program-1");
    EXPECT_EQ(again.programDocumentPath(1).filename(), "KVLED2.pj");

    // Screen 3 takes address 2 too: its default file is screen 1's document.
    LinkSettings link = linkSettings(project.screens()[3]);
    // With address 2, screen 3's default name would be screen 1's file. newProgramFile must choose
    // another file in projectList and leave screen 1's bytes alone.
    link.address = 2;
    ASSERT_TRUE(setLinkSettings(project, 3, link));
    const std::string screen1 = read(project.programDocumentPath(1));
    ASSERT_TRUE(newProgramFile(project, 3));
    EXPECT_EQ(read(project.programDocumentPath(1)), screen1);
    EXPECT_NE(project.programDocumentPath(3), project.programDocumentPath(1));
    EXPECT_EQ(project.programDocumentPath(3).parent_path(), folder.projectList);
}

TEST_F(ProgramFilesTest, OpenAcceptsSmallerPanelsAndRefusesLargerOnesAndBrokenFiles)
{
    // Screen 4 is 128 x 32 in one colour.
    struct Case {
        int width, height, colors;
        bool accepted;
    } cases[] = {{128, 32, 1, true}, {64, 16, 1, true}, {256, 32, 1, false}, {128, 64, 1, false}, {128, 32, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "/" + std::to_string(c.colors));
        const auto before = disk();
        const fs::path file = documentFor(c.width, c.height, c.colors);
        const std::string bytes = read(file);
        const lv::Result<OpenedProgramFile> opened = openProgramFile(project, 4, file);
        ASSERT_EQ(static_cast<bool>(opened), c.accepted);
        EXPECT_EQ(read(file), bytes) << "used as it is, never rewritten";
        if (c.accepted) {
            // copied is false because the file is used in place; fs::equivalent then checks that
            // the reloaded path is that very file.
            EXPECT_FALSE(opened->copied);
            Project again = reloaded();
            EXPECT_TRUE(fs::equivalent(again.programDocumentPath(4), file));
            // The program keeps the unchecked mark written by documentFor.
            EXPECT_FALSE(readBool(programOf(again, 4, 0), "Pro_SelectStatus"));
        } else {
            EXPECT_EQ(opened.error(), "To open the file size is larger than the current screen size, please select it again!");
            EXPECT_EQ(disk(), before);
        }
    }
    const fs::path broken = write("broken.pj", "{\n  \"Project\": [\n    {\"Pro_name\": }\n  ]\n}\n");
    const fs::path used = project.programDocumentPath(4);
    const lv::Result<OpenedProgramFile> refused = openProgramFile(project, 4, broken);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("line 3"), std::string::npos) << refused.error();
    EXPECT_EQ(project.programDocumentPath(4), used);
    // A document with no Project list is refused too.
    EXPECT_FALSE(openProgramFile(project, 4, write("empty.pj", "{\"ProgramVersion\": \"1\"}")));
}

TEST_F(ProgramFilesTest, OpeningAnotherScreensDocumentUsesACopy)
{
    const fs::path theirs = project.programDocumentPath(1);
    const std::string bytes = read(theirs);
    // Screen 1's document opened for screen 2 is copied, so screen 2's edit below goes to the copy
    // and screen 1's file keeps its bytes.
    const lv::Result<OpenedProgramFile> opened = openProgramFile(project, 2, theirs);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->copied);
    EXPECT_NE(project.programDocumentPath(2), theirs);
    Json renamed = programOf(project, 2, 0);
    renamed["Pro_name"] = "Mine";
    ASSERT_TRUE(replaceProgram(project, 2, 0, renamed));
    EXPECT_EQ(read(theirs), bytes);
}

TEST_F(ProgramFilesTest, SaveAsWritesFirstAndAsksBeforeReplacing)
{
    const fs::path old = project.programDocumentPath(1);
    const std::string oldBytes = read(old);
    const fs::path fresh = root / "copy.pj";
    // A path that does not exist classifies as Free.
    EXPECT_EQ(classifyProgramFile(project, 1, fresh), ProgramFileTarget::Free);
    // The false argument forbids replacing an existing file. The document is written to the new
    // path and screen 1 then uses it, so later edits go there and the old file stays as it was.
    ASSERT_TRUE(saveProgramFileAs(project, 1, fresh, false));
    EXPECT_TRUE(fs::equivalent(reloaded().programDocumentPath(1), fresh));
    Json renamed = programOf(project, 1, 0);
    renamed["Pro_name"] = "After";
    ASSERT_TRUE(replaceProgram(project, 1, 0, renamed));
    EXPECT_EQ(read(old), oldBytes);
    EXPECT_NE(read(fresh).find("After"), std::string::npos);

    const fs::path existing = write("existing.pj", "{}");
    // An existing file is refused without permission and left untouched.
    EXPECT_EQ(classifyProgramFile(project, 1, existing), ProgramFileTarget::Exists);
    EXPECT_FALSE(saveProgramFileAs(project, 1, existing, false));
    EXPECT_EQ(read(existing), "{}");
    // Another screen's document is refused even when replacing is allowed.
    EXPECT_EQ(classifyProgramFile(project, 1, project.programDocumentPath(2)), ProgramFileTarget::OtherScreens);
    const std::string other = read(project.programDocumentPath(2));
    EXPECT_FALSE(saveProgramFileAs(project, 1, project.programDocumentPath(2), true));
    EXPECT_EQ(read(project.programDocumentPath(2)), other);
    // With permission an ordinary existing file is replaced and becomes screen 1's document.
    ASSERT_TRUE(saveProgramFileAs(project, 1, existing, true));
    EXPECT_TRUE(fs::equivalent(project.programDocumentPath(1), existing));

    // A folder that cannot be written: the screen keeps its file.
    const fs::path locked = root / "locked";
    // Mode 0500 lets the folder be read but not written. Root ignores it, so the check runs only
    // when access reports the folder unwritable.
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    if (::access(locked.c_str(), W_OK) != 0) { // not as root
        // The failed save leaves screen 1 on existing.pj.
        EXPECT_FALSE(saveProgramFileAs(project, 1, locked / "x.pj", false));
        EXPECT_TRUE(fs::equivalent(reloaded().programDocumentPath(1), existing));
    }
    ::chmod(locked.c_str(), 0700);
}
