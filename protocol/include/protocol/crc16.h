#pragma once

#include "protocol/bytes.h"

#include <cstddef>
#include <cstdint>

namespace lv::protocol {

// CRC-16/ARC (polynomial 0x8005 reflected, initial value 0, no final XOR;
// check value 0xBB3D for "123456789"). Frames, program files, transfer files
// and firmware images all carry it, low byte first.
//
// Updates the running value over length bytes and returns it; a new
// computation starts from 0, and a long message may be fed in pieces.
std::uint16_t CalcCRC16(const std::uint8_t* data, std::size_t length, std::uint16_t crc = 0);

inline std::uint16_t CalcCRC16(ByteView data, std::uint16_t crc = 0)
{
    return CalcCRC16(data.data(), data.size(), crc);
}

// Whether data ends with the CRC of everything before it, low byte first, as
// every file a controller receives does.
inline bool EndsWithItsCrc(ByteView data)
{
    if (data.size() < 2)
        return false;
    const std::uint16_t crc = CalcCRC16(data.first(data.size() - 2));
    return data[data.size() - 2] == (crc & 0xFF) && data[data.size() - 1] == (crc >> 8);
}

} // namespace lv::protocol
