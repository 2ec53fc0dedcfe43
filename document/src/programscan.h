#pragma once

// A fast first look at a program document: what the screen tree needs (program
// and area names, kinds, check marks, file names) without building the whole
// document in memory. A large project holds hundreds of megabytes of program
// documents; building every one as an editable tree at start would keep the
// operator waiting for seconds, so that happens for a document when it is
// first used.

#include "document/json.h"

#include <simdjson.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::doc::detail {

struct AreaScan {
    bool isRecord = true; // false: not a JSON object
    int type = 0;
    std::string name;
    bool hasFileList = false;
    std::vector<std::string> fileNames; // "File_Name" of each file record, "" when there is none
};

struct ProgramScan {
    bool isRecord = true;
    std::string name;
    bool checked = false;
    int showStyle = 0;
    std::vector<AreaScan> areas;
};

struct ProgramDocumentScan {
    enum class Result { Ok, Unreadable, NotJson, NoProjectArray };
    Result result = Result::Ok;
    std::string error;                  // Unreadable, NotJson: what and where
    simdjson::padded_string text;       // the document as read, when kept for building it later
    std::uintmax_t size = 0;            // the file's size and time when it was read
    std::filesystem::file_time_type modified{};
    std::vector<ProgramScan> programs;
    std::vector<std::string> warnings;  // keys of the wrong type, as for the operator
};

// What the load decided for a document that is built later: records to leave
// out and files to drop or find again, by their positions in the file as read.
struct FileEdit {
    size_t program;
    size_t area;
    size_t file;
    std::optional<std::string> newName; // none: the file is gone
};

struct PendingDocument {
    simdjson::padded_string text;
    // The file, to name in what its reading reports and, when the text is not
    // kept, to read again; and what it was like when scanned, so that a file
    // changed in between is noticed.
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool textDropped = false;
    std::vector<ProgramScan> programs;
    std::vector<size_t> erasePrograms;
    std::vector<std::pair<size_t, size_t>> eraseAreas;
    std::vector<FileEdit> fileEdits; // in document order
};

// Safe to call from several threads at once. Without keepText the scan holds
// no text: the document is read again when it is built.
ProgramDocumentScan scanProgramDocument(const std::filesystem::path& path, bool keepText);

} // namespace lv::doc::detail
