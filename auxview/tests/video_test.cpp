/*
 * Tests video previews on nine small clips that SetUpTestSuite writes once with writeVideo: 50
 * frames of 64 x 48 at 25 fps, the first frame the quadrants picture and the rest black.
 * readFirstVideoFrame is checked on files and on bytes. PreviewService is checked on its answers
 * per screen, on reusing a video it already read, on reading a changed file again, on hostile
 * files, on shutdown during a read, and on a FIFO. The service answers from its own thread, so
 * Replies stores each answer under a mutex and lets a test wait for an id with a time limit.
 */
#include "auxview/previewservice.h"
#include "auxview/videoframe.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <QColor>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace lv::auxview;
using namespace lv::auxview::test;
using namespace std::chrono_literals;

namespace {

// Two seconds at 25 frames a second: the first frame in quadrants, the rest black.
QImage frameAt(int n)
{
    if (n == 0)
        return quadrants(64, 48);
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    return black;
}

// Each video kind the previewer opens, written by the encoders FFmpeg itself has.
const struct VideoCase {
    const char* name;
    const char* muxer;
    const char* encoder;
} kVideos[] = {
    {"clip.avi", "avi", "mpeg4"},        {"clip.mpg", "mpeg", "mpeg1video"}, {"clip.MPEG", "vob", "mpeg2video"},
    {"clip.mov", "mov", "mpeg4"},        {"clip.mp4", "mp4", "mpeg4"},       {"clip.flv", "flv", "flv"},
    {"clip.wmv", "asf", "wmv2"},         {"clip.rm", "rm", "rv10"},          {"clip.rmvb", "rm", "rv20"},
};

char letter(QRgb c)
{
    static const char letters[] = ".RGYBMCW";
    // Lossy encoders shift colours, so a channel counts as on from 128 up: (200, 30, 10) reads as
    // 'R'.
    return letters[(qRed(c) >= 128) + 2 * (qGreen(c) >= 128) + 4 * (qBlue(c) >= 128)];
}

std::string quadrantLetters(const QImage& image)
{
    const int w = image.width(), h = image.height();
    std::string out;
    for (const QPoint p : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                           QPoint(3 * w / 4, 3 * h / 4)})
        out += letter(image.pixel(p));
    return out;
}

// Collects the service's answers, which come from its own thread.
class Replies {
public:
    // The callback captures this, so Replies must outlive the service; each test declares it
    // before the service, so it is destroyed after it.
    PreviewService::Reply reply()
    {
        return [this](int id, const QImage& preview) {
            std::lock_guard lock(m_mutex);
            m_previews[id] = preview;
            // notify_all wakes every waiting waitFor, and each one then checks for its own id.
            m_arrived.notify_all();
        };
    }
    std::optional<QImage> waitFor(int id, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        // The predicate also covers answers stored before the wait began; false after the limit
        // means no answer came for id.
        if (!m_arrived.wait_for(lock, limit, [&] { return m_previews.count(id) > 0; }))
            return std::nullopt;
        // Returns a copy, so the caller keeps the picture after the lock is released.
        return m_previews[id];
    }
    // Checks without waiting, for answers that must, or must not, be there already.
    bool has(int id)
    {
        std::lock_guard lock(m_mutex);
        return m_previews.count(id) > 0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<int, QImage> m_previews;
};

PreviewRequest request(const std::filesystem::path& path, int w, int h, int colors = 3, int order = 1)
{
    PreviewRequest r;
    r.file = path;
    r.width = w;
    r.height = h;
    r.colors = colors;
    r.pixelOrder = order;
    return r;
}

bool isBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Video : public ::testing::Test {
protected:
    // All clips are written once for the whole suite into the folder kept in s_dir; a failed write
    // is reported with the clip's name.
    static void SetUpTestSuite()
    {
        ensureGuiApp();
        s_dir = freshFolder("video");
        for (const VideoCase& v : kVideos)
            ASSERT_TRUE(writeVideo(s_dir / v.name, v.muxer, v.encoder, 64, 48, 50, 25, frameAt)) << v.name;
    }
    static std::filesystem::path s_dir;
};
std::filesystem::path Video::s_dir;

} // namespace

