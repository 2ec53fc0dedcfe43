/*
 * Maps controller model codes to positions in the kModelCodes and kModelNames tables and back,
 * with fallbacks for unknown input. Also holds two text helpers: reading the digits out of a text
 * and splitting a text at a separator.
 */
#include "protocol/models.h"

#include <limits>

namespace lv::protocol {

int ModelIndexFromCode(int code)
{
    // A code not in the table gives index 0, so it reads as the first model.
    for (std::size_t i = 0; i < kModelCodes.size(); ++i)
        if (kModelCodes[i] == code)
            return static_cast<int>(i);
    return 0;
}

int ModelCodeFromIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(kModelCodes.size()))
        return kUnknownModelCode;
    return kModelCodes[static_cast<std::size_t>(index)];
}

std::string_view ModelNameFromIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(kModelNames.size()))
        return kModelNames[0];
    return kModelNames[static_cast<std::size_t>(index)];
}

// Non-digits are skipped, so "v1.2" gives 12. A text with no digits gives nullopt, and so does one
// whose digits pass the largest int.
std::optional<int> DigitsToInt(std::string_view text)
{
    bool any = false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        any = true;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return static_cast<int>(value);
}

// An empty separator returns the whole text as one piece. Empty fields are kept: "a..b" split at
// "." gives "a", "", "b", and an empty text gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos; from = at + separator.size())
        pieces.emplace_back(text.substr(from, at - from));
    pieces.emplace_back(text.substr(from));
    return pieces;
}

} // namespace lv::protocol
