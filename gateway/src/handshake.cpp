/*
 * Parses a terminal's registration line byte by byte, with the line capped at kMaxHandshakeLine,
 * and keeps a bounded buffer of received bytes that drops the oldest on overflow and compacts its
 * storage lazily.
 */
#include "gateway/handshake.h"

#include <algorithm>
#include <cstring>

namespace lv::gateway {

HandshakeParser::State HandshakeParser::feed(std::span<const std::uint8_t> bytes)
{
    // Once registered or refused, the parser is decided and later bytes are left to the caller.
    if (m_state != State::NeedMore)
        return m_state;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c != '\n') {
            // The check comes before the append, so the line holds at most kMaxHandshakeLine bytes
            // before its newline.
            if (m_line.size() >= kMaxHandshakeLine) {
                m_refusal = "registration line too long";
                return m_state = State::Refused;
            }
            m_line.push_back(c);
            continue;
        }
        std::string line = m_line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        static constexpr char kPrefix[] = "REGISTER ";
        if (line.compare(0, sizeof kPrefix - 1, kPrefix) != 0) {
            m_refusal = "not a registration";
            return m_state = State::Refused;
        }
        std::string id = line.substr(sizeof kPrefix - 1);
        const bool printable = std::all_of(id.begin(), id.end(), [](char ch) { return ch > 0x20 && ch < 0x7F; });
        if (id.empty() || id.size() > kMaxIdentifier || !printable) {
            m_refusal = "bad identifier";
            return m_state = State::Refused;
        }
        m_identifier = std::move(id);
        // Counts only bytes of this call. For example, feeding "REGISTER X\nAB" gives 11, leaving
        // two frame bytes.
        m_consumed = i + 1;
        return m_state = State::Registered;
    }
    return m_state;
}

void ReceiveBuffer::append(std::span<const std::uint8_t> bytes)
{
    if (m_capacity == 0)
        return;
    // Only the newest `capacity` bytes can be kept.
    if (bytes.size() > m_capacity) {
        m_dropped += bytes.size() - m_capacity;
        bytes = bytes.subspan(bytes.size() - m_capacity);
    }
    // For example, with capacity 10, 7 waiting and 5 arriving, the overflow is 2: the head skips
    // the two oldest.
    const std::size_t overflow = size() + bytes.size() > m_capacity ? size() + bytes.size() - m_capacity : 0;
    m_head += overflow;
    m_dropped += overflow;
    // Erasing the dead prefix here keeps the storage within the capacity once the append is done.
    if (m_head > 0 && (m_head >= m_bytes.size() / 2 || m_bytes.size() + bytes.size() > m_capacity)) {
        m_bytes.erase(0, m_head);
        m_head = 0;
    }
    m_bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t ReceiveBuffer::take(std::uint8_t* out, std::size_t max)
{
    const std::size_t n = std::min(max, size());
    std::memcpy(out, m_bytes.data() + m_head, n);
    m_head += n;
    // When everything is read, the storage resets, and a large allocation is given back.
    if (m_head == m_bytes.size()) {
        m_bytes.clear();
        m_head = 0;
        if (m_bytes.capacity() > 4096)
            m_bytes.shrink_to_fit();
    }
    return n;
}

} // namespace lv::gateway
