/*
 * Answers preview requests through one reply callback. Pictures and text are drawn inside open and
 * replied to before it returns. Videos are queued for a single worker thread, which is started by
 * the first video and decodes one first frame at a time. The worker remembers the last video's key
 * and frame so that asking again answers at once. m_mutex guards the queue, the busy flag, that
 * cache and the stop flag, and m_changed wakes both the worker and waitIdle.
 */
#include "auxview/previewservice.h"

#include "compiler/areafile.h"
#include "compiler/limits.h"

#include <filesystem>

namespace lv::auxview {

namespace {

// A video is the same video while its name, size and modification time are.
std::string videoKey(const std::filesystem::path& file)
{
    // Errors are ignored. A file that cannot be inspected contributes the error return values of
    // file_size and last_write_time to the key.
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    const auto time = std::filesystem::last_write_time(file, error).time_since_epoch().count();
    // Normalising lets "a/./clip.avi" and "a/clip.avi" share one cached frame.
    return file.lexically_normal().string() + '\n' + std::to_string(size) + '\n' + std::to_string(time);
}

} // namespace

PreviewService::PreviewService(Reply reply, VideoLimits limits)
    : m_reply(std::move(reply)), m_limits(limits)
{
}

// The flag is set under the lock so the waiting worker cannot miss it. A decode in progress sees
// it through the pointer given to readFirstVideoFrame.
PreviewService::~PreviewService()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int PreviewService::open(const PreviewRequest& request)
{
    // Not a video: the reply is made on the caller's thread before open returns.
    if (previewKindOf(request.file) != PreviewKind::Video) {
        const std::optional<QImage> preview = stillPreview(request);
        if (!preview)
            return 0;
        const int id = ++m_next;
        m_reply(id, *preview);
        return id;
    }
    // Applies the same size and regular-file checks that stillPreview applies, before anything is
    // queued.
    if (request.width <= 0 || request.height <= 0
        || std::int64_t(request.width) * request.height > compiler::kMaxPagePixels
        || !compiler::regularFileProblem(request.file).empty())
        return 0;

    const int id = ++m_next;
    const std::string key = videoKey(request.file);
    std::unique_lock lock(m_mutex);
    // The cache answers only when the worker is idle and nothing is queued, so replies keep the
    // order of the opens.
    if (!m_busy && m_jobs.empty() && key == m_lastKey) {
        const QImage frame = m_lastFrame;
        // The reply runs without the lock held.
        lock.unlock();
        m_reply(id, finishPreview(frame, request.width, request.height, request.colors, request.pixelOrder));
        return id;
    }
    m_jobs.push_back({id, request, key});
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    lock.unlock();
    m_changed.notify_all();
    return id;
}

// Returns once the queue is drained and no job is in hand, or once stopping has begun.
void PreviewService::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || (m_jobs.empty() && !m_busy); });
}

void PreviewService::run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before unlocking. The job has left the queue, and this flag keeps waitIdle and
        // open's cache check treating it as unfinished.
        m_busy = true;
        QImage frame;
        const bool known = job.key == m_lastKey;
        if (known)
            frame = m_lastFrame;
        lock.unlock();

        if (!known) {
            // A Stopped result returns at once, with no reply and m_busy left set. Only the
            // destructor causes this.
            VideoFrame read = readFirstVideoFrame(job.request.file, m_limits, &m_stop);
            if (read.status == VideoStatus::Stopped)
                return;
            // A video that gives no frame is remembered too: asking again
            // answers black at once instead of waiting out the limit again.
            frame = std::move(read.image);
            lock.lock();
            m_lastKey = job.key;
            m_lastFrame = frame;
            lock.unlock();
        }
        const QImage preview = finishPreview(frame, job.request.width, job.request.height, job.request.colors,
                                             job.request.pixelOrder);
        // Checked again so that no reply is made after destruction has begun.
        if (m_stop)
            return;
        m_reply(job.id, preview);

        lock.lock();
        m_busy = false;
        lock.unlock();
        m_changed.notify_all();
    }
}

} // namespace lv::auxview