TEST_F(Video, FirstFrameOfEachKind)
{
    for (const VideoCase& v : kVideos) {
        const VideoFrame frame = readFirstVideoFrame(s_dir / v.name);
        ASSERT_EQ(frame.status, VideoStatus::Decoded) << v.name;
        EXPECT_EQ(frame.image.size(), QSize(64, 48)) << v.name;
        EXPECT_EQ(quadrantLetters(frame.image), "RGBY") << v.name;
        // The same bytes from memory.
        EXPECT_EQ(quadrantLetters(readFirstVideoFrameFromBytes(readAll(s_dir / v.name)).image), "RGBY") << v.name;
    }
}

TEST_F(Video, PreviewsArriveLaterInEachScreensColours)
{
    const struct {
        int colors, order;
        const char* quadrants;
    } screens[] = {{1, 1, "R..R"}, {2, 1, "RG.Y"}, {2, 2, "GR.Y"}, {3, 1, "RGBY"}};
    for (const auto& s : screens) {
        Replies replies;
        PreviewService service(replies.reply());
        const int id = service.open(request(s_dir / "clip.avi", 32, 16, s.colors, s.order));
        // An id above zero means the request was taken; the picture comes later through the reply.
        ASSERT_GT(id, 0);
        const auto preview = replies.waitFor(id);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->size(), QSize(32, 16));
        EXPECT_EQ(preview->format(), QImage::Format_RGB888);
        EXPECT_EQ(quadrantLetters(*preview), s.quadrants) << s.colors << " colours, order " << s.order;
    }
}

TEST_F(Video, TheSameVideoAgainIsAnsweredAtOnceAndEachAnswerKeepsItsOwnRequest)
{
    Replies replies;
    PreviewService service(replies.reply());
    const int first = service.open(request(s_dir / "clip.mp4", 32, 16));
    const int other = service.open(request(s_dir / "clip.flv", 8, 4, 1));
    ASSERT_TRUE(replies.waitFor(first) && replies.waitFor(other));
    // The 8 x 4 size proves that the answer for other kept its own request, even though both
    // requests were pending together.
    EXPECT_EQ(replies.waitFor(other)->size(), QSize(8, 4)); // its own size, not the last asked
    // Waiting until the service is idle makes sure clip.flv has been read before it is asked for
    // again.
    service.waitIdle();

    // Same file as before, with another size and colour count.
    const int again = service.open(request(s_dir / "clip.flv", 20, 10, 3));
    EXPECT_TRUE(replies.has(again)); // answered before open returned
    EXPECT_EQ(quadrantLetters(*replies.waitFor(again)), "RGBY");

    // A changed file is read again.
    std::filesystem::copy_file(s_dir / "clip.avi", s_dir / "clip.flv", std::filesystem::copy_options::overwrite_existing);
    // Moving the write time 5 s ahead makes the change visible even where time stamps are coarse.
    std::filesystem::last_write_time(s_dir / "clip.flv",
                                     std::filesystem::last_write_time(s_dir / "clip.flv") + std::chrono::seconds(5));
    const int changed = service.open(request(s_dir / "clip.flv", 20, 10, 3));
    // A changed file is not answered within open; its answer only comes later.
    EXPECT_FALSE(replies.has(changed));
    ASSERT_TRUE(replies.waitFor(changed));
    // A missing file is refused with id 0.
    EXPECT_EQ(service.open(request(s_dir / "missing.avi", 8, 8)), 0);
}

