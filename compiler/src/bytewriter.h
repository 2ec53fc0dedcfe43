#pragma once

#include "compiler/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lv::compiler {

// Appends little-endian numbers to a byte string. Values wider than the field
// keep their low bytes: that is how the file format stores stored values.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : m_out(out) {}

    void u8(std::int64_t v) { m_out.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void u16(std::int64_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::int64_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void fill(std::uint8_t value, std::size_t count) { m_out.insert(m_out.end(), count, value); }
    void text(std::string_view s) { m_out.insert(m_out.end(), s.begin(), s.end()); }
    void bytes(const Bytes& b) { m_out.insert(m_out.end(), b.begin(), b.end()); }

    std::size_t size() const { return m_out.size(); }
    void putU16At(std::size_t at, std::int64_t v)
    {
        m_out[at] = static_cast<std::uint8_t>(v & 0xFF);
        m_out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    void putU32At(std::size_t at, std::int64_t v)
    {
        putU16At(at, v);
        putU16At(at + 2, v >> 16);
    }

private:
    Bytes& m_out;
};

} // namespace lv::compiler
