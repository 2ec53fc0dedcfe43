#include "protocol/crc16.h"

#include "bytesio.h"

#include <array>
#include <cstring>

namespace lv::protocol {

namespace {

// Table k advances the CRC over a byte followed by k zero bytes, which lets
// the loop take eight bytes per step ("slicing by 8"); table 0 is the usual
// one-byte table (0x0000, 0xC0C1, 0xC181, 0x0140, ...). The result is the
// same as one byte at a time, about four times faster on frame-sized data.
using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        t[0][i] = crc;
    }
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = makeTables();
static_assert(kTables[0][1] == 0xC0C1 && kTables[0][2] == 0xC181 && kTables[0][3] == 0x0140);

} // namespace

std::uint16_t CalcCRC16(const std::uint8_t* data, std::size_t length, std::uint16_t crc)
{
    const auto& t = kTables;
    while (length >= 8) {
        const unsigned b0 = data[0] ^ (crc & 0xFF);
        const unsigned b1 = data[1] ^ (crc >> 8);
        crc = static_cast<std::uint16_t>(t[7][b0] ^ t[6][b1] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]]
                                         ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = static_cast<std::uint16_t>(t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8));
    return crc;
}

namespace detail {

void appendCrc(Bytes& out)
{
    putLe16(out, CalcCRC16(out.data(), out.size()));
}

} // namespace detail

} // namespace lv::protocol
