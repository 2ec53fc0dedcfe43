#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lv::gateway {

// The registration line a terminal sends first: "REGISTER <identifier>\n"
// (a "\r" before the "\n" is allowed). The identifier is 1 to kMaxIdentifier
// printable ASCII characters without blanks.
inline constexpr std::size_t kMaxIdentifier = 64;
inline constexpr std::size_t kMaxHandshakeLine = 9 + kMaxIdentifier + 2;

class HandshakeParser {
public:
    enum class State { NeedMore, Registered, Refused };

    // Takes bytes as they arrive; returns the state after them. Once Registered,
    // `consumed` tells how many of the last bytes belonged to the line (the rest
    // are the terminal's first frame bytes).
    State feed(std::span<const std::uint8_t> bytes);

    State state() const { return m_state; }
    const std::string& identifier() const { return m_identifier; }
    std::size_t consumed() const { return m_consumed; }
    const char* refusal() const { return m_refusal; }

private:
    State m_state = State::NeedMore;
    std::string m_line;
    std::string m_identifier;
    std::size_t m_consumed = 0;
    const char* m_refusal = "";
};

// The bytes a terminal sent that nobody has taken yet. Bounded: when a terminal
// sends more than the capacity between two reads, the oldest bytes go, since an
// answer is always the newest bytes.
class ReceiveBuffer {
public:
    explicit ReceiveBuffer(std::size_t capacity) : m_capacity(capacity) {}
    void append(std::span<const std::uint8_t> bytes);
    std::size_t take(std::uint8_t* out, std::size_t max);
    std::size_t size() const { return m_bytes.size() - m_head; }
    std::size_t dropped() const { return m_dropped; }

private:
    std::size_t m_capacity;
    // Unread bytes are m_bytes[m_head, end): storage grows with what is
    // waiting, not to the capacity, so thousands of idle terminals cost little.
    std::string m_bytes;
    std::size_t m_head = 0;
    std::size_t m_dropped = 0;
};

} // namespace lv::gateway
