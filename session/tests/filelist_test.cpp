// An area's file list: its operations and selection, new text file names,
// and the text editor's file bytes.
#include "session/filelist.h"

#include "document/templates.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace lv;
using namespace lv::session;

namespace {

doc::Json areaWith(std::initializer_list<const char*> names)
{
    doc::Json area = doc::Json::object();
    area["Area_lstfile"] = doc::Json::array();
    for (const char* n : names)
        area = addAreaFile(area, n);
    return area;
}

std::string names(const doc::Json& area)
{
    std::string out;
    for (const doc::Json& f : area["Area_lstfile"])
        out += doc::readString(f, "File_Name");
    return out;
}

std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        path = std::filesystem::temp_directory_path()
            / ("lv_filelist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

} // namespace

TEST(FileList, OperationsAndTheSelectionAfterThem)
{
    using Op = FileOperation;
    struct Case {
        std::initializer_list<const char*> files;
        Op op;
        int selected;
        std::string after;
        int selectedAfter;
    } cases[] = {
        {{"a", "b", "c"}, Op::Delete, 1, "ac", 0},  // a middle file: the first line
        {{"a", "b", "c"}, Op::Delete, 2, "ab", 1},  // the last: the new last line
        {{"a", "b", "c"}, Op::Delete, 0, "bc", 0},
        {{"a", "b", "c"}, Op::Delete, -1, "bc", 0}, // none selected: the first line goes
        {{"a"}, Op::Delete, 0, "", -1},
        {{}, Op::Delete, 0, "", -1},                // an empty list: nothing happens
        {{}, Op::Up, -1, "", -1},
        {{}, Op::Down, 3, "", -1},
        {{"a", "b", "c"}, Op::Up, 0, "abc", 0},     // at the top
        {{"a", "b", "c"}, Op::Up, 2, "acb", 1},
        {{"a", "b", "c"}, Op::Down, 2, "abc", 2},   // at the end
        {{"a", "b", "c"}, Op::Down, -1, "bac", 1},
        {{"a", "b", "c"}, Op::Down, 7, "abc", 2},   // a stale row is the last one
        {{"a", "a"}, Op::Delete, 1, "a", 0},        // the same path twice: two records
    };
    for (const Case& c : cases) {
        const FileListEdit e = applyFileOperation(areaWith(c.files), c.op, c.selected);
        EXPECT_EQ(names(e.area), c.after) << static_cast<int>(c.op) << " at " << c.selected;
        EXPECT_EQ(e.selected, c.selectedAfter) << static_cast<int>(c.op) << " at " << c.selected;
    }
}

TEST(FileList, EffectNumbers)
{
    struct Case {
        int stored, position;
    } cases[] = {{0, 0}, {5, 5}, {26, 26}, {27, 2}, {28, 2}, {29, 27}, {40, 38}, {41, 2}, {-1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(effectPositionFromStored(c.stored), c.position) << c.stored;
        if (c.stored != 27 && c.stored != 28 && c.stored != 41 && c.stored != -1) {
            EXPECT_EQ(storedEffectFromPosition(c.position), c.stored) << c.position;
        }
    }
    EXPECT_EQ(storedEffectFromPosition(39), 2);
    // An effect the six-entry list cannot show survives a change of speed,
    // and gives way to a display method the operator chooses.
    doc::Json file = doc::newFileRecord("a.txt", false);
    file["File_Stunt"] = 31;
    const FileSettings shown = fileSettings(file);
    EXPECT_EQ(doc::readInt(applyFileSettings(file, {shown.effect, 7, shown.holdTime}), "File_Stunt"), 31);
    EXPECT_EQ(doc::readInt(applyFileSettings(file, {3, 7, shown.holdTime}), "File_Stunt"), 3);
}

TEST(FileList, KindsThatTheProgramFileGetsPagesFor)
{
    struct Case {
        const char* name;
        bool compiles;
    } cases[] = {{"a.txt", true},  {"a.TXTF", true},  {"a.txts", true},  {"a.rtf", true}, {"a.BMP", true},
                 {"a.jpg", true},  {"a.JPEG", false}, {"a.gif", false},  {"a.png", false}, {"a.mp4", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(fileCompiles(c.name), c.compiles) << c.name;
        const doc::Json area = areaWith({c.name});
        const QString line = fileListLine(area["Area_lstfile"][0]);
        EXPECT_EQ(line.contains(QStringLiteral("not sent to the screen")), !c.compiles)
            << c.name << ": " << line.toStdString();
    }
}

TEST(FileList, AMissingFileIsMarkedAndNamedUntilItIsBack)
{
    TempDir dir;
    const std::filesystem::path picture = dir.path / "logo.bmp";
    doc::Json area = areaWith({picture.c_str()});
    area["Area_type"] = doc::PictureTextArea;
    doc::Json program = doc::Json::object();
    program["Pro_lstArea"] = doc::Json::array({area});
    const doc::Json& file = area["Area_lstfile"][0];
    EXPECT_TRUE(fileMissing(file));
    EXPECT_TRUE(fileListLine(file).contains(QStringLiteral("[missing]")));
    EXPECT_EQ(missingProgramFiles(program), std::vector<std::string>{picture.string()});
    std::ofstream(picture) << "BM";
    EXPECT_FALSE(fileMissing(file));
    EXPECT_EQ(fileListLine(file), QString::fromStdString(picture.string()));
    EXPECT_TRUE(missingProgramFiles(program).empty());
}

TEST(FileList, NewTextFileNeverTakesAnExistingName)
{
    TempDir dir;
    int counter = 3;
    const auto first = newTextFileName(dir.path, "Text", 1, counter);
    EXPECT_EQ(first.filename(), "Text1_3.txt");
    EXPECT_EQ(counter, 4);
    // Files already there (one left from an earlier folder, one a folder)
    // move the number on; the operator's text in them stays.
    std::ofstream(dir.path / "Text1_4.txt") << "keep";
    std::filesystem::create_directory(dir.path / "Text1_5.txt");
    const auto second = newTextFileName(dir.path, "Text", 1, counter);
    EXPECT_EQ(second.filename(), "Text1_6.txt");
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(readBytes(dir.path / "Text1_4.txt"), "keep");
    int damaged = -5;
    EXPECT_EQ(newTextFileName(dir.path, "Texte", 2, damaged).filename(), "Texte2_0.txt");
}

TEST(FileList, EditorFileBytes)
{
    EXPECT_EQ(editorFileBytes(QString()), std::string("\xFF\xFE", 2));
    EXPECT_EQ(editorFileBytes(QStringLiteral("AB")), std::string("\xFF\xFE\x41\x00\x42\x00", 6));
    EXPECT_EQ(editorFileBytes(QStringLiteral("A\nB")), std::string("\xFF\xFE" "A\0\r\0\n\0B\0", 10));
    const QString cjk = QStringLiteral("欢迎光临\n第二行 𠀋");
    EXPECT_EQ(editorTextFromBytes(editorFileBytes(cjk)), cjk);
    // What other editors leave: UTF-8 with its mark, big-endian UTF-16, CR LF.
    EXPECT_EQ(editorTextFromBytes("\xEF\xBB\xBF\xE4\xBD\xA0\r\nx"), QStringLiteral("你\nx"));
    EXPECT_EQ(editorTextFromBytes(std::string("\xFE\xFF\x00\x41", 4)), QStringLiteral("A"));
}

TEST(FileList, EditorFileIsWrittenOnlyWhenItsTextChanged)
{
    TempDir dir;
    // A new file holds FF FE at once; closing without typing leaves it so.
    const auto fresh = dir.path / "new.txt";
    EditorTextFile f = EditorTextFile::open(fresh, false);
    ASSERT_TRUE(f.readable()) << f.error();
    EXPECT_EQ(readBytes(fresh), std::string("\xFF\xFE", 2));
    ASSERT_TRUE(f.save(QStringLiteral("AB")));
    EXPECT_EQ(readBytes(fresh), std::string("\xFF\xFE\x41\x00\x42\x00", 6));

    // An existing file in the code page is not rewritten as UTF-16 unless edited.
    const auto old = dir.path / "old.txt";
    std::ofstream(old, std::ios::binary) << "hello\r\nworld";
    EditorTextFile o = EditorTextFile::open(old, true);
    EXPECT_EQ(o.text(), QStringLiteral("hello\nworld"));
    ASSERT_TRUE(o.save(o.text()));
    EXPECT_EQ(readBytes(old), "hello\r\nworld");
    ASSERT_TRUE(o.save(QStringLiteral("hello")));
    EXPECT_EQ(readBytes(old), std::string("\xFF\xFE" "h\0e\0l\0l\0o\0", 12));

    // A file that cannot be read is never written over.
    const auto locked = dir.path / "locked.txt";
    std::ofstream(locked, std::ios::binary) << "precious";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EditorTextFile l = EditorTextFile::open(locked, true);
    if (!l.readable()) { // root reads anything
        EXPECT_FALSE(l.error().empty());
        EXPECT_FALSE(l.save(QString()));
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(readBytes(locked), "precious");
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    // A save that fails (the folder is gone) says so and keeps the text to save.
    const auto gone = dir.path / "sub";
    std::filesystem::create_directory(gone);
    EditorTextFile g = EditorTextFile::open(gone / "g.txt", false);
    std::filesystem::remove_all(gone);
    EXPECT_FALSE(g.save(QStringLiteral("lost?")));
    EXPECT_EQ(g.text(), QString());
}
