#include "document/json.h"

#include <limits>

namespace lv::doc {

namespace {

const Json* find(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

struct TooDeep {};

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

ParseResult parseDocument(std::string_view text)
{
    ParseResult result;
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, Json&) {
        if (depth > kMaxNesting && (event == nlohmann::json::parse_event_t::object_start
                                    || event == nlohmann::json::parse_event_t::array_start))
            throw TooDeep{};
        return true;
    };
    try {
        result.value = Json::parse(text.begin(), text.end(), limitDepth);
        result.ok = true;
    } catch (const TooDeep&) {
        result.error = "nested more than " + std::to_string(kMaxNesting) + " levels deep";
    } catch (const Json::exception& e) {
        // Parse errors, and numbers out of range ("1e99999"). e.what() reads
        // "[json.exception.parse_error.101] parse error at line 3, column 7: ..."
        std::string what = e.what();
        const auto pos = what.find("] ");
        result.error = pos == std::string::npos ? what : what.substr(pos + 2);
    }
    return result;
}

std::string dumpDocument(const Json& document)
{
    return document.dump(4, ' ', true, nlohmann::json::error_handler_t::replace);
}

} // namespace lv::doc
