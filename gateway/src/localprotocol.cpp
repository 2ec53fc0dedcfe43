/*
 * Frames messages for the local channel. Each frame is a 4-byte little-endian body length, then a
 * body that starts with one type byte. encode builds a frame, and decodeBody parses one body
 * strictly, rejecting any missing or extra byte. Decoder gathers stream bytes, gives whole
 * messages one at a time, and stays failed after the first bad length or body.
 */
#include "gateway/localprotocol.h"

#include "gateway/handshake.h"

#include <algorithm>

namespace lv::gateway::local {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Least significant byte first; get32 reads the same order back.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The types whose body starts with a one-byte id length and the id.
bool hasId(Type t)
{
    return t == Type::Connection || t == Type::Send || t == Type::Receive || t == Type::Begin || t == Type::End;
}

} // namespace

bool validIdentifier(std::string_view id)
{
    if (id.empty() || id.size() > kMaxIdentifier)
        return false;
    // Only printable ASCII without space is allowed, between 1 and kMaxIdentifier characters long.
    return std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::vector<std::uint8_t> encode(const Message& m)
{
    // Four placeholder bytes, filled in with the body length once the body is built.
    std::vector<std::uint8_t> out(4, 0);
    out.push_back(static_cast<std::uint8_t>(m.type));
    // A Hello body is the type, the magic, a 16-bit version and a 32-bit pid.
    if (m.type == Type::Hello) {
        out.insert(out.end(), kMagic.begin(), kMagic.end());
        out.push_back(static_cast<std::uint8_t>(m.number));
        out.push_back(static_cast<std::uint8_t>(m.number >> 8));
        put32(out, m.pid);
    } else if (m.type == Type::Reply) {
        put32(out, m.number);
        // Reply bytes are cut at kMaxBytes, matching the limit decodeBody enforces.
        out.insert(out.end(), m.bytes.begin(), m.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(m.bytes.size(), kMaxBytes)));
    } else if (hasId(m.type)) {
        // The id is cut to kMaxIdentifier so its length fits the single byte. It is not validated
        // here; the receiver's decodeBody does that.
        const std::size_t n = std::min(m.id.size(), kMaxIdentifier);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), m.id.begin(), m.id.begin() + static_cast<std::ptrdiff_t>(n));
        // Begin carries the hold in milliseconds as 32 bits.
        if (m.type == Type::Begin)
            put32(out, m.number);
        if (m.type == Type::Send)
            out.insert(out.end(), m.bytes.begin(),
                       m.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(m.bytes.size(), kMaxBytes)));
    }
    // The length excludes the header. A List body is just its type byte, so its frame is 01 00 00
    // 00 followed by that byte.
    const auto length = static_cast<std::uint32_t>(out.size() - 4);
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

std::optional<Message> decodeBody(std::span<const std::uint8_t> body)
{
    if (body.empty() || body.size() > kMaxMessage)
        return std::nullopt;
    Message m;
    // Type values outside the switch fall through to the final nullopt.
    m.type = static_cast<Type>(body[0]);
    std::span<const std::uint8_t> rest = body.subspan(1);
    switch (m.type) {
    case Type::Hello: {
        // The body must be exactly the magic plus 2 version bytes and 4 pid bytes.
        if (rest.size() != kMagic.size() + 6
            || !std::equal(kMagic.begin(), kMagic.end(), reinterpret_cast<const char*>(rest.data())))
            return std::nullopt;
        m.number = static_cast<std::uint32_t>(rest[kMagic.size()]) | static_cast<std::uint32_t>(rest[kMagic.size() + 1]) << 8;
        m.pid = get32(rest.data() + kMagic.size() + 2);
        return m;
    }
    case Type::List:
    case Type::Status:
        if (!rest.empty())
            return std::nullopt;
        return m;
    case Type::Reply:
        if (rest.size() < 4 || rest.size() - 4 > kMaxBytes)
            return std::nullopt;
        m.number = get32(rest.data());
        m.bytes.assign(rest.begin() + 4, rest.end());
        return m;
    case Type::Connection:
    case Type::Send:
    case Type::Receive:
    case Type::Begin:
    case Type::End: {
        // The id length must be nonzero and no longer than what follows.
        if (rest.empty() || rest[0] == 0 || rest.size() < 1u + rest[0])
            return std::nullopt;
        m.id.assign(reinterpret_cast<const char*>(rest.data() + 1), rest[0]);
        if (!validIdentifier(m.id))
            return std::nullopt;
        // After the id, Begin needs exactly 4 bytes, Send up to kMaxBytes, and the others nothing.
        rest = rest.subspan(1u + rest[0]);
        if (m.type == Type::Begin) {
            if (rest.size() != 4)
                return std::nullopt;
            m.number = get32(rest.data());
            return m;
        }
        if (m.type == Type::Send) {
            if (rest.size() > kMaxBytes)
                return std::nullopt;
            m.bytes.assign(rest.begin(), rest.end());
            return m;
        }
        if (!rest.empty())
            return std::nullopt;
        return m;
    }
    }
    return std::nullopt;
}

bool Decoder::feed(std::span<const std::uint8_t> bytes)
{
    if (m_failed)
        return false;
    // One message at a time: a peer that sends more before its reply is
    // read is held to a message and a header.
    if (m_buffer.size() + bytes.size() > 2 * (kMaxMessage + 4)) {
        m_failed = true;
        return false;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    // A bad length is caught as soon as its header arrives, before the body is awaited.
    if (m_buffer.size() >= 4) {
        const std::uint32_t length = get32(m_buffer.data());
        if (length == 0 || length > kMaxMessage)
            m_failed = true;
    }
    return !m_failed;
}

std::optional<Message> Decoder::next()
{
    if (m_failed || m_buffer.size() < 4)
        return std::nullopt;
    const std::uint32_t length = get32(m_buffer.data());
    if (length == 0 || length > kMaxMessage) {
        m_failed = true;
        return std::nullopt;
    }
    // An incomplete body waits for more bytes.
    if (m_buffer.size() < 4u + length)
        return std::nullopt;
    std::optional<Message> m = decodeBody(std::span<const std::uint8_t>(m_buffer.data() + 4, length));
    // The frame is consumed even when it fails to parse, and the failure sticks.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 4 + length);
    if (!m) {
        m_failed = true;
        return std::nullopt;
    }
    // A bad header already buffered behind this frame fails the decoder now.
    if (m_buffer.size() >= 4) {
        const std::uint32_t following = get32(m_buffer.data());
        if (following == 0 || following > kMaxMessage)
            m_failed = true;
    }
    return m;
}

} // namespace lv::gateway::local
