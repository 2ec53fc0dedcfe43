// GIF pictures come from anywhere: any bytes after "GIF" must give the first
// frame within the page limit or nothing, never crash or allocate without bound.
#include "auxview/preview.h"
#include "compiler/limits.h"

#include <QGuiApplication>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_gif";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const std::string bytes = "GIF" + std::string(reinterpret_cast<const char*>(data), size);
    // A short budget: a frame that takes longer is given up, which is what
    // the fuzzer should see quickly.
    const QImage frame = lv::auxview::gifFirstFrame(bytes, std::chrono::seconds(1)).image;
    if (!frame.isNull() && std::int64_t(frame.width()) * frame.height() > lv::compiler::kMaxPagePixels)
        __builtin_trap();
    return 0;
}
