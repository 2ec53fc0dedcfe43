/*
 * Supports an area's file list: whether a file kind is compiled for the screen, which files are
 * missing on disk, how each list line reads, and moving or deleting a file while keeping a
 * sensible selection. It also names, writes and reads the text files that the built-in editor
 * opens. EditorTextFile opens one such file and later saves edits to it, but only if it was read
 * successfully.
 */
#include "session/filelist.h"

#include "compiler/limits.h"
#include "compiler/pages.h"
#include "document/identifiers.h"
#include "i18n/translate.h"
#include "platform/codepage.h"
#include "platform/savefile.h"
#include "platform/storedpath.h"
#include "document/templates.h"

#include <algorithm>
#include <system_error>

namespace lv::session {

bool fileKindCompiles(int fileStyle)
{
    // A file kind compiles when the standard page builder set has a builder for its style.
    return compiler::PageBuilderSet::standard().find(fileStyle) != nullptr;
}

bool fileCompiles(const std::string& fileName)
{
    return fileKindCompiles(doc::fileStyleFromName(fileName));
}

bool opensInTextEditor(const doc::Json& file)
{
    // Only style 5 with show style 0 opens in the text editor.
    return doc::readInt(file, "File_Style") == 5 && doc::readInt(file, "File_ShowStyle") == 0;
}

int firstTextEditorFile(const doc::Json& area)
{
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    // Returns the first matching index, or -1 when nothing matches or the area has no list.
    for (size_t i = 0; files && i < files->size(); ++i)
        if (opensInTextEditor((*files)[i]))
            return static_cast<int>(i);
    return -1;
}

QString fileListLine(const doc::Json& file)
{
    QString line = QString::fromStdString(doc::readString(file, "File_Name"));
    if (fileMissing(file))
        line += QStringLiteral("  [") + QString::fromStdString(tr("missing")) + QStringLiteral("]");
    if (!fileKindCompiles(doc::readInt(file, "File_Style")))
        line += QStringLiteral("  [") + QString::fromStdString(tr("not sent to the screen")) + QStringLiteral("]");
    return line;
}

bool fileMissing(const doc::Json& file)
{
    const std::string stored = doc::readString(file, "File_Name");
    // A file entry with an empty name is never reported as missing.
    if (stored.empty())
        return false;
    std::error_code ec;
    // A file counts as missing only when the check succeeded and found nothing; a failed check
    // reports the file as present.
    return !std::filesystem::exists(platform::storedPathToNative(stored), ec) && !ec;
}

std::vector<std::string> missingProgramFiles(const doc::Json& program)
{
    std::vector<std::string> missing;
    const doc::Json* areas = doc::readArray(program, "Pro_lstArea");
    if (!areas)
        return missing;
    for (const doc::Json& area : *areas) {
        const int type = doc::readInt(area, "Area_type");
        // Only picture-text and dynamic areas are searched.
        if (type != doc::PictureTextArea && type != doc::DynamicArea)
            continue;
        if (const doc::Json* files = doc::readArray(area, "Area_lstfile"))
            for (const doc::Json& file : *files)
                if (fileMissing(file))
                    missing.push_back(doc::readString(file, "File_Name"));
    }
    return missing;
}

int rowForOperation(int fileCount, int selected)
{
    if (fileCount <= 0)
        return -1;
    // With 3 files, selected -1 gives row 0 and 7 gives row 2. An empty list gives -1, so no
    // operation runs.
    return selected < 0 ? 0 : std::min(selected, fileCount - 1);
}

FileListEdit applyFileOperation(doc::Json area, FileOperation operation, int selected)
{
    const doc::Json* files = doc::readArray(area, "Area_lstfile");
    const int count = files ? static_cast<int>(files->size()) : 0;
    const int row = rowForOperation(count, selected);
    if (row < 0)
        return {std::move(area), -1};
    switch (operation) {
    case FileOperation::Up:
        // Moving up from row 0 keeps the selection at 0, and moving down from the last row keeps
        // it on the last row.
        return {moveAreaFile(std::move(area), row, false), std::max(row - 1, 0)};
    case FileOperation::Down:
        return {moveAreaFile(std::move(area), row, true), std::min(row + 1, count - 1)};
    case FileOperation::Delete:
        return {removeAreaFile(std::move(area), row), fileSelectedAfterRemoval(count, row)};
    }
    // This is reached only for an operation value outside the enum; the area comes back unchanged.
    return {std::move(area), row};
}

std::filesystem::path newTextFileName(const std::filesystem::path& documents, const std::string& word, int address,
                                      int& counter)
{
    // The counter is a signed setting: a damaged Setup.ini may hold anything.
    int number = std::max(counter, 0);
    // Example: word "Text", address 3 and counter 5 try Text3_5.txt first. If that is taken they
    // try Text3_6.txt, and the counter is left at 7.
    for (;;) {
        const std::filesystem::path candidate =
            documents / (word + std::to_string(address) + "_" + std::to_string(number) + ".txt");
        std::error_code ec;
        // Anything at the name (a file, a folder, a dangling link) keeps it.
        if (std::filesystem::symlink_status(candidate, ec).type() != std::filesystem::file_type::not_found) {
            ++number;
            continue;
        }
        counter = number + 1;
        return candidate;
    }
}

std::string editorFileBytes(const QString& text)
{
    QString lines = text;
    // CRLF becomes LF first, so the last replace cannot double it, and a lone CR also becomes LF.
    // For example, "a\rb\r\nc" ends up as "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // A two-byte header comes first, then each UTF-16 unit with its low byte first. The reserve
    // covers the header plus two bytes per unit.
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + static_cast<std::size_t>(lines.size()) * 2);
    for (const QChar c : lines) {
        const char16_t u = c.unicode();
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

QString editorTextFromBytes(std::string_view bytes)
{
    // Lines come back with LF only, the reverse of editorFileBytes.
    QString text = compiler::textFileText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

EditorTextFile EditorTextFile::open(const std::filesystem::path& path, bool exists)
{
    EditorTextFile f;
    f.m_path = path;
    std::error_code ec;
    // When the caller passes exists as true, the disk check is skipped and the file is read.
    if (!exists && !std::filesystem::exists(path, ec)) {
        // A new file holds the empty text at once, as the list already names it.
        const std::string error = platform::saveFileAtomically(path, editorFileBytes({}));
        f.m_readable = error.empty();
        f.m_error = error;
        return f;
    }
    std::string bytes, error;
    // The read is capped at kMaxTextFileBytes. On failure m_readable stays false, so save refuses
    // to overwrite text that was never loaded.
    if (!platform::readWholeFile(path, bytes, error, compiler::kMaxTextFileBytes)) {
        f.m_error = error;
        return f;
    }
    f.m_text = editorTextFromBytes(bytes);
    f.m_readable = true;
    return f;
}

Status EditorTextFile::save(const QString& text)
{
    if (!m_readable)
        return fail(formatText(tr("%1 could not be read, so it is not written."), {m_path.filename().string()}));
    // Unchanged text is not rewritten. m_text is updated only after a successful write, so a
    // failed save is tried again on the next call.
    if (text == m_text)
        return {};
    if (std::string error = platform::saveFileAtomically(m_path, editorFileBytes(text)); !error.empty())
        return fail(error);
    m_text = text;
    return {};
}

} // namespace lv::session
