// Program folders come from other computers, backups and hand edits: the loader
// must take any bytes as screenlist.json or a program document. Besides not
// crashing, two things must hold: the tree (built from the fast first look at a
// program document) shows the programs and areas of the document as it is built
// later, and a document the load refused is never written over.
#include "document/project.h"
#include "platform/savefile.h"

#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using lv::doc::Json;
using lv::doc::TreeNode;

namespace {

std::string contents(const fs::path& path)
{
    std::string bytes, error;
    lv::platform::readWholeFile(path, bytes, error);
    return bytes;
}

void checkTreeAgainstDocuments(lv::doc::Project& project, const std::vector<TreeNode>& nodes)
{
    for (const TreeNode& node : nodes) {
        if (node.kind != TreeNode::Kind::Screen) {
            checkTreeAgainstDocuments(project, node.children);
            continue;
        }
        const Json* programs = project.programs(node.screen);
        if (!programs)
            continue;
        if (node.children.size() != programs->size())
            __builtin_trap();
        for (std::size_t p = 0; p < programs->size(); ++p) {
            const Json& program = (*programs)[p];
            const TreeNode& programNode = node.children[p];
            if (programNode.text != lv::doc::readString(program, "Pro_name")
                || programNode.checked != lv::doc::readBool(program, "Pro_SelectStatus"))
                __builtin_trap();
            const Json* areas = lv::doc::readArray(program, "Pro_lstArea");
            if (programNode.children.size() != (areas ? areas->size() : 0))
                __builtin_trap();
            for (std::size_t a = 0; a < programNode.children.size(); ++a)
                if (programNode.children[a].text != lv::doc::readString((*areas)[a], "Area_Name"))
                    __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const fs::path root = fs::temp_directory_path() / ("lv_fuzz_document_" + std::to_string(::getpid()));
    static const lv::platform::ProgramFolder folder = [] {
        fs::remove_all(root);
        const auto f = lv::platform::ProgramFolder::at(root);
        lv::platform::ensureProgramFolders(f);
        return f;
    }();

    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first byte picks which document the input is; the rest is its text.
    const bool asScreenList = size > 0 && (data[0] & 1);
    const std::string text = size > 0 ? input.substr(1) : input;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList))
        fs::remove_all(entry.path());
    const fs::path list = folder.projectList / "screenlist.json";
    const fs::path pj = folder.projectList / "KVLED1.pj";
    const fs::path shared = folder.projectList / "ShareProgram.pj";
    if (asScreenList) {
        lv::platform::saveFileAtomically(list, text);
    } else {
        lv::platform::saveFileAtomically(list, R"({"ScreenList": [{"Com_address": 1, "Screen_ProjectName": ")"
                                                   + pj.string() + R"("}]})");
        lv::platform::saveFileAtomically(pj, text);
        lv::platform::saveFileAtomically(shared, text);
    }
    lv::doc::Project project(folder);
    project.setClock([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    const bool loaded = project.ReadDeviceSP({"KV-GP000001", "KV-NET000001"});
    std::vector<fs::path> refused;
    for (const lv::doc::LoadIssue& issue : project.issues())
        if (issue.severity == lv::doc::LoadIssue::Severity::Error)
            refused.push_back(issue.file);
    if (loaded) {
        checkTreeAgainstDocuments(project, project.tree());
        for (int i = 0; i < project.screenCount(); ++i)
            project.saveProgramDocument(i);
        project.saveSharedDocument();
    }
    project.saveScreenList();
    // What the load refused is as it was.
    for (const fs::path& path : refused)
        if ((asScreenList ? path == list : (path == pj || path == shared)) && contents(path) != text)
            __builtin_trap();
    return 0;
}
