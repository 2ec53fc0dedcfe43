#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lv::protocol {

// Everything that travels to or from a controller is a plain byte string.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

} // namespace lv::protocol
