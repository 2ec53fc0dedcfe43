#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lv::auxview {

// What reading one video may cost. A preview is one frame, so anything past
// these is a file that is broken or built to hang the reader.
struct VideoLimits {
    // Wall time from opening to the converted frame.
    std::chrono::milliseconds time{3000};
    // Frame size: 4K UHD. The decoder refuses larger frames before it
    // allocates them.
    std::int64_t maxPixels = std::int64_t(3840) * 2160;
    // Bytes the container may be probed and analysed with.
    std::int64_t probeBytes = std::int64_t(5) << 20;
    // Packets of the video stream handed to the decoder without a frame coming out.
    int maxPackets = 2048;
};

enum class VideoStatus {
    Decoded,    // image holds the first frame
    Unreadable, // no container, no video stream, no decoder, or no frame in it
    TooLarge,   // the frame is larger than maxPixels
    TimedOut,   // the time limit passed
    Stopped,    // the caller's stop flag was set
};

struct VideoFrame {
    VideoStatus status = VideoStatus::Unreadable;
    QImage image; // RGB32 at the frame's own size when decoded
};

// The first picture of the file's best video stream, through the FFmpeg
// libraries. The file must be a regular file; it is opened without waiting.
// Decoding runs on one thread. The reader looks at the stop flag, when given,
// as it looks at the clock.
VideoFrame readFirstVideoFrame(const std::filesystem::path& file, const VideoLimits& limits = {},
                                        const std::atomic<bool>* stop = nullptr);

// The same for a video held in memory.
VideoFrame readFirstVideoFrameFromBytes(std::string_view bytes, const VideoLimits& limits = {},
                                        const std::atomic<bool>* stop = nullptr);

} // namespace lv::auxview
