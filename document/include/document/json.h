#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace lv::doc {

// Documents keep their keys in the order they were written: the creation
// templates fix that order, and a document read and saved again stays as it was.
using Json = nlohmann::ordered_json;

// Reading keys the way every part of the program does: a missing key, or one
// of another JSON type, reads as 0, false or the empty string.
std::int64_t readInt64(const Json& record, std::string_view key);
int readInt(const Json& record, std::string_view key);
// Edits write true/false, creation templates 0/-1; any non-zero number is true.
bool readBool(const Json& record, std::string_view key);
std::string readString(const Json& record, std::string_view key);
// The array under key, or nullptr when it is missing or not an array.
const Json* readArray(const Json& record, std::string_view key);
Json* readArray(Json& record, std::string_view key);

// Documents nest a few levels deep; anything deeper than this is not one of
// ours and is refused before it can exhaust the stack of a recursive walk.
inline constexpr int kMaxNesting = 64;

struct ParseResult {
    bool ok = false;
    Json value;
    std::string error; // where and why, for the operator
    // The memory for the document ran out: the caller says the file is too
    // large (platform::tooLargeText), as for a file beyond the size limit.
    bool outOfMemory = false;
};

// Strict JSON, at most kMaxNesting levels.
ParseResult parseDocument(std::string_view text);

// The stored form: indented by four blanks, every character outside ASCII
// written as \uXXXX (so documents are plain ASCII), invalid UTF-8 replaced.
std::string dumpDocument(const Json& document);

} // namespace lv::doc
