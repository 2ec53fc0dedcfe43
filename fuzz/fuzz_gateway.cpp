// The gateway listens for the internet: any bytes may arrive as a registration
// line or as a terminal's stream.
#include "gateway/handshake.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Fed in pieces of the sizes the first bytes choose, as reads deliver them.
    lv::gateway::HandshakeParser parser;
    lv::gateway::ReceiveBuffer buffer(1 + (size > 0 ? data[0] : 0));
    size_t at = 0;
    while (at < size) {
        const size_t piece = 1 + (data[at] % 32);
        const size_t n = piece < size - at ? piece : size - at;
        const std::span<const std::uint8_t> bytes(data + at, n);
        if (parser.state() == lv::gateway::HandshakeParser::State::NeedMore) {
            if (parser.feed(bytes) == lv::gateway::HandshakeParser::State::Registered) {
                if (parser.identifier().empty() || parser.identifier().size() > lv::gateway::kMaxIdentifier
                    || parser.consumed() > n)
                    __builtin_trap();
                buffer.append(bytes.subspan(parser.consumed()));
            }
        } else {
            buffer.append(bytes);
        }
        std::uint8_t out[64];
        const size_t before = buffer.size();
        const size_t taken = buffer.take(out, data[at] % 64);
        if (taken > 64 || buffer.size() != before - taken)
            __builtin_trap();
        at += n;
    }
    return 0;
}
