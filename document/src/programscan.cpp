#include "programscan.h"

#include "i18n/translate.h"
#include "platform/savefile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <limits>
#include <system_error>

namespace lv::doc::detail {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;


bool isNumberOrBool(element value)
{
    switch (value.type()) {
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
    case element_type::BOOL:
        return true;
    default:
        return false;
    }
}

// The same readings as readInt / readBool / readString on a parsed document.
std::int64_t int64Of(element value)
{
    switch (value.type()) {
    case element_type::INT64: return value.get_int64().value_unsafe();
    case element_type::UINT64: {
        const std::uint64_t u = value.get_uint64().value_unsafe();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    case element_type::DOUBLE: {
        const double d = value.get_double().value_unsafe();
        return (!(d == d) || d >= 9.2e18 || d <= -9.2e18) ? 0 : static_cast<std::int64_t>(d);
    }
    case element_type::BOOL: return value.get_bool().value_unsafe() ? -1 : 0;
    default: return 0;
    }
}

class Reader {
public:
    Reader(ProgramDocumentScan& scan) : m_scan(scan) {}

    bool field(element record, const char* key, element& out)
    {
        return record.get_object().value_unsafe()[key].get(out) == simdjson::SUCCESS;
    }
    int integer(element record, const char* key, const std::string& where)
    {
        element value;
        if (!field(record, key, value))
            return 0;
        if (!isNumberOrBool(value)) {
            mistyped(where, key, "0");
            return 0;
        }
        return static_cast<int>(static_cast<std::uint32_t>(int64Of(value)));
    }
    bool boolean(element record, const char* key, const std::string& where)
    {
        element value;
        if (!field(record, key, value))
            return false;
        if (!isNumberOrBool(value)) {
            mistyped(where, key, "0");
            return false;
        }
        return value.is_bool() ? value.get_bool().value_unsafe() : int64Of(value) != 0;
    }
    std::string string(element record, const char* key, const std::string& where)
    {
        element value;
        if (!field(record, key, value))
            return {};
        if (!value.is_string()) {
            mistyped(where, key, "\"\"");
            return {};
        }
        return std::string(value.get_string().value_unsafe());
    }
    bool array(element record, const char* key, const std::string& where, simdjson::dom::array& out)
    {
        element value;
        if (!field(record, key, value))
            return false;
        if (!value.is_array()) {
            mistyped(where, key, "[]");
            return false;
        }
        out = value.get_array().value_unsafe();
        return true;
    }
    // File names are read without complaint: a record without one is a file that is gone.
    std::string quietString(element record, const char* key)
    {
        if (!record.is_object())
            return {};
        element value;
        if (!field(record, key, value) || !value.is_string())
            return {};
        return std::string(value.get_string().value_unsafe());
    }

private:
    void mistyped(const std::string& where, const char* key, const char* reads)
    {
        m_scan.warnings.push_back(
            formatText(tr("%1: \"%2\" holds a value of the wrong type; it reads as %3."), {where, key, reads}));
    }
    ProgramDocumentScan& m_scan;
};

// simdjson keeps every member of an object, a repeated key too, and a look-up
// finds the first one; the full reader refuses such a document. The first look
// must refuse it as well, or the tree would show one value and the document
// built later hold another. Records of one kind have the same keys in the same
// order (every file record, every area), so a key list found free of repeats is
// remembered per depth, and an object with exactly those keys needs no sorting.
class RepeatedKeys {
public:
    RepeatedKeys() : m_known(static_cast<size_t>(kMaxNesting) + 2) {}

    bool in(element value, size_t depth = 0)
    {
        if (value.is_array()) {
            const simdjson::dom::array items = value.get_array().value_unsafe();
            for (element item : items)
                if (in(item, depth + 1))
                    return true;
            return false;
        }
        if (!value.is_object())
            return false;
        const simdjson::dom::object object = value.get_object().value_unsafe();
        const size_t slot = std::min(depth, m_known.size() - 1);
        size_t count = 0;
        bool asKnown = true;
        for (const simdjson::dom::key_value_pair member : object) {
            const std::vector<std::string_view>& known = m_known[slot];
            if (asKnown && (count >= known.size() || known[count] != member.key))
                asKnown = false;
            ++count;
            if (in(member.value, depth + 1))
                return true;
        }
        if (asKnown && count == m_known[slot].size())
            return false;
        std::vector<std::string_view>& known = m_known[slot];
        known.clear();
        for (const simdjson::dom::key_value_pair member : object)
            known.push_back(member.key);
        m_sorted.assign(known.begin(), known.end());
        std::sort(m_sorted.begin(), m_sorted.end());
        if (std::adjacent_find(m_sorted.begin(), m_sorted.end()) != m_sorted.end()) {
            known.clear();
            return true;
        }
        return false;
    }

private:
    std::vector<std::vector<std::string_view>> m_known;
    std::vector<std::string_view> m_sorted;
};

std::string position(const char* array, size_t index)
{
    return std::string(array) + "[" + std::to_string(index) + "]";
}

void summarise(element root, ProgramDocumentScan& scan)
{
    Reader read(scan);
    simdjson::dom::array programs;
    element project;
    if (!root.is_object() || !read.field(root, "Project", project) || !project.is_array()) {
        scan.result = ProgramDocumentScan::Result::NoProjectArray;
        return;
    }
    programs = project.get_array().value_unsafe();
    size_t p = 0;
    for (element program : programs) {
        ProgramScan ps;
        const std::string where = position("Project", p);
        if (!program.is_object()) {
            ps.isRecord = false;
            scan.warnings.push_back(
                formatText(tr("%1 is not a program; it is left out and dropped at the next save."), {where}));
            scan.programs.push_back(std::move(ps));
            ++p;
            continue;
        }
        ps.name = read.string(program, "Pro_name", where);
        ps.checked = read.boolean(program, "Pro_SelectStatus", where);
        ps.showStyle = read.integer(program, "Pro_showstyle", where);
        simdjson::dom::array areas;
        if (read.array(program, "Pro_lstArea", where, areas)) {
            size_t a = 0;
            for (element area : areas) {
                AreaScan as;
                const std::string areaWhere = where + "." + position("Pro_lstArea", a);
                if (!area.is_object()) {
                    as.isRecord = false;
                    scan.warnings.push_back(
                        formatText(tr("%1 is not an area; it is left out and dropped at the next save."), {areaWhere}));
                } else {
                    as.type = read.integer(area, "Area_type", areaWhere);
                    as.name = read.string(area, "Area_Name", areaWhere);
                    simdjson::dom::array files;
                    as.hasFileList = read.array(area, "Area_lstfile", areaWhere, files);
                    if (as.hasFileList)
                        for (element file : files)
                            as.fileNames.push_back(read.quietString(file, "File_Name"));
                }
                ps.areas.push_back(std::move(as));
                ++a;
            }
        }
        scan.programs.push_back(std::move(ps));
        ++p;
    }
}

// The bytes of a document whose text is not kept are read into one buffer per
// thread, reused from file to file: a fresh allocation per document made the
// kernel hand out and clear every page again, a third of a large load.
struct ReadBuffer {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
};

// Larger buffers are given back after use rather than held for the whole run.
constexpr size_t kKeptBufferBytes = size_t(16) << 20;

bool readFile(const std::filesystem::path& path, ProgramDocumentScan& scan, bool keepText, ReadBuffer& buffer,
              simdjson::padded_string_view& view)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        scan.error = path.string() + ": " + ec.message();
        return false;
    }
    if (size > platform::kMaxDocumentBytes) {
        scan.error = platform::tooLargeText(path, size, platform::kMaxDocumentBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const auto length = static_cast<size_t>(size);
    char* target = nullptr;
    if (keepText) {
        scan.text = simdjson::padded_string(length);
        target = scan.text.data();
        if (!target)
            throw std::bad_alloc(); // the fast reader's buffer gives null when memory runs out
    } else {
        if (buffer.capacity < length + simdjson::SIMDJSON_PADDING) {
            buffer.capacity = std::max<size_t>(length + simdjson::SIMDJSON_PADDING, 64 * 1024);
            buffer.data = std::make_unique_for_overwrite<char[]>(buffer.capacity);
        }
        target = buffer.data.get();
    }
    if (!in || !in.read(target, static_cast<std::streamsize>(length)) || in.gcount() != static_cast<std::streamsize>(length)) {
        scan.error = formatText(tr("%1 cannot be read."), {path.string()});
        return false;
    }
    if (keepText) {
        view = simdjson::padded_string_view(scan.text.data(), length, length + simdjson::SIMDJSON_PADDING);
    } else {
        std::memset(target + length, 0, simdjson::SIMDJSON_PADDING);
        view = simdjson::padded_string_view(target, length, buffer.capacity);
    }
    scan.size = length;
    scan.modified = std::filesystem::last_write_time(path, ec);
    return true;
}

} // namespace

namespace {

ProgramDocumentScan scanOrThrow(const std::filesystem::path& path, bool keepText);

} // namespace

ProgramDocumentScan scanProgramDocument(const std::filesystem::path& path, bool keepText)
{
    // Scans run on worker threads, where an exception would end the program:
    // memory running out is said the way a file beyond the limit is.
    try {
        return scanOrThrow(path, keepText);
    } catch (const std::bad_alloc&) {
        ProgramDocumentScan scan;
        scan.result = ProgramDocumentScan::Result::Unreadable;
        std::error_code ec;
        scan.error = platform::tooLargeText(path, std::filesystem::file_size(path, ec), platform::kMaxDocumentBytes);
        return scan;
    }
}

namespace {

ProgramDocumentScan scanOrThrow(const std::filesystem::path& path, bool keepText)
{
    ProgramDocumentScan scan;
    thread_local ReadBuffer buffer;
    struct GiveBackLarge {
        ReadBuffer& buffer;
        ~GiveBackLarge()
        {
            if (buffer.capacity > kKeptBufferBytes)
                buffer = ReadBuffer();
        }
    } giveBack{buffer};
    simdjson::padded_string_view padded;
    if (!readFile(path, scan, keepText, buffer, padded)) {
        scan.result = ProgramDocumentScan::Result::Unreadable;
        return scan;
    }
    thread_local simdjson::dom::parser parser;
    const std::string_view text(padded.data(), padded.size());
    // The fast reader says when its memory runs out rather than throwing:
    // said as a document too large, like every allocation that fails here.
    if (parser.capacity() < text.size() || parser.max_depth() != static_cast<size_t>(kMaxNesting + 1))
        if (parser.allocate(std::max<size_t>(text.size(), 4096), kMaxNesting + 1) != simdjson::SUCCESS)
            throw std::bad_alloc();
    element root;
    const simdjson::error_code parsed = parser.parse(padded).get(root);
    if (parsed == simdjson::MEMALLOC)
        throw std::bad_alloc();
    const bool fast = parsed == simdjson::SUCCESS;
    if (fast && !RepeatedKeys().in(root)) {
        summarise(root, scan);
        return scan;
    }
    // The fast reader refuses a few documents the strict one takes (integers
    // beyond 64 bits), and the strict one says where a broken document breaks,
    // a repeated key included.
    ParseResult strict = parseDocument(text);
    if (strict.outOfMemory)
        throw std::bad_alloc();
    if (!strict.ok) {
        scan.result = ProgramDocumentScan::Result::NotJson;
        scan.error = strict.error;
        return scan;
    }
    const simdjson::padded_string normalised(strict.value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    if (normalised.data() == nullptr || parser.allocate(std::max<size_t>(normalised.size(), 4096), kMaxNesting + 1) != simdjson::SUCCESS)
        throw std::bad_alloc();
    if (const simdjson::error_code again = parser.parse(normalised).get(root); again != simdjson::SUCCESS) {
        if (again == simdjson::MEMALLOC)
            throw std::bad_alloc();
        scan.result = ProgramDocumentScan::Result::NotJson;
        scan.error = "cannot be read by the fast reader";
        return scan;
    }
    summarise(root, scan);
    return scan;
}

} // namespace

} // namespace lv::doc::detail
