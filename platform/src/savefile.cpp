#include "platform/savefile.h"

#include "i18n/translate.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fstream>
#include <system_error>

namespace lv::platform {

static QString toQString(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

std::string saveFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    // QSaveFile writes "<name>.XXXXXX" beside the target, syncs it on commit and
    // renames it into place (ReplaceFile on Windows, rename(2) here).
    QSaveFile file(toQString(target));
    if (!file.open(QIODevice::WriteOnly))
        return target.string() + ": " + file.errorString().toStdString();
    const qint64 written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        file.commit();
        return target.string() + ": " + reason;
    }
    if (!file.commit())
        return target.string() + ": " + file.errorString().toStdString();
    return {};
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error,
                   std::uintmax_t maxBytes)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path.string() + ": " + ec.message();
        return false;
    }
    if (size > maxBytes) {
        error = formatText(tr("%1: the file is %2 bytes, more than the %3 bytes a document may have."),
                           {path.string(), std::to_string(size), std::to_string(maxBytes)});
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = formatText(tr("%1 cannot be read."), {path.string()});
        return false;
    }
    bytes.assign(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return true;
}

} // namespace lv::platform
