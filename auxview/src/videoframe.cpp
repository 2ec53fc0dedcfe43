#include "auxview/videoframe.h"

#include "platform/regularfile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>


namespace lv::auxview {

namespace {

using Clock = std::chrono::steady_clock;

// The containers a preview opens. Playlists and concatenation lists are left
// out: they make the reader open other files and addresses by themselves.
constexpr const char* kContainers = "avi,mpeg,mpegts,mpegvideo,m4v,mov,mp4,rm,flv,asf,matroska,webm,h264,hevc";
constexpr int kIoBufferBytes = 64 * 1024;

// Where the bytes come from, with the clock the reader keeps.
class Source {
public:
    Source(const VideoLimits& limits, const std::atomic<bool>* stop)
        : m_deadline(Clock::now() + limits.time), m_stop(stop)
    {
    }
    virtual ~Source() = default;
    virtual int read(std::uint8_t* into, int count) = 0;
    virtual std::int64_t size() const = 0;
    virtual std::int64_t seek(std::int64_t offset) = 0;
    virtual std::int64_t position() const = 0;

    // True once the time is up or the caller said stop; remembers which.
    bool interrupted()
    {
        if (m_stop && m_stop->load()) {
            m_stopped = true;
            return true;
        }
        if (Clock::now() >= m_deadline) {
            m_timedOut = true;
            return true;
        }
        return false;
    }
    bool stopped() const { return m_stopped; }
    bool timedOut() const { return m_timedOut; }

private:
    Clock::time_point m_deadline;
    const std::atomic<bool>* m_stop;
    bool m_stopped = false;
    bool m_timedOut = false;
};

class MemorySource : public Source {
public:
    MemorySource(std::string_view bytes, const VideoLimits& limits, const std::atomic<bool>* stop)
        : Source(limits, stop), m_bytes(bytes)
    {
    }
    int read(std::uint8_t* into, int count) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), m_bytes.size() - m_at);
        std::memcpy(into, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }
    std::int64_t size() const override { return static_cast<std::int64_t>(m_bytes.size()); }
    std::int64_t seek(std::int64_t offset) override
    {
        if (offset < 0 || offset > size())
            return -1;
        m_at = static_cast<std::size_t>(offset);
        return offset;
    }
    std::int64_t position() const override { return static_cast<std::int64_t>(m_at); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

class FileSource : public Source {
public:
    FileSource(std::FILE* file, std::int64_t size, const VideoLimits& limits, const std::atomic<bool>* stop)
        : Source(limits, stop), m_file(file), m_size(size)
    {
    }
    ~FileSource() override { std::fclose(m_file); }
    int read(std::uint8_t* into, int count) override
    {
        const std::size_t n = std::fread(into, 1, static_cast<std::size_t>(count), m_file);
        m_at += static_cast<std::int64_t>(n);
        return static_cast<int>(n);
    }
    std::int64_t size() const override { return m_size; }
    std::int64_t seek(std::int64_t offset) override
    {
        if (!platform::seekFile(m_file, offset))
            return -1;
        m_at = offset;
        return offset;
    }
    std::int64_t position() const override { return m_at; }

private:
    std::FILE* m_file;
    std::int64_t m_size;
    std::int64_t m_at = 0;
};

// Opens a regular file without waiting: a pipe or device under a video's name
// would otherwise block or never end.
std::unique_ptr<Source> openFile(const std::filesystem::path& path, const VideoLimits& limits,
                                 const std::atomic<bool>* stop)
{
    const platform::OpenedFile opened = platform::openRegularFile(path);
    if (!opened.file)
        return nullptr;
    return std::make_unique<FileSource>(opened.file, static_cast<std::int64_t>(opened.size), limits, stop);
}

int readPacket(void* opaque, std::uint8_t* into, int count)
{
    auto* source = static_cast<Source*>(opaque);
    // Demuxers hunting for a start code read on without returning to the
    // caller; the clock is looked at here too, so that they stop in time.
    if (source->interrupted())
        return AVERROR_EXIT;
    const int n = source->read(into, count);
    return n > 0 ? n : AVERROR_EOF;
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence)
{
    auto* source = static_cast<Source*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return source->size();
    case SEEK_SET: return source->seek(offset);
    case SEEK_CUR: return source->seek(source->position() + offset);
    case SEEK_END: return source->seek(source->size() + offset);
    default: return -1;
    }
}

int interruptCallback(void* opaque)
{
    return static_cast<Source*>(opaque)->interrupted() ? 1 : 0;
}

void quietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The preview reports what it found, not the libraries' notes on
        // every damaged file.
        av_log_set_level(AV_LOG_QUIET);
        // No single allocation of the libraries may exceed this: a header
        // that claims an enormous table or packet fails instead of taking
        // the machine's memory.
        av_max_alloc(std::size_t(256) << 20);
    });
}

