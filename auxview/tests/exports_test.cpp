/*
 * Drives the four exports end to end. It opens before createotherform and after freeotherfile and
 * expects 0 both times, opens a BMP that is answered before Openotherfile returns, opens a missing
 * file, and opens an AVI whose answer arrives later from the worker thread. Host records each
 * reply by request id.
 */
#include "auxview/auxview.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

using namespace lv::auxview::test;
using namespace std::chrono_literals;

namespace {

// Written by reply, which for videos runs on the service's worker thread. The mutex guards both
// maps, and arrived wakes the waiting test.
struct Host {
    std::mutex mutex;
    std::condition_variable arrived;
    // request -> width, height and the RGB bytes of the first pixel of each quadrant centre
    std::map<int, std::vector<unsigned char>> pixels;
    std::map<int, std::pair<int, int>> sizes;
};

// Copies 3 × width bytes of each row, because the picture is 24-bit and rows may be padded up to
// stride. The pixels live only for this call.
void AUXVIEW_CALL reply(void* context, const auxview_picture* picture)
{
    auto* host = static_cast<Host*>(context);
    std::vector<unsigned char> rows;
    for (int y = 0; y < picture->height; ++y)
        rows.insert(rows.end(), picture->pixels + y * picture->stride,
                    picture->pixels + y * picture->stride + 3 * picture->width);
    std::lock_guard lock(host->mutex);
    host->pixels[picture->request] = std::move(rows);
    host->sizes[picture->request] = {picture->width, picture->height};
    host->arrived.notify_all();
}

std::u16string name(const std::filesystem::path& path)
{
    return path.u16string();
}

// Always asks for multi-line layout and effect 0.
int open(const std::filesystem::path& path, int w, int h, int colors, int order)
{
    const std::u16string n = name(path);
    return Openotherfile(reinterpret_cast<const uint16_t*>(n.c_str()), w, h, 0, colors, order, 0);
}

} // namespace

TEST(Exports, PreviewsReachTheHostAs24BitRowsOfTheAskedSize)
{
    ensureGuiApp();
    const auto dir = freshFolder("exports");
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    quadrants(8, 8).save(&buffer, "BMP");
    writeFile(dir / "q.bmp", bmp.toStdString());
    ASSERT_TRUE(writeVideo(dir / "clip.avi", "avi", "mpeg4", 64, 48, 50, 25, [](int) { return quadrants(64, 48); }));

    Host host;
    // The library does not exist yet, so the export refuses.
    EXPECT_EQ(open(dir / "q.bmp", 4, 2, 3, 1), 0); // nothing made yet
    void* form = createotherform(&host, reply);
    ASSERT_NE(form, nullptr);
    // The second call's null host and reply are ignored.
    EXPECT_EQ(createotherform(nullptr, nullptr), form);
    initotherfile();

    // Pure red on a two-colour screen with green first shows green.
    const int picture = open(dir / "q.bmp", 2, 2, 2, 2);
    ASSERT_GT(picture, 0);
    {
        std::lock_guard lock(host.mutex);
        ASSERT_EQ(host.sizes.count(picture), 1u); // before Openotherfile returned
        EXPECT_EQ(host.sizes[picture], std::make_pair(2, 2));
        // Two rows of two 24-bit pixels give 12 bytes.
        const std::vector<unsigned char> expected{0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0};
        EXPECT_EQ(host.pixels[picture], expected); // green, red, black, yellow
    }

    EXPECT_EQ(open(dir / "missing.bmp", 4, 2, 3, 1), 0);

    // The 64 × 48 video is answered asynchronously, so the test waits up to 10 seconds for its
    // reply.
    const int video = open(dir / "clip.avi", 3, 5, 1, 1);
    ASSERT_GT(video, 0);
    {
        std::unique_lock lock(host.mutex);
        ASSERT_TRUE(host.arrived.wait_for(lock, 10s, [&] { return host.sizes.count(video) > 0; }));
        EXPECT_EQ(host.sizes[video], std::make_pair(3, 5));
        // Three bytes for each of 3 × 5 pixels gives 45 bytes.
        EXPECT_EQ(host.pixels[video].size(), 3u * 3 * 5);
    }
    // Joins the worker and deletes the library, so the next open returns 0.
    freeotherfile();
    EXPECT_EQ(open(dir / "q.bmp", 4, 2, 3, 1), 0);
}
