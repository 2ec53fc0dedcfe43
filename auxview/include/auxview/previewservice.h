#pragma once

#include "auxview/preview.h"
#include "auxview/videoframe.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lv::auxview {

// Previews of every kind, videos included. Every kind but video is answered
// before open() returns; a video's first frame is read on the service's own
// thread, one video at a time in the order asked, and answered from there.
// The last video read is kept, so that asking again for the same file (same
// name, size and modification time) is answered at once. A video that cannot
// be read, is too large or takes longer than the time limit is answered with
// a black preview.
//
// Every answer carries the number open() returned, so that a late video
// preview reaches the area it was asked for. The reply function is called on
// the thread that called open() for immediate answers and on the service's
// thread for videos; a window hands the latter to its own thread.
class PreviewService {
public:
    // request: the number open() returned; preview: RGB888 of the asked size.
    using Reply = std::function<void(int request, const QImage& preview)>;

    explicit PreviewService(Reply reply, VideoLimits limits = {});
    ~PreviewService(); // stops reading and waits for the thread; no answer comes after it
    PreviewService(const PreviewService&) = delete;
    PreviewService& operator=(const PreviewService&) = delete;

    // 0 when there is no preview (none will come, see stillPreview); otherwise
    // the request's number (1, 2, ...), already answered or answered later.
    int open(const PreviewRequest& request);

    // Waits until every video asked for has been answered (for tests and
    // benchmarks).
    void waitIdle();

private:
    struct Job {
        int id;
        PreviewRequest request;
        std::string key;
    };
    void run();

    Reply m_reply;
    VideoLimits m_limits;
    int m_next = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    // The last video read: its key and frame (null when it gave none).
    std::string m_lastKey;
    QImage m_lastFrame;
    std::thread m_thread;
};

} // namespace lv::auxview
