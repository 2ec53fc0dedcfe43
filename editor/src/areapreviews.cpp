#include "editor/areapreviews.h"

#include "session/contentwarnings.h"

#include "auxview/preview.h"
#include "auxview/previewservice.h"

#include "compiler/contentcheck.h"
#include "compiler/pixelplanes.h"
#include "compiler/preview.h"
#include "document/templates.h"
#include "platform/storedpath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRunnable>
#include <QThread>

#include <filesystem>
#include <optional>

namespace lv::editor {

namespace {

// What the picture depends on: the record without its place, the screen's
// colours, the file shown, and the files' sizes and times on disk (so that a
// file saved again by another program is drawn again).
std::string contentOf(const doc::Json& area, int colors, int pixelOrder, int fileIndex, bool chineseUnits)
{
    doc::Json key = area;
    key.erase("Area_X");
    key.erase("Area_Y");
    std::string content = key.dump() + "|" + std::to_string(colors) + "/" + std::to_string(pixelOrder) + "|"
        + std::to_string(fileIndex) + "|"
        + (chineseUnits ? "zh" : "-") + "|f:";
    if (const doc::Json* files = doc::readArray(area, "Area_lstfile"))
        for (const doc::Json& file : *files) {
            const std::string stored = doc::readString(file, "File_Name");
            std::error_code ec;
            const std::filesystem::path path = platform::storedPathToNative(stored);
            const auto size = std::filesystem::file_size(path, ec);
            const auto time = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(path, ec);
            content += "|" + std::to_string(ec ? 0 : size) + ":" + std::to_string(time.time_since_epoch().count());
        }
    return content;
}

// What the characters the screen cannot show depend on: the text files and
// the sensor's caption, font and unit. Effects, speeds and places do not.
std::string textOf(const doc::Json& area, bool chineseUnits, const std::string& content)
{
    std::string key = std::to_string(doc::readInt(area, "Area_type")) + (chineseUnits ? "zh" : "-");
    for (const char* k : {"Area_StaticText", "Area_StaticFont"})
        key += "|" + doc::readString(area, k);
    for (const char* k : {"Area_StaticSize", "Area_StaticBold", "Area_StaticItalic", "Area_StaticUnderline",
                          "Area_TemperatureUnit"})
        key += "|" + std::to_string(doc::readInt(area, k));
    if (const doc::Json* files = doc::readArray(area, "Area_lstfile"))
        for (const doc::Json& file : *files)
            key += "|" + doc::readString(file, "File_Name") + ":" + std::to_string(doc::readInt(file, "File_Style"));
    // The files' sizes and times, as the picture's key has them.
    const auto times = content.rfind("|f:");
    return key + (times == std::string::npos ? std::string() : content.substr(times));
}

// What the media previewer is asked for when the compiler draws nothing for
// the file an area shows (a .GIF, a video, a Flash movie): that file at the
// area's size in the screen's colours. Nothing for other areas.
std::optional<auxview::PreviewRequest> mediaRequest(const doc::Json& area, int colors, int pixelOrder, int fileIndex)
{
    const int type = doc::readInt(area, "Area_type");
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    if ((type != doc::PictureTextArea && type != doc::DynamicArea) || !files || files->empty())
        return std::nullopt;
    const size_t at = fileIndex >= 0 && fileIndex < static_cast<int>(files->size()) ? size_t(fileIndex) : 0;
    const doc::Json& file = (*files)[at];
    auxview::PreviewRequest r;
    r.file = platform::storedPathToNative(doc::readString(file, "File_Name"));
    r.width = doc::readInt(area, "Area_Width");
    r.height = doc::readInt(area, "Area_Height");
    r.singleLine = doc::readInt(area, "Area_SingleLine") == 1;
    r.colors = colors;
    r.pixelOrder = pixelOrder;
    r.effect = doc::readInt(file, "File_Stunt");
    return r;
}

// The previewer's picture as the surface shows an area: the area's own
// border over it, in the screen's colours.
QImage asAreaPicture(const QImage& media, const doc::Json& area, int colors, int pixelOrder)
{
    QImage picture = media.convertToFormat(QImage::Format_RGB32);
    compiler::drawAreaBorders(picture, area);
    compiler::showInScreenColors(picture, colors, pixelOrder);
    return picture;
}

} // namespace

AreaPreviews::AreaPreviews(QObject* parent)
    : QObject(parent)
{
    // One drawing thread: pictures come in the order asked for, and the
    // user-interface thread keeps the other core.
    m_pool.setMaxThreadCount(1);
    // Videos: their first frame comes later from the previewer's own thread,
    // with the number it was asked under; it is handed to this thread and to
    // the area that asked, whatever is selected by then.
    m_media = std::make_unique<auxview::PreviewService>([this](int request, const QImage& preview) {
        QMetaObject::invokeMethod(
            this, [this, request, preview] { videoReady(request, preview); }, Qt::QueuedConnection);
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { emit filesChanged(); });
}

AreaPreviews::~AreaPreviews()
{
    m_media.reset(); // no video answer after this
    for (auto& [key, entry] : m_entries)
        entry.latest->store(~std::uint64_t(0));
    m_pool.waitForDone();
}

void AreaPreviews::watch(const doc::Json& area)
{
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    if (!files)
        return;
    QStringList paths;
    for (const doc::Json& file : *files) {
        const QString path = QString::fromStdString(platform::storedPathToNative(doc::readString(file, "File_Name")).string());
        if (!path.isEmpty() && !m_watcher.files().contains(path) && QFileInfo::exists(path))
            paths << path;
    }
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

AreaPreviews::Result AreaPreviews::request(int screen, int program, const doc::Json& area, int colors,
                                           int pixelOrder, int fileIndex, bool chineseUnits)
{
    // Identity: the area's own name for itself, which no edit changes.
    Key key{screen, program, doc::readString(area, "Area_Idname")};
    Entry& entry = m_entries[key];
    const std::string content = contentOf(area, colors, pixelOrder, fileIndex, chineseUnits);
    if (content != entry.content) {
        entry.content = content;
        const std::uint64_t generation = ++*entry.latest;
        watch(area);
        ++m_pending;
        // The characters are looked for again only when the text changed, or
        // when no look has been delivered yet: a request overtaken by a newer
        // one before it was drawn never delivers its warnings.
        const std::string text = textOf(area, chineseUnits, content);
        const bool checkText = text != entry.text || !entry.warningsKnown;
        entry.text = text;
        std::shared_ptr<std::atomic<std::uint64_t>> latest = entry.latest;
        m_pool.start(QRunnable::create([this, key, generation, latest, area, colors, pixelOrder, fileIndex,
                                        chineseUnits, content, checkText] {
            if (latest->load() != generation) {
                // Asked for again meanwhile: only the newest is drawn.
                QMetaObject::invokeMethod(this, [this] { --m_pending; }, Qt::QueuedConnection);
                return;
            }
            QImage picture = compiler::areaPreview(area, colors, pixelOrder, fileIndex, chineseUnits);
            // What the compiler has no page for, the media previewer may show.
            std::optional<auxview::PreviewRequest> video;
            std::string mediaWarning;
            if (picture.isNull())
                if (std::optional<auxview::PreviewRequest> media = mediaRequest(area, colors, pixelOrder, fileIndex)) {
                    if (auxview::previewKindOf(media->file) == auxview::PreviewKind::Video)
                        video = std::move(media);
                    else if (std::optional<QImage> still = auxview::stillPreview(*media, &mediaWarning))
                        picture = asAreaPicture(*still, area, colors, pixelOrder);
                }
            std::optional<std::vector<compiler::ContentProblem>> problems;
            if (checkText)
                problems = compiler::areaContentProblems(area, chineseUnits);
            QMetaObject::invokeMethod(
                this,
                [this, key, generation, content, picture = std::move(picture), area, problems = std::move(problems),
                 video = std::move(video), colors, pixelOrder, mediaWarning = std::move(mediaWarning)] {
                    --m_pending;
                    deliver(key, generation, content, picture,
                            problems ? std::optional(session::describeContentProblems(area, *problems)) : std::nullopt,
                            mediaWarning);
                    if (video) {
                        const int asked = m_media->open(*video);
                        if (asked > 0) {
                            m_videos[asked] = {key, generation, content, area, colors, pixelOrder};
                            ++m_pending;
                        }
                    }
                },
                Qt::QueuedConnection);
        }));
    }
    std::vector<std::string> warnings = entry.warnings;
    if (!entry.mediaWarning.empty())
        warnings.push_back(entry.mediaWarning);
    return {entry.picture, entry.drawn == entry.content, std::move(warnings), entry.warningsKnown};
}

void AreaPreviews::deliver(const Key& key, std::uint64_t generation, const std::string& content, QImage picture,
                           std::optional<std::vector<std::string>> warnings, std::optional<std::string> mediaWarning)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.latest->load() != generation)
        return;
    Entry& entry = it->second;
    entry.drawn = content;
    // A file without a preview (a .GIF) leaves the picture the area had.
    if (!picture.isNull())
        entry.picture = std::move(picture);
    if (warnings) {
        entry.warnings = std::move(*warnings);
        entry.warningsKnown = true;
    }
    if (mediaWarning)
        entry.mediaWarning = std::move(*mediaWarning);
    // Said once for all the pictures that arrive together: a program of a
    // thousand areas, whose pictures come one after the other, redraws its
    // surface once per batch instead of once per area (each redraw asks for
    // every area again, which made opening it take the square of its areas).
    m_ready.insert({std::get<0>(key), std::get<1>(key)});
    if (!m_readyPosted) {
        m_readyPosted = true;
        QMetaObject::invokeMethod(this, [this] { announceReady(); }, Qt::QueuedConnection);
    }
}

void AreaPreviews::announceReady()
{
    m_readyPosted = false;
    const std::set<std::pair<int, int>> ready = std::move(m_ready);
    m_ready.clear();
    for (const auto& [screen, program] : ready)
        emit previewReady(screen, program);
}

void AreaPreviews::videoReady(int request, const QImage& preview)
{
    const auto it = m_videos.find(request);
    if (it == m_videos.end())
        return;
    const VideoAsked asked = std::move(it->second);
    m_videos.erase(it);
    --m_pending;
    deliver(asked.key, asked.generation, asked.content, asAreaPicture(preview, asked.area, asked.colors, asked.pixelOrder),
            std::nullopt);
}

void AreaPreviews::clear()
{
    for (auto& [key, entry] : m_entries)
        entry.latest->store(~std::uint64_t(0));
    m_entries.clear();
    // Videos still being read answer nobody now.
    m_pending -= static_cast<int>(m_videos.size());
    m_videos.clear();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
}

void AreaPreviews::waitForIdle()
{
    while (m_pending > 0 || m_readyPosted) {
        m_pool.waitForDone(50);
        QCoreApplication::sendPostedEvents(this);
    }
}

} // namespace lv::editor
