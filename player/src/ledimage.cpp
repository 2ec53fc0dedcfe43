/*
 * Renders LED planes as still PNG images or as looping GIF or animated PNG files, with each lit
 * LED shown in one of seven pure colours. Both paths share a ten-entry palette and drawIndexes,
 * which writes one palette index per pixel and leaves a gap line between LEDs from scale 3 up.
 * ledImage turns those indexes into a Qt image. writeLedAnimation draws each frame of the show
 * with drawFrameAt and sends it through an FFmpeg encoder to the muxer. The muxer, encoder, frame
 * and packet are held by unique_ptrs with freeing lambdas, so every early error return releases
 * them.
 */
#include "player/ledimage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace lv::player {

namespace {

// Palette indexes: 0 the gaps, 1 an unlit LED, 2 + colour bits (bit 0 red,
// bit 1 green, bit 2 blue) a lit one.
constexpr std::uint32_t kGap = 0x000000, kUnlit = 0x202020;

// Entry 2 (no colour bits) is never picked, because paletteIndex gives 1 for an LED with no RGB.
std::array<std::uint32_t, 10> palette()
{
    std::array<std::uint32_t, 10> p{};
    p[0] = kGap;
    p[1] = kUnlit;
    for (int c = 1; c < 8; ++c)
        p[static_cast<std::size_t>(2 + c)] = (c & 1 ? 0xFF0000u : 0u) | (c & 2 ? 0x00FF00u : 0u) | (c & 4 ? 0x0000FFu : 0u);
    return p;
}

// Any nonzero channel counts as full, so only the seven pure colours come out: 0xFF8000 has red
// and green, giving 2 + 1 + 2 = 5, which is yellow.
std::uint8_t paletteIndex(std::uint8_t planes, const ScreenSetup& screen)
{
    const std::uint32_t rgb = ledRgb(planes, screen);
    if (!rgb)
        return 1;
    return static_cast<std::uint8_t>(2 + ((rgb & 0xFF0000u) ? 1 : 0) + ((rgb & 0x00FF00u) ? 2 : 0) + ((rgb & 0x0000FFu) ? 4 : 0));
}

// The picture as palette indexes, `stride` bytes a row.
void drawIndexes(const Plane& leds, const ScreenSetup& screen, int scale, std::uint8_t* out, int stride)
{
    // From scale 3 up, each LED is drawn one pixel short both ways, leaving a gap row and column:
    // at scale 4 an LED fills a 3 x 3 block at (4x, 4y). At scales 1 and 2 there is no gap.
    const int dot = scale > 2 ? scale - 1 : scale;
    const int w = std::max(leds.width, 1) * scale, h = std::max(leds.height, 1) * scale;
    // Only the picture's w bytes of each row are cleared to the gap index; stride padding past
    // them is not touched.
    for (int y = 0; y < h; ++y)
        std::memset(out + static_cast<std::ptrdiff_t>(y) * stride, 0, static_cast<std::size_t>(w));
    for (int y = 0; y < leds.height; ++y)
        for (int x = 0; x < leds.width; ++x) {
            const std::uint8_t index = paletteIndex(leds.at(x, y), screen);
            for (int dy = 0; dy < dot; ++dy)
                std::memset(out + static_cast<std::ptrdiff_t>(y * scale + dy) * stride + x * scale, index,
                            static_cast<std::size_t>(dot));
        }
}

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

QImage ledImage(const Plane& leds, const ScreenSetup& screen, int scale)
{
    // Scale is held to 1..64; a plane with no LEDs still yields a scale x scale image in the gap
    // colour.
    scale = std::clamp(scale, 1, 64);
    const int w = std::max(leds.width, 1) * scale, h = std::max(leds.height, 1) * scale;
    QImage indexes(w, h, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (std::uint32_t c : palette())
        colours.push_back(0xFF000000u | c);
    indexes.setColorTable(colours);
    drawIndexes(leds, screen, scale, indexes.bits(), static_cast<int>(indexes.bytesPerLine()));
    return indexes.convertToFormat(QImage::Format_RGB32);
}

bool writeLedPng(const Plane& leds, const ScreenSetup& screen, const std::string& path, std::string& error, int scale)
{
    // The explicit format name makes Qt write PNG whatever the path's suffix is.
    if (ledImage(leds, screen, scale).save(QString::fromStdString(path), "PNG"))
        return true;
    error = "cannot write " + path;
    return false;
}

bool writeLedAnimation(const Show& show, const std::string& path, const AnimationOptions& options, std::string& error)
{
    // Only a .gif or .GIF ending picks GIF; every other path, mixed case included, is written as
    // animated PNG.
    const bool gif = path.size() >= 4 && (path.substr(path.size() - 4) == ".gif" || path.substr(path.size() - 4) == ".GIF");
    const int scale = std::clamp(options.scale, 1, 64);
    const int fps = std::clamp(options.framesPerSecond, 1, 100);
    const int width = std::max(show.screen.width, 1) * scale, height = std::max(show.screen.height, 1) * scale;
    // Frames cover lengthMs at the chosen rate, with at least one: 5000 ms at 25 fps is 125
    // frames.
    const std::int64_t frames = std::max<std::int64_t>(1, options.lengthMs * fps / 1000);

    AVFormatContext* format = nullptr;
    int rc = avformat_alloc_output_context2(&format, nullptr, gif ? "gif" : "apng", path.c_str());
    if (rc < 0 || !format) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    // Closes the output only if avio_open got as far as opening it, then frees the muxer; the
    // unique_ptr runs this on every return below.
    const auto freeFormat = [](AVFormatContext* f) {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    };
    std::unique_ptr<AVFormatContext, decltype(freeFormat)> formatOwner(format, freeFormat);
    const AVCodec* codec = avcodec_find_encoder(gif ? AV_CODEC_ID_GIF : AV_CODEC_ID_APNG);
    AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    const auto freeEncoder = [](AVCodecContext* c) { avcodec_free_context(&c); };
    std::unique_ptr<AVCodecContext, decltype(freeEncoder)> encoderOwner(encoder, freeEncoder);
    if (!stream || !encoder) {
        error = std::string("FFmpeg has no ") + (gif ? "GIF" : "APNG") + " encoder";
        return false;
    }
    encoder->width = width;
    encoder->height = height;
    // GIF takes palette-indexed frames, with the colour table in the frame's second data plane;
    // APNG takes packed RGB.
    encoder->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_RGB24;
    // With a time base of one frame, a frame's pts is simply its number k.
    encoder->time_base = AVRational{1, fps};
    encoder->framerate = AVRational{fps, 1};
    stream->time_base = encoder->time_base;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Order matters: the encoder is opened before its settings are copied to the stream, and the
    // file is opened before the header is written.
    if ((rc = avcodec_open2(encoder, codec, nullptr)) < 0 || (rc = avcodec_parameters_from_context(stream->codecpar, encoder)) < 0
        || (rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    AVDictionary* muxerOptions = nullptr;
    av_dict_set(&muxerOptions, gif ? "loop" : "plays", "0", 0); // for ever
    rc = avformat_write_header(format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }

    AVFrame* picture = av_frame_alloc();
    const auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    std::unique_ptr<AVFrame, decltype(freeFrame)> pictureOwner(picture, freeFrame);
    AVPacket* packet = av_packet_alloc();
    const auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    std::unique_ptr<AVPacket, decltype(freePacket)> packetOwner(packet, freePacket);
    picture->format = encoder->pix_fmt;
    picture->width = width;
    picture->height = height;
    if (!packet || (rc = av_frame_get_buffer(picture, 0)) < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }

    // Pulls every packet the encoder has ready, rescales it to the stream's time base and hands it
    // to the muxer. EAGAIN and EOF both end the loop normally; any failure leaves its error in rc
    // for the checks after the frame loop.
    const auto drain = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_packet(encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0) {
                rc = got;
                return false;
            }
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((rc = av_interleaved_write_frame(format, packet)) < 0)
                return false;
        }
    };

    const std::array<std::uint32_t, 10> colours = palette();
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Frame frame;
    for (std::int64_t k = 0; k < frames; ++k) {
        // Each frame's time is computed from k rather than added up, so rounding never drifts: at
        // 30 fps, frames 1 and 2 fall 33 and 66 ms after startMs.
        drawFrameAt(show, std::chrono::milliseconds(options.startMs + k * 1000 / fps), options.readings, frame);
        // The encoder may still hold the previous frame's buffer; this gives the frame a fresh one
        // in that case before it is drawn over.
        if ((rc = av_frame_make_writable(picture)) < 0)
            break;
        if (gif) {
            drawIndexes(frame.leds, show.screen, scale, picture->data[0], picture->linesize[0]);
            auto* pal = reinterpret_cast<std::uint32_t*>(picture->data[1]);
            // The frame palette has 256 slots; those past the ten in use are opaque black.
            for (std::size_t c = 0; c < 256; ++c)
                pal[c] = 0xFF000000u | (c < colours.size() ? colours[c] : 0u);
        } else {
            // For RGB, the indexes are first drawn into an unpadded scratch buffer, then each is
            // expanded to three bytes in rows that are linesize apart.
            drawIndexes(frame.leds, show.screen, scale, indexes.data(), width);
            for (int y = 0; y < height; ++y) {
                std::uint8_t* row = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t c = colours[indexes[static_cast<std::size_t>(y * width + x)]];
                    row[3 * x] = static_cast<std::uint8_t>(c >> 16);
                    row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                    row[3 * x + 2] = static_cast<std::uint8_t>(c);
                }
            }
        }
        picture->pts = k;
        if ((rc = avcodec_send_frame(encoder, picture)) < 0 || !drain())
            break;
    }
    // A null frame flushes the encoder; drain then writes the held-back packets and stops at EOF.
    if (rc >= 0 && (rc = avcodec_send_frame(encoder, nullptr)) >= 0)
        drain();
    // EOF from the final drain is the normal end, not a failure.
    if (rc < 0 && rc != AVERROR_EOF) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    if ((rc = av_write_trailer(format)) < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    return true;
}

} // namespace lv::player
