#pragma once

// Little-endian numbers in byte strings: every multi-byte number the
// controllers read or write is stored low byte first. The one set of these
// helpers for the codec, the compiler's program files and the virtual
// controller.

#include "protocol/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv::protocol {

// ---- Writing at the end ----

// Values wider than the field keep their low bytes: that is how the formats
// store values that only say something (play lengths, dates, sizes).
inline void put8(Bytes& out, std::uint64_t value) { out.push_back(static_cast<std::uint8_t>(value)); }

inline void putLe16(Bytes& out, std::uint64_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void putLe32(Bytes& out, std::uint64_t value)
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

// A controller file name: four bytes, a longer name cut, a shorter one
// padded with zero bytes.
inline void putName(Bytes& out, std::string_view name) { putFixed(out, name, 4, 0); }

// The CRC-16 of everything in out, appended low byte first: how every file a
// controller receives ends.
void appendCrc(Bytes& out);

// ---- Writing in place, into bytes the caller has already made room for ----

inline void setLe16(std::uint8_t* at, std::uint64_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void setLe32(std::uint8_t* at, std::uint64_t value)
{
    setLe16(at, value);
    setLe16(at + 2, value >> 16);
}

// ---- Reading ----

// Where the caller has checked that the bytes are there.
inline std::uint32_t loadLe16(const std::uint8_t* at) { return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8; }
inline std::uint32_t loadLe32(const std::uint8_t* at) { return loadLe16(at) | loadLe16(at + 2) << 16; }

// Bounds-checked: nullopt when the field does not fit in data from at.
inline std::optional<std::uint32_t> readLe16(ByteView data, std::size_t at)
{
    if (data.size() < 2 || at > data.size() - 2)
        return std::nullopt;
    return loadLe16(data.data() + at);
}

inline std::optional<std::uint32_t> readLe32(ByteView data, std::size_t at)
{
    if (data.size() < 4 || at > data.size() - 4)
        return std::nullopt;
    return loadLe32(data.data() + at);
}

} // namespace lv::protocol
