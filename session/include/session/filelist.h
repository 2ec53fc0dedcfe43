#pragma once

#include "document/json.h"
#include "session/areasettings.h"
#include "platform/result.h"

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace lv::session {

// The rules of an area's file list that the pages only call: which files the
// program file gets pages for, which file is selected after a delete, and the
// name of a new text file.

// Whether the program file gets pages for a file of this "File_Style" (plain
// and rich text, .BMP, .JPG). A .GIF, a .JPEG or an unknown kind is listed and
// previewed but sends nothing.
bool fileKindCompiles(int fileStyle);
// The same by the file's name.
bool fileCompiles(const std::string& fileName);

// Whether a double click opens the file in the text editor window: plain
// text ("File_Style" 5, "File_ShowStyle" 0) only.
bool opensInTextEditor(const doc::Json& file);
// The first file of the area's list that opens in the text editor; -1 when none does.
int firstTextEditorFile(const doc::Json& area);

// The list line of a file: its name, marked when the program file gets no
// pages for it.
QString fileListLine(const doc::Json& file);

// Whether a file record names a file that is not there now (a share that is
// not mounted, a USB stick that is not plugged in). Its record stays: a send
// sends its placeholder page, and it plays again once the file is back.
bool fileMissing(const doc::Json& file);
// The files of a program's picture/text and dynamic areas that are missing,
// as their records name them, in order.
std::vector<std::string> missingProgramFiles(const doc::Json& program);

// The row "Up", "Down" and "Delete" act on: the selected one, the first when
// none is selected, and -1 (do nothing) when the list is empty. After a
// delete, fileSelectedAfterRemoval (areasettings.h) gives the new selection.
int rowForOperation(int fileCount, int selected);

// "Up", "Down" and "Delete" on an area's list with a selected row: the area
// afterwards and the row then selected (-1: none). An empty list is left as
// it is. A delete removes the record only; the file on disk stays.
enum class FileOperation { Up, Down, Delete };
struct FileListEdit {
    doc::Json area;
    int selected = -1;
};
FileListEdit applyFileOperation(doc::Json area, FileOperation operation, int selected);

// A new text file in the Documents folder: "<word><address>_<number>.txt",
// the running number moved on past every name a file already has, so that a
// new file never takes (and empties) an existing one. counter is the stored
// running number; it is left at the number after the one used.
std::filesystem::path newTextFileName(const std::filesystem::path& documents, const std::string& word, int address,
                                      int& counter);

// ---- The text editor window's file ----

// The bytes the editor writes: FF FE, then the text as UTF-16 little-endian,
// lines separated by CR LF, no line break added after the last line.
std::string editorFileBytes(const QString& text);

// What the editor shows of a file's bytes: the byte-order mark decides the
// encoding (FF FE, FE FF, EF BB BF; none: the system code page), and line
// ends become '\n'.
QString editorTextFromBytes(std::string_view bytes);

// The file of one text editor window. A new file is written (empty) at once;
// an existing one is read, and written back only when its text changed. A
// file that could not be read is never written: the operator's file stays as
// it was, whatever the window holds.
class EditorTextFile {
public:
    // Opens the file; the error (translated) says why it could not be read or created.
    static EditorTextFile open(const std::filesystem::path& path, bool exists);

    const QString& text() const { return m_text; }
    bool readable() const { return m_readable; }
    const std::string& error() const { return m_error; }
    const std::filesystem::path& path() const { return m_path; }

    // Saves the text through the safe save when it differs from the file's.
    // Returns the reason when the save failed; nothing is lost then, the
    // file keeps its previous bytes.
    Status save(const QString& text);

private:
    std::filesystem::path m_path;
    QString m_text;
    bool m_readable = false;
    std::string m_error;
};

} // namespace lv::session
