// Videos come from anywhere: any bytes handed to the video reader must end in
// a frame or a refusal within its limits, never crash, hang or grow without
// bound. The limits are smaller than the editor's so that a run tries many
// inputs; the checks are the same.
#include "auxview/videoframe.h"

#include <chrono>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    lv::auxview::VideoLimits limits;
    limits.time = std::chrono::milliseconds(1000);
    limits.maxPixels = 1 << 20;
    limits.probeBytes = 1 << 20;
    limits.maxPackets = 64;
    const auto frame = lv::auxview::readFirstVideoFrameFromBytes(
        std::string_view(reinterpret_cast<const char*>(data), size), limits);
    if (frame.status == lv::auxview::VideoStatus::Decoded
        && (frame.image.isNull() || std::int64_t(frame.image.width()) * frame.image.height() > limits.maxPixels))
        __builtin_trap();
    return 0;
}
