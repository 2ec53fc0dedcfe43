// Program folders come from other computers, backups and hand edits: the loader
// must take any bytes as screenlist.json or a program document.
#include "document/project.h"
#include "platform/savefile.h"

#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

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
    fs::remove(folder.projectList / "screenlist.json");
    fs::remove(folder.projectList / "KVLED1.pj");
    fs::remove(folder.projectList / "ShareProgram.pj");
    if (asScreenList) {
        lv::platform::saveFileAtomically(folder.projectList / "screenlist.json", text);
    } else {
        const std::string pj = (folder.projectList / "KVLED1.pj").string();
        lv::platform::saveFileAtomically(folder.projectList / "screenlist.json",
                                         R"({"ScreenList": [{"Com_address": 1, "Screen_ProjectName": ")" + pj + R"("}]})");
        lv::platform::saveFileAtomically(folder.projectList / "KVLED1.pj", text);
        lv::platform::saveFileAtomically(folder.projectList / "ShareProgram.pj", text);
    }
    lv::doc::Project project(folder);
    project.setClock([] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0)); });
    if (project.ReadDeviceSP({"KV-GP000001", "KV-NET000001"})) {
        for (int i = 0; i < project.screenCount(); ++i)
            project.saveProgramDocument(i);
        project.saveSharedDocument();
    }
    return 0;
}
