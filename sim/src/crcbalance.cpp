#include "sim/crcbalance.h"

#include "protocol/crc16.h"

namespace lv::sim {

namespace {

// One step of the table-driven CRC is crc' = table[(crc ^ b) & 0xFF] ^ (crc >> 8).
// crc >> 8 has no high byte, so crc' and the table entry share theirs, and
// the high bytes of the 256 entries are all different: a step can be undone.
struct Tables {
    std::array<std::uint16_t, 256> entry{};
    std::array<std::uint8_t, 256> indexOfHigh{};
    Tables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint8_t b = static_cast<std::uint8_t>(i);
            entry[i] = protocol::CalcCRC16(&b, 1, 0);
            indexOfHigh[entry[i] >> 8] = b;
        }
    }
};
const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

std::array<std::uint8_t, 2> spareBytesForCrc(std::uint16_t crcBefore, protocol::ByteView after, std::uint16_t target)
{
    const Tables& t = tables();
    // Walk back from the target over the known bytes: the value needed right
    // after the two spare bytes.
    std::uint16_t needed = target;
    for (std::size_t k = after.size(); k-- > 0;) {
        const std::uint8_t i = t.indexOfHigh[needed >> 8];
        needed = static_cast<std::uint16_t>(((needed ^ t.entry[i]) & 0xFF) << 8 | (i ^ after[k]));
    }
    // The second spare byte's step fixes the high byte of the value between
    // them; the first spare byte can give exactly that high byte.
    const std::uint8_t i1 = t.indexOfHigh[needed >> 8];
    const std::uint8_t betweenHigh = static_cast<std::uint8_t>(needed ^ t.entry[i1]);
    const std::uint8_t i0 = t.indexOfHigh[betweenHigh];
    const std::uint8_t first = static_cast<std::uint8_t>(i0 ^ (crcBefore & 0xFF));
    const std::uint16_t between = static_cast<std::uint16_t>(t.entry[i0] ^ (crcBefore >> 8));
    const std::uint8_t second = static_cast<std::uint8_t>(i1 ^ (between & 0xFF));
    return {first, second};
}

} // namespace lv::sim
