// Loading a large project and saving one program document: the operator waits
// for the first at every start and for the second after every edit.
#include "document/project.h"
#include "document/templates.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::doc;

namespace {

constexpr int kScreens = 255;
constexpr int kPrograms = 16;
constexpr int kAreas = 8;
constexpr int kFiles = 8;

struct LargeProject {
    fs::path root = fs::temp_directory_path() / ("lv_bench_project_" + std::to_string(::getpid()));
    lv::platform::ProgramFolder folder = lv::platform::ProgramFolder::at(root);
    std::uintmax_t bytes = 0;

    LargeProject()
    {
        fs::remove_all(root);
        lv::platform::ensureProgramFolders(folder);
        CreationContext context;
        context.now = QDateTime(QDate(2026, 12, 13), QTime(9, 0), QTimeZone::utc());

        std::vector<std::string> media;
        for (int f = 0; f < kFiles; ++f) {
            const fs::path file = folder.documents / ("page" + std::to_string(f) + (f % 2 ? ".bmp" : ".rtf"));
            std::ofstream(file) << "x";
            media.push_back(lv::platform::nativePathToStored(file));
        }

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
                    for (int f = 0; f < kFiles; ++f)
                        area["Area_lstfile"].push_back(newFileRecord(media[static_cast<size_t>(f)], false));
                    program["Pro_lstArea"].push_back(std::move(area));
                }
                programs.push_back(std::move(program));
            }
            const fs::path path = folder.projectList / ("KVLED" + std::to_string(s + 1) + ".pj");
            const std::string text = dumpDocument(document);
            bytes += text.size();
            lv::platform::saveFileAtomically(path, text);
            screen["Screen_ProjectName"] = lv::platform::nativePathToStored(path);
            list["ScreenList"].push_back(std::move(screen));
        }
        lv::platform::saveFileAtomically(folder.projectList / "screenlist.json", dumpDocument(list));
        // The documents were just written: let them reach the disk, and read
        // them once, so that the loads measured are a program start with the
        // files in the system's cache rather than the writing of the fixture.
        ::sync();
        Project warmUp(folder);
        warmUp.ReadDeviceSP();
    }
    ~LargeProject() { fs::remove_all(root); }
};

LargeProject& project()
{
    static LargeProject instance;
    return instance;
}

void BM_LoadProject(benchmark::State& state)
{
    LargeProject& large = project();
    double teardownSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = std::make_unique<Project>(large.folder);
        if (!loaded->ReadDeviceSP() || loaded->screenCount() != kScreens)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded->tree().size());
        const auto loadedAt = std::chrono::steady_clock::now();
        // Freeing the model happens at exit or before a reload, not while the
        // operator waits for the window; it is reported on its own.
        loaded.reset();
        teardownSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loadedAt).count();
        state.SetIterationTime(std::chrono::duration<double>(loadedAt - start).count());
    }
    state.counters["teardown_ms"] = teardownSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["documents_MB"] = static_cast<double>(large.bytes) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(large.bytes));
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_SaveProgramDocument(benchmark::State& state)
{
    LargeProject& large = project();
    Project loaded(large.folder);
    if (!loaded.ReadDeviceSP() || !loaded.programs(100)) {
        state.SkipWithError("load failed");
        return;
    }
    // The document is in use (built in memory) before it is edited and saved.
    for (auto _ : state) {
        const std::string error = loaded.saveProgramDocument(100);
        if (!error.empty())
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_SaveProgramDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
