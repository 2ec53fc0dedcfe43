// Loading a large project and saving one program document: the operator waits
// for the first at every start and for the second after every edit.
#include "largeproject.h"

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

using namespace lv::bench;

struct LargeProject {
    fs::path root = fs::temp_directory_path() / ("lv_bench_project_" + std::to_string(::getpid()));
    lv::platform::ProgramFolder folder = lv::platform::ProgramFolder::at(root);
    std::uintmax_t bytes = 0;

    LargeProject()
    {
        fs::remove_all(root);
        bytes = writeLargeProject(folder);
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
