#pragma once

// The large project the benchmarks measure with: 255 screens x 16 programs x
// 8 areas x 8 files, as a fleet installer's program folder can grow to.
#include "document/project.h"
#include "document/templates.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <QTimeZone>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace lv::bench {

inline constexpr int kScreens = 255;
inline constexpr int kPrograms = 16;
inline constexpr int kAreas = 8;
inline constexpr int kFiles = 8;

// Writes the project into the folder and returns the bytes of its program
// documents. The areas of a program stand side by side, as an operator places
// them (overlapping areas could not be left in the editor).
inline std::uintmax_t writeLargeProject(const platform::ProgramFolder& folder)
{
    using namespace lv::doc;
    platform::ensureProgramFolders(folder);
    CreationContext context;
    context.now = QDateTime(QDate(2026, 12, 13), QTime(9, 0), QTimeZone::utc());

    std::vector<std::string> media;
    for (int f = 0; f < kFiles; ++f) {
        const std::filesystem::path file = folder.documents / ("page" + std::to_string(f) + (f % 2 ? ".bmp" : ".rtf"));
        std::ofstream(file) << "x";
        media.push_back(platform::nativePathToStored(file));
    }
    std::uintmax_t bytes = 0;
    Json list = newScreenListDocument(context);
    for (int s = 0; s < kScreens; ++s) {
        Json screen = newScreenRecord(context, s + 1);
        screen["Com_address"] = s + 1;
        Json document = newProgramDocument(context, screen);
        Json& programs = document["Project"];
        programs.clear();
        for (int p = 0; p < kPrograms; ++p) {
            Json program = newProgramRecord(context, p, 1, 64);
            for (int a = 0; a < kAreas; ++a) {
                Json area = newAreaRecord(context, PictureTextArea, a, program, 768, 64);
                area["Area_X"] = a * 96;
                area["Area_Width"] = 96;
                for (int f = 0; f < kFiles; ++f)
                    area["Area_lstfile"].push_back(newFileRecord(media[static_cast<size_t>(f)], false));
                program["Pro_lstArea"].push_back(std::move(area));
            }
            programs.push_back(std::move(program));
        }
        const std::filesystem::path path = folder.projectList / ("KVLED" + std::to_string(s + 1) + ".pj");
        const std::string text = dumpDocument(document);
        bytes += text.size();
        platform::saveFileAtomically(path, text);
        screen["Screen_ProjectName"] = platform::nativePathToStored(path);
        list["ScreenList"].push_back(std::move(screen));
    }
    platform::saveFileAtomically(folder.projectList / "screenlist.json", dumpDocument(list));
    // The documents were just written: let them reach the disk, and read them
    // once, so that what is measured is a start with the files in the
    // system's cache rather than the writing of the fixture.
    ::sync();
    Project warmUp(folder);
    warmUp.ReadDeviceSP();
    return bytes;
}

} // namespace lv::bench
