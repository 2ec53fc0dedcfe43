// Rendering rich text and pictures into LED pages: a 30-page RTF document in a
// 128 x 32 area in each layout mode (pages per second), a 1920 x 1080 JPEG
// photo into a 256 x 64 area, and one-paragraph .TXTF files of up to a million
// characters in "Move Down" (one continuous column), whose time should grow in
// proportion to their length. Each run reads the file and builds the page
// entries, as a compile does.
#include "compiler/fonts.h"
#include "compiler/pages.h"
#include "compiler/richtext.h"
#include "document/templates.h"
#include "mediafiles.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::compiler;

namespace {

fs::path benchFolder()
{
    const fs::path dir = fs::temp_directory_path() / ("lv_bench_richtext_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path thirtyPageRtf()
{
    static const fs::path path = lv::bench::writeThirtyPageRtf(benchFolder());
    return path;
}

fs::path photoJpeg()
{
    static const fs::path path = lv::bench::writePhotoJpeg(benchFolder());
    return path;
}

// A .TXTF file of one paragraph, `characters` long: words, or one unbroken word.
fs::path oneLineTxtf(std::int64_t characters, bool words)
{
    const fs::path path = benchFolder() / ("line_" + std::to_string(characters) + (words ? "w" : "x") + ".txtf");
    if (!fs::exists(path)) {
        static const char* const kWords[] = {"Offer ", "today ", "only ", "special ", "price "};
        std::string text;
        text.reserve(static_cast<std::size_t>(characters) + 16);
        for (int i = 0; std::int64_t(text.size()) < characters; ++i)
            text += words ? kWords[i % 5] : "x";
        text.resize(static_cast<std::size_t>(characters));
        write(path, "<html><body><p style=\"font-family:Tahoma; font-size:9pt\">" + text + "</p></body></html>");
    }
    return path;
}

void runFile(benchmark::State& state, const fs::path& path, int style, int stunt, int showStyle, int w, int h)
{
    lv::doc::Json file = lv::doc::newFileRecord(path.string(), false);
    file["File_Style"] = style;
    file["File_Stunt"] = stunt;
    file["File_ShowStyle"] = showStyle;
    const ScreenParams screen{3, 1, 8};
    const AreaGeometry area{0, 0, w, h};
    const PageBuilder* builder = PageBuilderSet::standard().find(style);
    std::int64_t pages = 0;
    for (auto _ : state) {
        const PageOutput out = builder->build({screen, area, file, "A"});
        pages += out.pages;
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
}

void BM_RtfPaged(benchmark::State& state)
{
    runFile(state, thirtyPageRtf(), RtfFile, 0, 0, 128, 32);
}
BENCHMARK(BM_RtfPaged)->Unit(benchmark::kMillisecond);

void BM_RtfContinuous(benchmark::State& state)
{
    runFile(state, thirtyPageRtf(), RtfFile, 5, 0, 128, 32);
}
BENCHMARK(BM_RtfContinuous)->Unit(benchmark::kMillisecond);

void BM_RtfSingleLine(benchmark::State& state)
{
    runFile(state, thirtyPageRtf(), RtfFile, 0, 1, 128, 32);
}
BENCHMARK(BM_RtfSingleLine)->Unit(benchmark::kMillisecond);

// A camera-sized photo into a 256 x 64 area: decoded at a quarter of its size
// (still larger than the area), stretched and reduced to 16 colours.
void BM_JpegPhoto(benchmark::State& state)
{
    runFile(state, photoJpeg(), JpegFile, 0, 0, 256, 64);
}
BENCHMARK(BM_JpegPhoto)->Unit(benchmark::kMillisecond);

// "Move Down" of a one-paragraph file; the argument is its length in thousands
// of characters.
void BM_TxtfLineMoveDown(benchmark::State& state)
{
    runFile(state, oneLineTxtf(state.range(0) * 1000, true), 2, 5, 0, 128, 32);
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(state.range(0) * 1000), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TxtfLineMoveDown)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with no space at all: one word of a million characters.
void BM_TxtfWordMoveDown(benchmark::State& state)
{
    runFile(state, oneLineTxtf(state.range(0) * 1000, false), 2, 5, 0, 128, 32);
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(state.range(0) * 1000), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TxtfWordMoveDown)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The paragraph in pages, and as a .TXTS subtitle: one long line cut into
// area-wide slices (half a million characters are some 30 MB of pages).
void BM_TxtfLinePaged(benchmark::State& state)
{
    runFile(state, oneLineTxtf(state.range(0) * 1000, true), 2, 0, 0, 128, 32);
}
BENCHMARK(BM_TxtfLinePaged)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TxtsLineSingleLine(benchmark::State& state)
{
    runFile(state, oneLineTxtf(state.range(0) * 1000, true), 3, 0, 1, 128, 32);
}
BENCHMARK(BM_TxtsLineSingleLine)->Arg(125)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    installFontAliases();
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
