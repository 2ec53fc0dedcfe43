/*
 * Builds test inputs on the spot: an offscreen Qt application, per-process temporary folders,
 * files of given bytes, a four-colour picture, videos encoded through the FFmpeg libraries, and
 * GIF89a files assembled byte by byte. writeVideo keeps every FFmpeg object in an Output whose
 * destructor releases them, so each early return on failure still cleans up. drain moves finished
 * packets from the encoder into the muxer after each frame, and once more after the final flush.
 * gif and gifBomb share put16 for little-endian fields, and both split their LZW code bytes into
 * length-led sub-blocks of at most 255 bytes, ended by a zero block.
 */
#include "fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "compiler/fonts.h"

#include <QGuiApplication>
#include <QPainter>

#include <fstream>
#include <string>

#include <unistd.h>
#include <memory>

namespace lv::auxview::test {

void ensureGuiApp()
{
    // A second call, or a call after something else in the process made the application, returns
    // at once.
    if (QGuiApplication::instance())
        return;
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set before that; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    compiler::installFontAliases();
    // QGuiApplication keeps referring to argc and argv, so they are static and outlive this call;
    // the application itself is never deleted and lasts until the process ends.
    static int argc = 1;
    static char name[] = "auxview_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

std::filesystem::path freshFolder(const std::string& name)
{
    // Tests run as processes of their own, side by side: each has its own folder.
    const auto dir = std::filesystem::temp_directory_path()
        / ("lv_auxview_test_" + std::to_string(::getpid()) + "_" + name);
    // Clears anything left by an earlier run with the same process id and name, so the folder
    // always starts empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged, with no line-end translation; an existing file is
    // truncated.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // For odd sizes the right and bottom parts take the extra pixel: a width of 5 gives two red
    // columns and three green ones.
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
    painter.fillRect(w, 0, width - w, h, QColor(0, 255, 0));
    painter.fillRect(0, h, w, height - h, QColor(0, 0, 255));
    painter.fillRect(w, h, width - w, height - h, QColor(255, 255, 0));
    return image;
}

namespace {

// Owns the FFmpeg objects that writeVideo makes; each starts null and is filled in step by step.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    // Frees whatever writeVideo got to. The pb check closes the output file only if avio_open ran,
    // and it does so before the format context that holds it is freed.
    ~Output()
    {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Pulls every packet the encoder has ready and hands it to the muxer; EAGAIN (more input needed)
// and EOF (fully flushed) both end the loop as success.
bool drain(Output& out, AVStream* stream)
{
    for (;;) {
        const int r = avcodec_receive_packet(out.codec, out.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // The encoder stamps packets in its 1/fps time base, and the muxer may change the stream's
        // time base while writing the header, so timestamps are converted before writing.
        av_packet_rescale_ts(out.packet, out.codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out.format, out.packet) < 0)
            return false;
    }
}

} // namespace

bool writeVideo(const std::filesystem::path& path, const std::string& muxer, const std::string& encoder, int width,
                int height, int frames, int fps, const std::function<QImage(int)>& frameAt)
{
    av_log_set_level(AV_LOG_ERROR);
    Output out;
    const std::string name = path.string();
    // The muxer is picked by name rather than guessed from the extension, so a .MPEG file can be
    // written by the vob muxer.
    if (avformat_alloc_output_context2(&out.format, nullptr, muxer.c_str(), name.c_str()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec)
        return false;
    AVStream* stream = avformat_new_stream(out.format, nullptr);
    out.codec = avcodec_alloc_context3(codec);
    if (!stream || !out.codec)
        return false;
    out.codec->width = width;
    out.codec->height = height;
    // With a time base of 1/fps, frame n gets pts n and starts at n/fps seconds: at 25 fps, frame
    // 25 starts at 1 s.
    out.codec->time_base = {1, fps};
    out.codec->framerate = {fps, 1};
    out.codec->gop_size = 12;
    // With no B frames, packets come out in the same order as the frames go in.
    out.codec->max_b_frames = 0;
    out.codec->bit_rate = 2000000;
    // Uses the encoder's first listed pixel format, or YUV 4:2:0 when it lists none; sws_scale
    // converts the RGB pictures into whichever format is chosen.
    out.codec->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    out.codec->thread_count = 1;
    // Containers that keep codec headers outside the stream need the encoder to put them in
    // extradata.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(out.codec, codec, nullptr) < 0)
        return false;
    // Copied after avcodec_open2, so the stream gets the extradata and settings of the opened
    // encoder.
    if (avcodec_parameters_from_context(stream->codecpar, out.codec) < 0)
        return false;
    stream->time_base = out.codec->time_base;
    if (avio_open(&out.format->pb, name.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(out.format, nullptr) < 0)
        return false;

    out.frame = av_frame_alloc();
    out.packet = av_packet_alloc();
    out.frame->format = out.codec->pix_fmt;
    out.frame->width = width;
    out.frame->height = height;
    if (av_frame_get_buffer(out.frame, 0) < 0)
        return false;
    out.scale = sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, out.codec->pix_fmt, SWS_BICUBIC,
                               nullptr, nullptr, nullptr);
    if (!out.scale)
        return false;
    for (int n = 0; n < frames; ++n) {
        // Each picture is forced to RGB32 at the target size, matching the source format given to
        // sws_getContext.
        const QImage picture = frameAt(n).convertToFormat(QImage::Format_RGB32).scaled(width, height);
        // The encoder may still hold a reference to the previous frame's buffer; this makes the
        // buffer private before sws_scale overwrites it.
        if (av_frame_make_writable(out.frame) < 0)
            return false;
        // RGB32 is packed, so only the first plane and its stride are filled in.
        const std::uint8_t* planes[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(out.scale, planes, strides, 0, height, out.frame->data, out.frame->linesize);
        out.frame->pts = n;
        if (avcodec_send_frame(out.codec, out.frame) < 0 || !drain(out, stream))
            return false;
    }
    // A null frame flushes the encoder, and the last drain collects the packets it held back
    // before the trailer is written.
    if (avcodec_send_frame(out.codec, nullptr) < 0 || !drain(out, stream))
        return false;
    return av_write_trailer(out.format) == 0;
}

namespace {

// Appends value as two bytes, low byte first: 300 becomes 0x2C then 0x01.
void put16(std::string& out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// Image data with a code size of 2 (3-bit codes): a clear code before every
// pixel keeps the code table from growing, so no compression is needed.
std::string lzwUncompressed(const std::vector<int>& pixels)
{
    // With a minimum code size of 2, the clear and end codes come right after the four colour
    // indices 0 to 3.
    constexpr int kClear = 4, kEnd = 5, kBits = 3;
    std::string bytes;
    unsigned buffer = 0;
    int held = 0;
    // Packs codes least significant bit first. Each pixel costs two 3-bit codes, so 64 pixels plus
    // the end code make 129 codes and 387 bits: 48 full bytes, with 3 bits left over.
    auto code = [&](int c) {
        buffer |= unsigned(c) << held;
        held += kBits;
        while (held >= 8) {
            bytes += char(buffer & 0xFF);
            buffer >>= 8;
            held -= 8;
        }
    };
    for (int p : pixels) {
        code(kClear);
        code(p);
    }
    code(kEnd);
    // Flushes the leftover bits as one last partial byte, giving 49 bytes in the 64-pixel case.
    if (held > 0)
        bytes += char(buffer & 0xFF);
    std::string out(1, char(2)); // minimum code size
    // Each sub-block is led by its length and holds at most 255 bytes: 600 bytes become blocks of
    // 255, 255 and 90.
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::string block = bytes.substr(at, 255);
        out += char(block.size());
        out += block;
    }
    out += char(0);
    return out;
}

} // namespace

std::string gif(int width, int height, const std::vector<QColor>& palette, const std::vector<std::vector<int>>& frames)
{
    std::string out = "GIF89a";
    put16(out, width);
    put16(out, height);
    out += char(0x81); // global colour table of 4 entries
    // Background colour index and pixel aspect ratio, both zero.
    out += char(0);
    out += char(0);
    for (int i = 0; i < 4; ++i) {
        // Missing palette entries are filled with black, and any entries beyond four are ignored.
        const QColor c = i < int(palette.size()) ? palette[std::size_t(i)] : QColor(Qt::black);
        out += char(c.red());
        out += char(c.green());
        out += char(c.blue());
    }
    for (const std::vector<int>& frame : frames) {
        out += "\x21\xF9\x04";       // graphic control: 0.1 s, no transparency
        out += std::string("\x00\x0A\x00\x00\x00", 5);
        // Image descriptor: each frame covers the whole canvas from the origin, with no local
        // colour table and no interlacing.
        out += char(0x2C);
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out += char(0);
        out += lzwUncompressed(frame);
    }
    out += char(0x3B);
    return out;
}

std::string gifBomb(int side, std::size_t longestCodes)
{
    // Code size 2: clear 4, end 5, the first new code 6. Each code after the
    // first names the code about to be made, which the decoder makes one
    // pixel longer than the one before; at 4095 the table is full, and every
    // further 12-bit code names a run of about 4000 pixels for a frame of a
    // few hundred.
    std::string bytes;
    std::uint32_t buffer = 0;
    int held = 0;
    // Uses the same least-significant-bit-first packing as lzwUncompressed, but with a width given
    // per code. A code is at most 12 bits and fewer than 8 bits stay held between calls, so at
    // most 19 bits ever sit in buffer.
    const auto code = [&](int c, int width) {
        buffer |= std::uint32_t(c) << held;
        held += width;
        while (held >= 8) {
            bytes += char(buffer & 0xFF);
            buffer >>= 8;
            held -= 8;
        }
    };
    // Starts with a clear code and one pixel, both 3 bits wide.
    int width = 3;
    code(4, width);
    code(0, width);
    for (int next = 6; next < 4096;) {
        code(next, width);
        ++next;
        // The width grows when the next code reaches a power of two: codes 6 and 7 go out in 3
        // bits, 8 to 15 in 4, and so on up to 2048 to 4095 in 12, where the width stops.
        if (next == (1 << width) && width < 12)
            ++width;
    }
    // Each extra code is 12 bits, so 200000 of them add 300000 bytes.
    for (std::size_t i = 0; i < longestCodes; ++i)
        code(4095, 12);
    code(5, 12);
    if (held > 0)
        bytes += char(buffer & 0xFF);

    std::string out = "GIF89a";
    put16(out, side);
    put16(out, side);
    out += char(0x81);
    out += char(0);
    out += char(0);
    // Four palette entries of three bytes each.
    out += std::string("\xFF\0\0\0\xFF\0\0\0\xFF\0\0\0", 12);
    out += char(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, side);
    put16(out, side);
    out += char(0);
    out += char(2); // minimum code size
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::string block = bytes.substr(at, 255);
        out += char(block.size());
        out += block;
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

} // namespace lv::auxview::test
