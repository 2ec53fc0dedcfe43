// The gateway's local socket: another process (or anything that can reach the
// socket) sends any bytes. Decoding never reads out of bounds, holds no more
// than a message, and what it gives back encodes to the same message.
#include "gateway/localprotocol.h"

#include <cstdint>
#include <cstring>

using namespace lv::gateway::local;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (const auto m = decodeBody(std::span<const std::uint8_t>(data, size))) {
        const auto again = encode(*m);
        const auto back = decodeBody(std::span<const std::uint8_t>(again).subspan(4));
        if (!back || back->type != m->type || back->id != m->id || back->bytes != m->bytes || back->number != m->number)
            __builtin_trap();
    }
    // As reads deliver it: in pieces of the sizes the bytes choose.
    Decoder decoder;
    size_t at = 0;
    while (at < size) {
        const size_t piece = 1 + (data[at] % 64);
        const size_t n = piece < size - at ? piece : size - at;
        if (!decoder.feed(std::span<const std::uint8_t>(data + at, n)))
            break;
        while (const auto m = decoder.next())
            if (m->bytes.size() > kMaxBytes || (!m->id.empty() && !validIdentifier(m->id)))
                __builtin_trap();
        if (decoder.buffered() > 2 * (kMaxMessage + 4))
            __builtin_trap();
        at += n;
    }
    return 0;
}