TEST_F(Video, HostileVideosEndBlackWithinTheTimeLimit)
{
    const auto dir = freshFolder("hostile");
    // Huge dimensions: the MPEG-1 sequence header says 4095 x 4095.
    std::string huge = readAll(s_dir / "clip.mpg");
    // Finds the MPEG sequence header start code; the three bytes after it hold the width and
    // height.
    const auto header = huge.find(std::string("\x00\x00\x01\xB3", 4));
    ASSERT_NE(header, std::string::npos);
    huge[header + 4] = '\xFF';
    huge[header + 5] = '\xFF';
    huge[header + 6] = '\xFF';
    writeFile(dir / "huge.mpg", huge);
    // A broken container: an AVI whose body is noise.
    std::string broken = readAll(s_dir / "clip.avi");
    // Keeps the first 64 bytes, so the file still starts like an AVI, and overwrites the rest with
    // a fixed pattern.
    for (std::size_t i = 64; i < broken.size(); ++i)
        broken[i] = char((i * 2654435761u) >> 13);
    writeFile(dir / "broken.avi", broken);
    // An endless stream: a program stream cut inside its first picture and
    // followed by 64 GiB of nothing (a sparse file), where the reader looks
    // for the next start code.
    std::string endless = readAll(s_dir / "clip.mpg");
    // Cuts the stream 16 bytes after the first picture start code.
    endless.resize(endless.find(std::string("\x00\x00\x01\x00", 4)) + 16);
    writeFile(dir / "endless.mpg", endless);
    // 64 << 30 is 68,719,476,736 bytes; resize_file extends the file with zeros without writing
    // them where the file system supports sparse files.
    std::filesystem::resize_file(dir / "endless.mpg", std::uintmax_t(64) << 30);

    // Default-constructed, so limits.time is the time the service itself is given.
    const VideoLimits limits; // the limits the editor gets
    for (const char* name : {"huge.mpg", "broken.avi", "endless.mpg"}) {
        Replies replies;
        PreviewService service(replies.reply());
        const auto start = std::chrono::steady_clock::now();
        const int id = service.open(request(dir / name, 16, 8));
        ASSERT_GT(id, 0) << name;
        // The extra two seconds allow for the thread to start and the picture to be scaled.
        const auto preview = replies.waitFor(id, limits.time + 2s);
        ASSERT_TRUE(preview) << name << " was not answered in time";
        EXPECT_TRUE(isBlack(*preview)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, limits.time + 2s) << name;
    }
    // Read directly, each file gives its own status: TooLarge from the header's size, and TimedOut
    // under a 200 ms limit.
    EXPECT_EQ(readFirstVideoFrame(dir / "huge.mpg").status, VideoStatus::TooLarge);
    EXPECT_EQ(readFirstVideoFrame(dir / "endless.mpg", VideoLimits{200ms}).status, VideoStatus::TimedOut);
}

TEST_F(Video, ClosingTheServiceStopsAReadAndNoAnswerComesAfter)
{
    const auto dir = freshFolder("closing");
    std::string endless = readAll(s_dir / "clip.mpg");
    endless.resize(endless.find(std::string("\x00\x00\x01\x00", 4)) + 16);
    writeFile(dir / "endless.mpg", endless);
    std::filesystem::resize_file(dir / "endless.mpg", std::uintmax_t(64) << 30);

    Replies replies;
    const auto start = std::chrono::steady_clock::now();
    int id = 0;
    {
        // With a 60 s limit, only closing the service can end the read within the 2 s checked
        // below.
        PreviewService service(replies.reply(), VideoLimits{60s});
        id = service.open(request(dir / "endless.mpg", 16, 8));
        // Gives the service time to start reading before it is destroyed at the end of the block.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // No answer arrives after destruction, so the reply is not called once the service is gone.
    EXPECT_FALSE(replies.has(id));
}

TEST_F(Video, NotAFileIsNotRead)
{
#ifndef _WIN32
    const auto dir = freshFolder("fifo");
    const auto fifo = dir / "pipe.avi";
    // A named pipe: opening it for reading would wait for a writer, so the one-second bound shows
    // it was not opened that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readFirstVideoFrame(fifo).status, VideoStatus::Unreadable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    Replies replies;
    PreviewService service(replies.reply());
    // The service refuses it too, with id 0.
    EXPECT_EQ(service.open(request(fifo, 8, 8)), 0);
#endif
}
