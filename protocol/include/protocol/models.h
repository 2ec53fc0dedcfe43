#pragma once

#include "protocol/colorcode.h" // the colour codes and masks of the models

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::protocol {

// The controller models. The model index is the position in the model list
// the operator picks from; the code is what Screen_control stores and what a
// request carries as DeviceType.
inline constexpr std::array<std::string_view, 2> kModelNames = {"KV-W1", "KV-W2"};
inline constexpr std::array<int, 2> kModelCodes = {81, 82};
inline constexpr int kUnknownModelCode = 254;

// 81 gives 0, 82 gives 1; an unknown code is shown as the first model.
int ModelIndexFromCode(int code);
// 0 gives 81, 1 gives 82, anything else kUnknownModelCode.
int ModelCodeFromIndex(int index);
// The first model's name for any index outside the table.
std::string_view ModelNameFromIndex(int index);

// The number formed by every decimal digit of the text in order ("COM12"
// gives 12). nullopt when the text has no digit or the number is too large.
std::optional<int> DigitsToInt(std::string_view text);

// The pieces between separators, the last piece always included: "a;b;" gives
// "a", "b" and "". An empty separator gives the whole text as one piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

} // namespace lv::protocol
