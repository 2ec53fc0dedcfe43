#pragma once

#include <cstdint>
#include <vector>

namespace lv::compiler {

// Program files, pages and records are plain byte strings.
using Bytes = std::vector<std::uint8_t>;

} // namespace lv::compiler
