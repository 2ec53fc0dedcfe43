// The Screens window's overview of 255 screens x 16 programs x 8 areas x 8
// files (bench/largeproject.h): every row with its fingerprint, the notes of
// the last sends and jobs read. Cold: the first overview after the folder is
// opened (the program documents are parsed and every screen's records
// hashed); hashing alone: a new cache over documents already in memory;
// warm: the overview again, as the window refreshes after a job or an edit
// elsewhere (each document file and content file only looked at). Prints
// figures; target: warm under 300 ms.
#include "session/fleet.h"
#include "session/workspace.h"

#include "document/lastsend.h"
#include "largeproject.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timedOverview(session::Workspace& workspace, session::FingerprintCache& cache, std::size_t& rows)
{
    QElapsedTimer clock;
    clock.start();
    rows = session::fleetOverview(workspace, {}, cache).size();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const fs::path root = fs::temp_directory_path() / ("lv_bench_fleet_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const platform::ProgramFolder folder = platform::ProgramFolder::at(root);
    platform::ensureProgramFolders(folder);
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n";
    const std::uintmax_t bytes = bench::writeLargeProject(folder);
    // A folder in use was not all written a moment ago: the documents are
    // set an hour back, so the cache may trust their times.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.projectList))
        fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(1));

    session::Workspace workspace;
    session::OpenOptions options;
    options.root = root;
    if (workspace.open(options) != session::OpenFailure::None) {
        std::fprintf(stderr, "cannot open %s: %s\n", root.c_str(), workspace.failureText().c_str());
        return 1;
    }
    // Half the screens noted as sent, so that both kinds of row are made.
    {
        session::FingerprintCache cache;
        const auto rows = session::fleetOverview(workspace, {}, cache);
        for (std::size_t i = 0; i < rows.size(); i += 2)
            (void)doc::recordLastProgramSend(folder, rows[i].screenSrc,
                                             {QDateTime::currentDateTime(), {"P"}, rows[i].fingerprint});
    }
    session::Workspace fresh;
    if (fresh.open(options) != session::OpenFailure::None)
        return 1;

    std::size_t rows = 0;
    session::FingerprintCache cold;
    const double coldMs = timedOverview(fresh, cold, rows);
    std::vector<double> hashing, warm;
    for (int i = 0; i < 5; ++i) {
        session::FingerprintCache again;
        hashing.push_back(timedOverview(fresh, again, rows));
    }
    for (int i = 0; i < 15; ++i)
        warm.push_back(timedOverview(fresh, cold, rows));

    std::printf("fleet overview, %zu screens x %d programs x %d areas x %d files (%.1f MB of program documents)\n",
                rows, bench::kPrograms, bench::kAreas, bench::kFiles, static_cast<double>(bytes) / 1e6);
    std::printf("  cold (documents parsed, records hashed):  %8.1f ms\n", coldMs);
    std::printf("  new cache, documents in memory (median):  %8.1f ms\n", median(hashing));
    std::printf("  warm (median of %zu):                       %8.1f ms   target < 300 ms: %s\n", warm.size(),
                median(warm), median(warm) < 300 ? "met" : "NOT MET");
    std::printf("  records hashed by the warm cache: %d (of %zu screens, all of them once when cold)\n",
                cold.hashed(), rows);
    fs::remove_all(root);
    return 0;
}
