#pragma once

#include "compiler/bytes.h"

#include "protocol/byteorder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lv::compiler {

// Appends little-endian numbers to a byte string, with the codec's byte
// helpers. Values wider than the field keep their low bytes: that is how the
// file format stores stored values.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : m_out(out) {}

    void u8(std::int64_t v) { protocol::put8(m_out, static_cast<std::uint64_t>(v)); }
    void u16(std::int64_t v) { protocol::putLe16(m_out, static_cast<std::uint64_t>(v)); }
    void u32(std::int64_t v) { protocol::putLe32(m_out, static_cast<std::uint64_t>(v)); }
    void fill(std::uint8_t value, std::size_t count) { m_out.insert(m_out.end(), count, value); }
    void text(std::string_view s) { m_out.insert(m_out.end(), s.begin(), s.end()); }
    void bytes(const Bytes& b) { protocol::putBytes(m_out, b); }

    std::size_t size() const { return m_out.size(); }
    void putU16At(std::size_t at, std::int64_t v) { protocol::setLe16(m_out.data() + at, static_cast<std::uint64_t>(v)); }
    void putU32At(std::size_t at, std::int64_t v) { protocol::setLe32(m_out.data() + at, static_cast<std::uint64_t>(v)); }

private:
    Bytes& m_out;
};

} // namespace lv::compiler
