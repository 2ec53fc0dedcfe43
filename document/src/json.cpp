#include "document/json.h"

#include "i18n/translate.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace lv::doc {

namespace {

const Json* find(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

} // namespace

std::int64_t readInt64(const Json& record, std::string_view key)
{
    const Json* value = find(record, key);
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->is_number_unsigned()
            ? static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(),
                                                                std::numeric_limits<std::int64_t>::max()))
            : value->get<std::int64_t>();
    if (value->is_boolean())
        return value->get<bool>() ? -1 : 0;
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!(d == d) || d >= 9.2e18 || d <= -9.2e18)
            return 0;
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

int readInt(const Json& record, std::string_view key)
{
    // Used as 32-bit, as the controllers and the dialogs do.
    return static_cast<int>(static_cast<std::uint32_t>(readInt64(record, key)));
}

bool readBool(const Json& record, std::string_view key)
{
    const Json* value = find(record, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return readInt64(record, key) != 0;
}

std::string readString(const Json& record, std::string_view key)
{
    const Json* value = find(record, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

const Json* readArray(const Json& record, std::string_view key)
{
    const Json* value = find(record, key);
    return value && value->is_array() ? value : nullptr;
}

Json* readArray(Json& record, std::string_view key)
{
    return const_cast<Json*>(readArray(static_cast<const Json&>(record), key));
}

namespace {

// Builds the document as nlohmann's own DOM parser does, and refuses what that
// parser would take silently: a key that occurs twice in one object (it keeps
// the last value in the first key's place, where the fast reader of program
// documents sees the first) and nesting deeper than kMaxNesting.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DocumentBuilder(Json& root) : m_root(root) {}

    bool null() { place(nullptr); return true; }
    bool boolean(bool value) { place(value); return true; }
    bool number_integer(number_integer_t value) { place(value); return true; }
    bool number_unsigned(number_unsigned_t value) { place(value); return true; }
    bool number_float(number_float_t value, const string_t&) { place(value); return true; }
    bool string(string_t& value) { place(std::move(value)); return true; }
    bool binary(binary_t& value) { place(Json::binary(std::move(value))); return true; }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { m_open.pop_back(); return true; }
    bool end_array() { m_open.pop_back(); return true; }

    bool key(string_t& key)
    {
        ++m_keysSeen;
        Json::object_t& object = m_open.back()->get_ref<Json::object_t&>();
        for (const auto& member : object)
            if (member.first == key) {
                m_duplicateKey = std::move(key);
                return false;
            }
        object.emplace_back(std::move(key), nullptr);
        m_slot = &object.back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 7: ..."
        const std::string what = e.what();
        const auto cut = what.find("] ");
        m_error = cut == std::string::npos ? what : what.substr(cut + 2);
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    const std::string& error() const { return m_error; }
    const std::optional<std::string>& duplicateKey() const { return m_duplicateKey; }
    std::size_t keysSeen() const { return m_keysSeen; }

private:
    template <typename Value>
    Json* place(Value&& value)
    {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(value));
            return &m_root;
        }
        Json& container = *m_open.back();
        if (container.is_array()) {
            Json::array_t& array = container.get_ref<Json::array_t&>();
            array.emplace_back(std::forward<Value>(value));
            return &array.back();
        }
        *m_slot = Json(std::forward<Value>(value));
        return m_slot;
    }

    bool open(Json::value_t kind)
    {
        if (m_open.size() > static_cast<std::size_t>(kMaxNesting)) {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back(place(kind));
        return true;
    }

    Json& m_root;
    // The open arrays and objects. Only the innermost one grows, so the
    // pointers to those around it stay valid.
    std::vector<Json*> m_open;
    Json* m_slot = nullptr; // the value of the key just read
    bool m_tooDeep = false;
    std::string m_error;
    std::optional<std::string> m_duplicateKey;
    std::size_t m_keysSeen = 0;
};

// Line and column (from 1, in bytes) of a position in the text, as the JSON
// parser counts them in its own messages.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset)
{
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {line, offset - lineStart + 1};
}

// Where the n-th key (from 1) of a document starts: the n-th string followed by
// a colon. Only asked about text the parser has read up to that key, so the
// strings there are well formed.
std::size_t keyOffset(std::string_view text, std::size_t n)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"')
            continue;
        const std::size_t start = i;
        for (++i; i < text.size() && text[i] != '"'; ++i)
            if (text[i] == '\\')
                ++i;
        std::size_t after = i + 1;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t' || text[after] == '\n'
                                       || text[after] == '\r'))
            ++after;
        if (after < text.size() && text[after] == ':' && ++seen == n)
            return start;
    }
    return text.size();
}

std::string atPosition(std::string_view text, std::size_t offset, const std::string& what)
{
    const auto [line, column] = lineAndColumn(text, offset);
    return formatText(tr("line %1, column %2: %3"), {std::to_string(line), std::to_string(column), what});
}

// Address space set aside while a tree is built, up to this much.
constexpr std::size_t kParseReserveBytes = std::size_t(16) << 20;

ParseResult parseOrThrow(std::string_view text)
{
    ParseResult result;
    // When the memory runs out while the tree is built, this is given back
    // first: taking the half-built tree down allocates too (the JSON library
    // flattens it onto a stack), and running out there would end the program.
    std::unique_ptr<char[]> reserve(new (std::nothrow) char[std::min(text.size(), kParseReserveBytes) + 1]);
    DocumentBuilder builder(result.value);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::bad_alloc&) {
        reserve.reset();
        result.value = Json();
        throw;
    }
    reserve.reset();
    if (parsed) {
        // The parser takes a NUL byte for the end of the text, so whatever
        // follows one would be dropped without a word at the next save.
        if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
            result.value = Json();
            result.error = atPosition(text, nul, tr("there is more after the end of the document"));
            return result;
        }
        result.ok = true;
        return result;
    }
    result.value = Json();
    if (builder.tooDeep())
        result.error = "nested more than " + std::to_string(kMaxNesting) + " levels deep";
    else if (builder.duplicateKey())
        result.error = atPosition(text, keyOffset(text, builder.keysSeen()),
                                  formatText(tr("the key \"%1\" occurs twice in the same record"),
                                             {*builder.duplicateKey()}));
    else
        result.error = builder.error();
    return result;
}

} // namespace

ParseResult parseDocument(std::string_view text)
{
    try {
        return parseOrThrow(text);
    } catch (const std::bad_alloc&) {
        ParseResult result;
        result.outOfMemory = true;
        result.error = "out of memory";
        return result;
    }
}

std::string dumpDocument(const Json& document)
{
    return document.dump(4, ' ', true, nlohmann::json::error_handler_t::replace);
}

} // namespace lv::doc
