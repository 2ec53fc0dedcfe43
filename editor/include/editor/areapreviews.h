#pragma once

#include "document/json.h"

#include <QFileSystemWatcher>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace lv::auxview {
class PreviewService;
}

namespace lv::editor {

// The pictures the layout surface shows for areas, drawn off the
// user-interface thread by the compiler's renderers so that a large picture
// or a long rich-text file never holds up typing or dragging. A request
// returns the latest picture at once (the previous one while a new one is
// being drawn) and previewReady() says when a newer one is there. Pictures
// are kept by the area's identity, not its position, so that an area deleted
// before another never lends it its picture; and nothing here writes to the
// documents. The same job looks for characters the area cannot show.
class AreaPreviews : public QObject {
    Q_OBJECT
public:
    explicit AreaPreviews(QObject* parent = nullptr);
    ~AreaPreviews() override;

    struct Result {
        QImage picture;      // null until the first picture is drawn
        bool current = false; // drawn from the area as it is now
        std::vector<std::string> warnings; // characters the screen would not show, a file past its time
        bool warningsKnown = false;
    };

    // The area's picture for a screen of `screenColors` colours in its pixel
    // order showing file fileIndex (-1: the first). Place changes alone
    // ("Area_X", "Area_Y") draw nothing anew. A file the compiler draws no
    // page for (a .GIF, a video) is drawn by the media previewer; a video's
    // first frame arrives later, for the area that asked.
    Result request(int screen, int program, const doc::Json& area, int screenColors, int pixelOrder, int fileIndex,
                   bool chineseUnits);

    // Forgets every picture (another program folder, another language).
    void clear();
    // Waits until every picture asked for is drawn and delivered (tests, benchmarks).
    void waitForIdle();

signals:
    void previewReady(int screen, int program);
    // A file an area shows changed on disk.
    void filesChanged();

private:
    struct Entry {
        std::string content; // what the last request asked for
        std::string drawn;   // what `picture` shows
        std::string text;    // what `warnings` were looked for in
        QImage picture;
        std::vector<std::string> warnings;
        bool warningsKnown = false;
        std::string mediaWarning; // the media previewer's: a GIF that took too long

        std::shared_ptr<std::atomic<std::uint64_t>> latest = std::make_shared<std::atomic<std::uint64_t>>(0);
    };
    using Key = std::tuple<int, int, std::string>;
    // A video's first frame asked of the previewer: for whom and from what.
    struct VideoAsked {
        Key key;
        std::uint64_t generation = 0;
        std::string content;
        doc::Json area;
        int colors = 1;
        int pixelOrder = 1;
    };
    void videoReady(int request, const QImage& preview);

    void deliver(const Key& key, std::uint64_t generation, const std::string& content, QImage picture,
                 std::optional<std::vector<std::string>> warnings, std::optional<std::string> mediaWarning = {});
    // previewReady() once for each (screen, program) that got pictures since the last time.
    void announceReady();
    void watch(const doc::Json& area);

    QThreadPool m_pool;
    std::map<Key, Entry> m_entries;
    std::atomic<int> m_pending{0};
    QFileSystemWatcher m_watcher;
    std::map<int, VideoAsked> m_videos; // by the previewer's request number
    std::set<std::pair<int, int>> m_ready; // pictures delivered, not yet announced
    bool m_readyPosted = false;
    std::unique_ptr<auxview::PreviewService> m_media;
};

} // namespace lv::editor
