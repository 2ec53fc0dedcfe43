#pragma once

// Little-endian writing and bounds-checked reading, shared by the builders
// and decoders of this library.

#include "protocol/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv::protocol::detail {

inline void put8(Bytes& out, unsigned value) { out.push_back(static_cast<std::uint8_t>(value)); }

inline void putLe16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void putLe32(Bytes& out, std::uint32_t value)
{
    putLe16(out, value);
    putLe16(out, value >> 16);
}

inline void putBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Text cut or padded to exactly width bytes.
inline void putFixed(Bytes& out, std::string_view text, std::size_t width, std::uint8_t pad)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad);
}

inline void putName(Bytes& out, std::string_view name) { putFixed(out, name, 4, 0); }

inline std::optional<std::uint32_t> readLe16(ByteView data, std::size_t at)
{
    if (data.size() < 2 || at > data.size() - 2)
        return std::nullopt;
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8;
}

inline std::optional<std::uint32_t> readLe32(ByteView data, std::size_t at)
{
    if (data.size() < 4 || at > data.size() - 4)
        return std::nullopt;
    return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16
        | std::uint32_t(data[at + 3]) << 24;
}

// Appends the CRC of everything in out, low byte first.
void appendCrc(Bytes& out);

} // namespace lv::protocol::detail
