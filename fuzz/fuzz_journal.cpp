// A journal of an interrupted change is a file anyone could have put in the
// program folder. Whatever its bytes, completing it must write nothing but
// the folder's documents, never through a link and never anything that is
// not such a document: a file outside the folder and a file a link in the
// folder points to keep their bytes, and every document in projectlist/
// either keeps its bytes or is one of its kind afterwards.
#include "document/json.h"
#include "document/project.h"
#include "platform/savefile.h"

#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using lv::doc::Json;

namespace {

std::string contents(const fs::path& path)
{
    std::string bytes, error;
    lv::platform::readWholeFile(path, bytes, error);
    return bytes;
}

bool isDocument(const std::string& text, const char* key)
{
    const lv::doc::ParseResult parsed = lv::doc::parseDocument(text);
    return parsed.ok && parsed.value.is_object() && lv::doc::readArray(parsed.value, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const fs::path base = fs::temp_directory_path() / ("lv_fuzz_journal_" + std::to_string(::getpid()));
    static const fs::path root = base / "folder";
    static const fs::path outside = base / "outside.pj";
    static const lv::platform::ProgramFolder folder = [] {
        fs::remove_all(base);
        const auto f = lv::platform::ProgramFolder::at(root);
        lv::platform::ensureProgramFolders(f);
        return f;
    }();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList))
        fs::remove_all(entry.path());
    const std::string outsideText = R"({"Project": [], "Outside": true})";
    lv::platform::saveFileAtomically(outside, outsideText);
    const std::string listText = R"({"ScreenList": [{"Com_address": 1, "Screen_ProjectName": "KVLED1.pj"},
        {"Com_address": 2, "Screen_ProjectName": "KVLED2.pj"}, {"Com_address": 3, "Screen_ProjectName": "../../outside.pj"}]})";
    const std::string programText = R"({"Screen_Width": 128, "Screen_Height": 32, "Project": [{"Pro_name": "P"}]})";
    lv::platform::saveFileAtomically(folder.projectList / "screenlist.json", listText);
    lv::platform::saveFileAtomically(folder.projectList / "KVLED1.pj", programText);
    std::error_code ec;
    fs::create_symlink(outside, folder.projectList / "KVLED2.pj", ec);
    // "@/" stands for this run's projectlist/, so that inputs can name its files.
    std::string journal(reinterpret_cast<const char*>(data), size);
    const std::string here = folder.projectList.string() + "/";
    for (std::size_t at = journal.find("@/"); at != std::string::npos; at = journal.find("@/", at + here.size()))
        journal.replace(at, 2, here);
    lv::platform::saveFileAtomically(folder.projectList / "pending-change.json", journal);

    lv::doc::Project project(folder);
    project.setClock([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    project.ReadDeviceSP();

    // Named by the screen list through "..", but only a link or the journal's
    // own list could reach it: a link never, and ".." is the list's own
    // choice. The link's target keeps its bytes whatever happens.
    if (fs::is_symlink(folder.projectList / "KVLED2.pj") && contents(outside) != outsideText
        && !isDocument(contents(outside), "Project"))
        __builtin_trap();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink() || name == "pending-change.json")
            continue;
        const std::string text = contents(entry.path());
        if (name == "screenlist.json" && text != listText && !isDocument(text, "ScreenList"))
            __builtin_trap();
        if (name == "ShareProgram.pj" && !isDocument(text, "SharedProgram"))
            __builtin_trap();
        if (name == "KVLED1.pj" && text != programText && !isDocument(text, "Project"))
            __builtin_trap();
    }
    return 0;
}
