#pragma once

// The protocol other Lumivarta processes speak with the process that serves
// the GPRS gateway, over a local stream socket. Every message is a 4-byte
// little-endian length, then that many bytes: a type byte and its fields.
// A connection opens with a hello naming the protocol and its version; the
// client then sends one request at a time and waits for its reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::gateway::local {

inline constexpr std::string_view kMagic = "LUMIVARTA-GPRS";
inline constexpr std::uint16_t kVersion = 1;
// A message's length: a type byte, a terminal's identifier and at most
// kMaxBytes of frame bytes or text, with room for the fields around them.
inline constexpr std::size_t kMaxBytes = 64 * 1024;
inline constexpr std::size_t kMaxMessage = kMaxBytes + 128;

enum class Type : std::uint8_t {
    Hello = 1,      // magic, version (u16), process id (u32)
    List = 2,       // -> reply text: the online identifiers, one per line
    Connection = 3, // id -> reply number
    Send = 4,       // id, bytes -> reply number 1 (queued) or 0 (refused)
    Receive = 5,    // id -> reply bytes (at most 4096)
    Begin = 6,      // id, time-out in ms (u32) -> reply number 1 once it is this client's turn
    End = 7,        // id -> reply
    Status = 8,     // -> reply text
    Reply = 0x80,   // number (u32), bytes
};

struct Message {
    Type type = Type::Reply;
    std::string id;                 // Connection, Send, Receive, Begin, End
    std::uint32_t number = 0;       // Hello: version; Begin: time-out; Reply: its number
    std::uint32_t pid = 0;          // Hello
    std::vector<std::uint8_t> bytes; // Send, Reply
};

// The message's bytes on the wire, length in front. Nothing longer than
// kMaxMessage is made: the caller keeps byte runs within kMaxBytes.
std::vector<std::uint8_t> encode(const Message& message);

// Reads one message's body (type byte and fields, no length); nothing when
// it is not a well-formed message.
std::optional<Message> decodeBody(std::span<const std::uint8_t> body);

// Takes bytes as they arrive and cuts them into messages. Holds at most one
// message's bytes; a length out of range or a body that does not parse makes
// it fail for good, and the connection is then closed.
class Decoder {
public:
    // Appends bytes; false once the stream is broken.
    bool feed(std::span<const std::uint8_t> bytes);
    // The next whole message, if one is in.
    std::optional<Message> next();
    bool failed() const { return m_failed; }
    std::size_t buffered() const { return m_buffer.size(); }

private:
    std::vector<std::uint8_t> m_buffer;
    bool m_failed = false;
};

// An identifier a terminal may register under (printable, no blanks, 1 to 64).
bool validIdentifier(std::string_view id);

} // namespace lv::gateway::local
