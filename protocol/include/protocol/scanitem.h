#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lv::protocol {

// One scan configuration the operator can send to a screen's unit boards
// (one entry of the scan configuration file, offered per scanning mode).
struct tagScreenFlowItem {
    std::uint8_t ItemCode = 0;
    std::string ItemName;  // the text shown in the list
    std::string ItemNotes; // the text shown beside it
    std::array<std::uint8_t, 7> ItemParamA{};
    std::uint8_t ItemTableCount = 0; // how many of ItemTable's bytes are used
    std::array<std::uint8_t, 256> ItemTable{};
    std::array<std::uint8_t, 7> ItemParamB{};
};

} // namespace lv::protocol
