// Packing page pictures into LED planes, beside a plain pass over the same
// pixels, and compiling a whole screen: the operator waits for the compile at
// every send.
#include "compiler/fonts.h"
#include "compiler/pixelplanes.h"
#include "compiler/program.h"
#include "document/templates.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::compiler;
using lv::doc::Json;

namespace {

// The generator is seeded with a fixed 7, so every run and both pixel benchmarks see the same
// page. Random colours leave the top bit of each channel set in about half the pixels, with no
// pattern a packer could exploit.
QImage noisyPage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit word 0xffRRGGBB, so a scan line can be
        // written as w words. The alpha byte is set to FF as that format requires.
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image;
}

void setPixelRate(benchmark::State& state, const QImage& image)
{
    // The value is the total number of pixels handled over all iterations, in millions, and
    // kIsRate divides it by the elapsed time. For example, 2048 x 256 = 524288 pixels times 1000
    // iterations gives 524.288, which becomes Mpixel/s.
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(image.width()) * image.height() * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

// PackPixelPlanes of a 2048 x 256 three-colour page at an unaligned X.
void BM_PackPixelPlanes(benchmark::State& state)
{
    const QImage page = noisyPage(2048, 256);
    for (auto _ : state)
        benchmark::DoNotOptimize(PackPixelPlanes(page, 3, 2048, 256, 8, 3, 1));
    // This is called after the loop because state.iterations() is only final once the loop has
    // ended.
    setPixelRate(state, page);
}
BENCHMARK(BM_PackPixelPlanes);

// The floor: read every pixel once and test the three channel bits.
void BM_PlainPass(benchmark::State& state)
{
    const QImage page = noisyPage(2048, 256);
    for (auto _ : state) {
        // Lit pixels are counted and the count is handed to DoNotOptimize, so the compiler cannot
        // drop the pass as unused work.
        std::uint32_t lit = 0;
        for (int y = 0; y < page.height(); ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(page.constScanLine(y));
            for (int x = 0; x < page.width(); ++x)
                lit += (line[x] & 0x808080u) != 0;
        }
        benchmark::DoNotOptimize(lit);
    }
    setPixelRate(state, page);
}
BENCHMARK(BM_PlainPass);

// A 768 x 64 two-colour screen with 16 programs of 8 areas, half with a text
// file and half without files (placeholder pages).
void BM_CompileScreen(benchmark::State& state)
{
    // The process id in the folder name keeps runs that happen at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("lv_bench_compiler_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before any compile reads it.
        std::ofstream(dir / "news.txt") << "Opening hours\nMonday to Friday 8:00 - 18:00\nSaturday 9:00 - 13:00\n";
    }
    lv::doc::CreationContext context;
    Json screen = lv::doc::newScreenRecord(context, 1);
    screen["Screen_color"] = 2;
    std::vector<Json> programs;
    for (int p = 0; p < 16; ++p) {
        Json program = lv::doc::newProgramRecord(context, p, 2, 64);
        for (int a = 0; a < 8; ++a) {
            Json area = lv::doc::newAreaRecord(context, 0, a, program, 768, 64);
            // Eight areas 96 wide at X = 0, 96, ... 672 tile the full 768 width of the screen.
            area["Area_X"] = a * 96;
            area["Area_Y"] = 0;
            area["Area_Width"] = 96;
            area["Area_Height"] = 64;
            // Even-numbered areas get the text file and odd-numbered areas get none, which gives
            // the half-and-half mix.
            if (a % 2 == 0)
                area["Area_lstfile"].push_back(lv::doc::newFileRecord((dir / "news.txt").string(), false));
            program["Pro_lstArea"].push_back(area);
        }
        programs.push_back(program);
    }
    for (auto _ : state)
        for (int p = 0; p < 16; ++p) {
            // Each iteration compiles all 16 programs, so one timing covers the whole screen.
            const CompileResult r = compileProgramRecord(screen, programs[static_cast<std::size_t>(p)], p, 7);
            if (!r.ok())
                state.SkipWithError(r.error.c_str());
            benchmark::DoNotOptimize(r.bytes.data());
        }
    fs::remove_all(dir);
}
BENCHMARK(BM_CompileScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    installFontAliases();
    int qtArgc = 1;
    // Qt sees only argv[0], so the benchmark flags stay in argv for benchmark::Initialize.
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
