#pragma once

#include "protocol/bytes.h"

#include <array>
#include <cstdint>

namespace lv::sim {

// The two bytes that, put where a CRC-16/ARC computation stands at
// crcBefore and followed by `after`, make it end at `target`. Any target can
// be reached: two consecutive bytes span every value of a 16-bit CRC.
std::array<std::uint8_t, 2> spareBytesForCrc(std::uint16_t crcBefore, protocol::ByteView after, std::uint16_t target);

} // namespace lv::sim
