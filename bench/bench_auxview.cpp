// auxview previews, each from the file to the 24-bit picture in three colours:
// a 1920 x 1080 JPEG into 256 x 64, the first page of a 30-page RTF in
// 128 x 32, and the first frame of a 2-second 1920 x 1080 MPEG-4 video into
// 256 x 64 through the preview service (asked, read on its thread, answered),
// two videos in turn so that none is answered from the kept frame.
#include "auxview/previewservice.h"
#include "compiler/fonts.h"
#include "fixtures.h"
#include "mediafiles.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace lv::auxview;

namespace {

fs::path benchFolder()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("lv_bench_auxview_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

PreviewRequest request(const fs::path& file, int w, int h)
{
    PreviewRequest r;
    r.file = file;
    r.width = w;
    r.height = h;
    r.colors = 3;
    return r;
}

void BM_PreviewJpegPhoto(benchmark::State& state)
{
    static const fs::path photo = lv::bench::writePhotoJpeg(benchFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(stillPreview(request(photo, 256, 64)));
}
BENCHMARK(BM_PreviewJpegPhoto)->Unit(benchmark::kMillisecond);

void BM_PreviewThirtyPageRtf(benchmark::State& state)
{
    static const fs::path rtf = lv::bench::writeThirtyPageRtf(benchFolder());
    for (auto _ : state)
        benchmark::DoNotOptimize(stillPreview(request(rtf, 128, 32)));
}
BENCHMARK(BM_PreviewThirtyPageRtf)->Unit(benchmark::kMillisecond);

void BM_PreviewVideoFirstFrame(benchmark::State& state)
{
    static const fs::path videos[2] = {benchFolder() / "a.mp4", benchFolder() / "b.mp4"};
    static const bool written = [] {
        bool ok = true;
        for (const fs::path& v : videos)
            ok = ok && test::writeVideo(v, "mp4", "mpeg4", 1920, 1080, 50, 25, [](int n) {
                     QImage frame = test::quadrants(1920, 1080);
                     return n % 2 ? frame.mirrored() : frame;
                 });
        return ok;
    }();
    if (!written) {
        state.SkipWithError("the FFmpeg libraries could not write the video");
        return;
    }
    std::mutex mutex;
    std::condition_variable answered;
    int last = 0;
    PreviewService service([&](int id, const QImage&) {
        std::lock_guard lock(mutex);
        last = id;
        answered.notify_all();
    });
    int n = 0;
    for (auto _ : state) {
        const int id = service.open(request(videos[n++ % 2], 256, 64));
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return last == id; });
    }
}
BENCHMARK(BM_PreviewVideoFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    lv::compiler::installFontAliases();
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
