// The editor with a large project: start-up to the shown window, selecting a
// program of 8 areas (tree click to laid-out surface), and the memory the
// window holds. Prints figures; targets: 1.5 s, 30 ms, 300 MB.
#include "editor/mainwindow.h"
#include "editor/screentreemodel.h"

#include "compiler/fonts.h"
#include "largeproject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv;
using namespace lv::doc;

namespace {

using namespace lv::bench;

fs::path makeProject()
{
    const fs::path root = fs::temp_directory_path() / ("lv_bench_editor_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const platform::ProgramFolder folder = platform::ProgramFolder::at(root);
    platform::ensureProgramFolders(folder);
    std::ofstream(root / "Setup.ini") << "[Other]\nLanguage=1\n[DE-RIDA]\nDE-RIDA_SERVER_IP=127.0.0.1\nDE-RIDA_SERVER_PORT=0\n";
    writeLargeProject(folder);
    return root;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// One start of the editor in this process: prints "startup-ms selection-ms worst-ms rss-kib".
int measure(const fs::path& root)
{
    session::OpenOptions options;
    options.root = root;
    QElapsedTimer clock;
    clock.start();
    editor::TFrm_Main window(options);
    window.setAsker([](const QString&, const QString&, bool) { return true; });
    window.show();
    QApplication::processEvents();
    const double startup = clock.nsecsElapsed() / 1e6;

    std::vector<double> selections;
    for (int i = 0; i < 60; ++i) {
        const QString path = QStringLiteral("%1/%2").arg(i * 7 % kScreens).arg(i % kPrograms);
        QElapsedTimer select;
        select.start();
        window.selectPath(path);
        QApplication::processEvents();
        selections.push_back(select.nsecsElapsed() / 1e6);
    }
    std::printf("%.1f %.2f %.2f %ld\n", startup, median(selections),
                *std::max_element(selections.begin(), selections.end()), residentKiB());
    window.close();
    return 0;
}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    compiler::installFontAliases();
    if (argc == 3 && std::string(argv[1]) == "--open")
        return measure(argv[2]);

    // Each start in a process of its own, as an operator starts the editor:
    // the memory the fixture took here is not counted.
    const fs::path root = makeProject();
    std::vector<double> startups, selections, worst, resident;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--open", QString::fromStdString(root.string())});
        child.waitForFinished(120000);
        const QStringList figures = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(' ');
        if (figures.size() != 4) {
            std::fprintf(stderr, "run %d gave no figures\n", run);
            continue;
        }
        startups.push_back(figures[0].toDouble());
        selections.push_back(figures[1].toDouble());
        worst.push_back(figures[2].toDouble());
        resident.push_back(figures[3].toDouble() / 1024.0);
    }
    if (startups.empty())
        return 1;
    std::printf("%d screens x %d programs x %d areas, %zu starts:\n", kScreens, kPrograms, kAreas, startups.size());
    std::printf("  start-up to the shown window: median %.0f ms (runs:", median(startups));
    for (double v : startups)
        std::printf(" %.0f", v);
    std::printf(")\n  selecting a program (tree click to laid-out surface): median %.1f ms, worst %.1f ms\n",
                median(selections), *std::max_element(worst.begin(), worst.end()));
    std::printf("  resident memory with the window open: median %.0f MB\n", median(resident));
    // LV_BENCH_KEEP=1 leaves the project for a profiler ("--open DIR" measures one start).
    if (!std::getenv("LV_BENCH_KEEP"))
        fs::remove_all(root);
    else
        std::printf("  project kept in %s\n", root.c_str());
    return 0;
}
