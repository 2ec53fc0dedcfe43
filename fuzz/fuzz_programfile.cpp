// "Open Program file" takes any file the operator picks: whatever its bytes,
// the screen either keeps its document and its file untouched, or uses a
// document whose "Project" array holds only program records, and the file
// chosen is never rewritten.
#include "document/programfiles.h"
#include "document/project.h"
#include "platform/savefile.h"

#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::string bytes, error;
    lv::platform::readWholeFile(path, bytes, error);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fs::path root = fs::temp_directory_path() / ("lv_fuzz_programfile_" + std::to_string(::getpid()));
    static bool ready = [] {
        fs::remove_all(root);
        return lv::platform::ensureProgramFolders(lv::platform::ProgramFolder::at(root)).empty();
    }();
    if (!ready)
        return 0;
    lv::doc::Project project(lv::platform::ProgramFolder::at(root));
    if (!project.ReadDeviceSP() || project.screenCount() < 1)
        __builtin_trap();
    const fs::path before = project.programDocumentPath(0);
    const std::string beforeBytes = contents(before);
    const fs::path chosen = root / "chosen.pj";
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!lv::platform::saveFileAtomically(chosen, input).empty())
        return 0;
    const auto opened = lv::doc::openProgramFile(project, 0, chosen);
    if (contents(chosen) != input)
        __builtin_trap();
    if (!opened) {
        if (project.programDocumentPath(0) != before || contents(before) != beforeBytes)
            __builtin_trap();
    } else {
        const lv::doc::Json* programs = project.programs(0);
        if (!programs || !programs->is_array())
            __builtin_trap();
        for (const lv::doc::Json& program : *programs)
            if (!program.is_object())
                __builtin_trap();
        // Back to the screen's own document for the next input.
        project.screens()[0]["Screen_ProjectName"] = before.filename().string();
        if (!project.saveScreenList().empty())
            __builtin_trap();
    }
    return 0;
}
