#include "protocol/models.h"

#include <limits>

namespace lv::protocol {

int ModelIndexFromCode(int code)
{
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

std::uint32_t ColorCodeToRGB(int code)
{
    static constexpr std::uint32_t kColours[8] = {
        0x000000, // black
        0x0000FF, // red
        0x00FF00, // green
        0x00FFFF, // yellow
        0xFF0000, // blue
        0xFF00FF, // magenta
        0xFFFF00, // cyan
        0xFFFFFF, // white
    };
    return code >= 0 && code < 8 ? kColours[code] : kColours[1];
}

int ColorModeToMask(int colorMode)
{
    switch (colorMode) {
    case 2: return 3;
    case 3: return 7;
    default: return 1;
    }
}

int ColorMaskToMode(int mask)
{
    switch (mask) {
    case 3: return 2;
    case 7: return 3;
    default: return 1;
    }
}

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
