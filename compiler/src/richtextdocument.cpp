#include "compiler/richtext.h"

#include "compiler/areafile.h"
#include "compiler/pictures.h"
#include "i18n/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QThread>
#include <QUrl>

namespace lv::compiler {

namespace {

// Warnings about what a file refers to: the first few, then one for the rest.
constexpr int kListedResources = 8;

std::string shortName(const QUrl& url)
{
    QString text = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString();
    if (text.size() > 80) // a data: URL holds the whole picture
        text = text.left(77) + QStringLiteral("...");
    return text.toStdString();
}

// A data: URL's bytes: "data:[type][;base64],payload".
QByteArray dataUrlBytes(const QUrl& url)
{
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray header = encoded.mid(5, comma - 5); // after "data:"
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    return header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

} // namespace

RichTextDocument::RichTextDocument(std::string fileName, QObject* parent)
    : QTextDocument(parent), m_fileName(std::move(fileName))
{
    setUndoRedoEnabled(false); // nothing here is undone; edits need keep no copies
    holdLayout();
}

void RichTextDocument::holdLayout()
{
    // Qt lays a document out on every change once it has a layout, at
    // unlimited width while no width is set; only an empty page size stops it.
    setPageSize(QSizeF(0, 0));
}

void RichTextDocument::addWarning(std::string text)
{
    m_warnings.push_back(std::move(text));
}

void RichTextDocument::setPictureFolder(const std::filesystem::path& folder)
{
    setBaseUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()) + QLatin1Char('/')));
}

void RichTextDocument::startTimeBudget(std::chrono::milliseconds budget)
{
    m_budget = budget;
    m_deadline = Clock::now() + budget;
}

bool RichTextDocument::pastDeadline() const
{
    return m_deadline && Clock::now() >= *m_deadline;
}

void RichTextDocument::reportOvertime()
{
    if (m_overtimeReported)
        return;
    m_overtimeReported = true;
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(m_budget).count();
    addWarning(formatText(lv::tr("%1 takes more than %2 seconds to lay out: its page shows NIL."),
                          {m_fileName, QString::number(seconds, 'g', 3).toStdString()}));
}

void RichTextDocument::notShown(const QUrl& name, const std::string& why)
{
    if (m_resourceWarnings < kListedResources)
        addWarning(formatText(lv::tr("%1: %2 is not shown (%3)."), {m_fileName, shortName(name), why}));
    else if (m_resourceWarnings == kListedResources)
        addWarning(formatText(lv::tr("%1: further pictures and links are not shown either."), {m_fileName}));
    ++m_resourceWarnings;
}

QImage RichTextDocument::loadPicture(const QUrl& name, std::string& problem)
{
    std::string bytes;
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        const QByteArray data = dataUrlBytes(name);
        bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    } else {
        QString local;
        if (name.isLocalFile())
            local = name.toLocalFile();
        else if (name.scheme().isEmpty() && QDir::isAbsolutePath(name.path()))
            local = name.path();
        if (local.isEmpty()) {
            problem = lv::tr("only pictures in files on this computer are shown");
            return {};
        }
        const std::uintmax_t room =
            m_pictureBytes < kMaxRichTextPictureBytes ? kMaxRichTextPictureBytes - m_pictureBytes : 0;
        if (!readRegularFile(std::filesystem::path(local.toStdString()), room, bytes, problem))
            return {};
    }
    if (m_pictureBytes + bytes.size() > kMaxRichTextPictureBytes) {
        problem = formatText(lv::tr("the pictures of the file would be more than %1 bytes together"),
                             {std::to_string(kMaxRichTextPictureBytes)});
        return {};
    }
    m_pictureBytes += bytes.size();
    DecodedPicture picture = readPicture(bytes);
    if (picture.status == PictureStatus::OtherFormat) {
        problem = lv::tr("it is neither a BMP nor a JPEG picture");
        return {};
    }
    if (picture.status == PictureStatus::Broken || picture.image.isNull()) {
        problem = formatText(lv::tr("it is damaged or larger than %1 pixels"), {std::to_string(kMaxPagePixels)});
        return {};
    }
    const std::int64_t pixels = std::int64_t(picture.image.width()) * picture.image.height();
    if (m_picturePixels + pixels > kMaxRichTextPicturePixels) {
        problem = formatText(lv::tr("the pictures of the file would hold more than %1 pixels together"),
                             {std::to_string(kMaxRichTextPicturePixels)});
        return {};
    }
    m_picturePixels += pixels;
    return picture.image;
}

QVariant RichTextDocument::loadResource(int type, const QUrl& name)
{
    QVariant result;
    if (type == ImageResource) {
        std::string problem;
        QImage image = loadPicture(name, problem);
        if (image.isNull()) {
            notShown(name, problem);
            // Something must come back: given no picture, Qt's image handler
            // opens the named file itself.
            image = QImage(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        // As Qt's own loader does: a pixmap on the application's thread (its
        // image handler takes nothing else there), an image elsewhere.
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            result = QPixmap::fromImage(image);
        else
            result = image;
    } else {
        notShown(name, lv::tr("a rich-text file shows pictures only, it loads no style sheet or other file"));
        // Not a null value either: that would send Qt looking elsewhere.
        result = type == StyleSheetResource ? QVariant(QString()) : QVariant(QByteArray());
    }
    // Asked again for every page it is drawn on: read once.
    addResource(type, name, result);
    return result;
}

} // namespace lv::compiler