struct FormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct IoDeleter {
    void operator()(AVIOContext* io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

VideoFrame ended(const Source& source, VideoStatus otherwise)
{
    if (source.stopped())
        return {VideoStatus::Stopped, {}};
    if (source.timedOut())
        return {VideoStatus::TimedOut, {}};
    return {otherwise, {}};
}

QImage convertFrame(const AVFrame& frame)
{
    // The converter works in blocks of pixels and may write past the end of a
    // row that is not a whole number of blocks: it writes into a frame of
    // FFmpeg's own, whose rows and end are padded for that, and the rows are
    // copied out.
    std::unique_ptr<AVFrame, FrameDeleter> rgb(av_frame_alloc());
    if (!rgb)
        return {};
    // AV_PIX_FMT_RGB32 is QImage's RGB32 in either byte order.
    rgb->format = AV_PIX_FMT_RGB32;
    rgb->width = frame.width;
    rgb->height = frame.height;
    if (av_frame_get_buffer(rgb.get(), 64) < 0)
        return {};
    std::unique_ptr<SwsContext, ScaleDeleter> scale(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                       AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, rgb->data, rgb->linesize) != frame.height)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), rgb->data[0] + std::ptrdiff_t(y) * rgb->linesize[0],
                    std::size_t(frame.width) * 4);
    return image;
}

VideoFrame decodeFirstFrame(Source& source, const std::string& name, const VideoLimits& limits)
{
    quietLibraries();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return {};
    std::unique_ptr<AVIOContext, IoDeleter> io(
        avio_alloc_context(buffer, kIoBufferBytes, 0, &source, readPacket, nullptr, seekTo));
    if (!io) {
        av_free(buffer);
        return {};
    }
    AVFormatContext* opening = avformat_alloc_context();
    if (!opening)
        return {};
    opening->pb = io.get();
    opening->flags |= AVFMT_FLAG_CUSTOM_IO;
    opening->interrupt_callback = {interruptCallback, &source};
    opening->probesize = limits.probeBytes;
    opening->format_probesize = static_cast<int>(std::min<std::int64_t>(limits.probeBytes, 1 << 20));
    opening->max_analyze_duration = 5 * AV_TIME_BASE;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "max_streams", "64", 0);
    // The name only helps to tell the container; nothing is opened by it.
    const int opened = avformat_open_input(&opening, name.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) // the context is freed by a failed open
        return ended(source, VideoStatus::Unreadable);
    std::unique_ptr<AVFormatContext, FormatDeleter> format(opening);

    if (avformat_find_stream_info(format.get(), nullptr) < 0 && source.interrupted())
        return ended(source, VideoStatus::Unreadable);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return ended(source, VideoStatus::Unreadable);
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* parameters = format->streams[stream]->codecpar;
    if (std::int64_t(parameters->width) * parameters->height > limits.maxPixels)
        return {VideoStatus::TooLarge, {}};

    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0)
        return {};
    // One thread: the machine is shared with the editor, and frame threads
    // would each hold their own frames.
    codec->thread_count = 1;
    codec->max_pixels = limits.maxPixels;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return ended(source, VideoStatus::Unreadable);

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return {};
    bool got = false;
    for (int packets = 0; !got && packets < limits.maxPackets;) {
        if (source.interrupted())
            return ended(source, VideoStatus::TimedOut);
        if (av_read_frame(format.get(), packet.get()) < 0) {
            // The end: what the decoder still holds comes out now.
            avcodec_send_packet(codec.get(), nullptr);
            got = avcodec_receive_frame(codec.get(), frame.get()) == 0;
            break;
        }
        if (packet->stream_index == stream) {
            ++packets;
            // A packet the decoder cannot use is skipped, as a player would.
            avcodec_send_packet(codec.get(), packet.get());
            got = avcodec_receive_frame(codec.get(), frame.get()) == 0;
        }
        av_packet_unref(packet.get());
    }
    if (!got)
        return ended(source, VideoStatus::Unreadable);
    if (frame->width <= 0 || frame->height <= 0)
        return {VideoStatus::Unreadable, {}};
    if (std::int64_t(frame->width) * frame->height > limits.maxPixels)
        return {VideoStatus::TooLarge, {}};
    QImage image = convertFrame(*frame);
    if (image.isNull())
        return {VideoStatus::Unreadable, {}};
    return {VideoStatus::Decoded, std::move(image)};
}

} // namespace

VideoFrame readFirstVideoFrame(const std::filesystem::path& file, const VideoLimits& limits,
                               const std::atomic<bool>* stop)
{
    const std::unique_ptr<Source> source = openFile(file, limits, stop);
    if (!source)
        return {};
    return decodeFirstFrame(*source, file.filename().string(), limits);
}

VideoFrame readFirstVideoFrameFromBytes(std::string_view bytes, const VideoLimits& limits, const std::atomic<bool>* stop)
{
    MemorySource source(bytes, limits, stop);
    return decodeFirstFrame(source, {}, limits);
}

} // namespace lv::auxview
