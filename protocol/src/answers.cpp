/*
 * Decoders for the answer payloads a controller sends back. Each one works on the payload with its
 * trailing CRC cut off, and reads fields at fixed offsets, shifted by two bytes for the newer
 * protocol layout. A field that falls outside the data gives nullopt instead of a value. The ping
 * answer and the firmware date are read at fixed offsets with no shift.
 */
#include "protocol/answers.h"

#include "protocol/frame.h"

#include "protocol/byteorder.h"

namespace lv::protocol {

namespace {

// The newer layout has two more header bytes in front of every field.
std::size_t shift(int protocolVer) { return protocolVer == kNewLayoutProtocolVer ? 2 : 0; }

// What the controller wrote, without the frame's CRC that UnpackFrame leaves
// at the end: a field never runs into those two bytes.
ByteView content(ByteView payload)
{
    constexpr std::size_t crc = kCrcLength;
    // A payload shorter than the CRC gives an empty view, so every later bounds check fails
    // instead of wrapping.
    return payload.first(payload.size() < crc ? 0 : payload.size() - crc);
}

} // namespace

std::optional<std::uint32_t> decodeLengthAnswer(ByteView payload, int protocolVer)
{
    return readLe32(content(payload), 6 + shift(protocolVer));
}

std::optional<FileBlockAnswer> decodeFileBlockAnswer(ByteView answer, int protocolVer)
{
    const ByteView payload = content(answer);
    const std::size_t s = shift(protocolVer);
    // The length field counts three bytes before the chunk as well. A field of 103 means a
    // 100-byte chunk starting at 9 + s; a field below 3 is refused.
    const auto field = readLe16(payload, 4 + s);
    const std::size_t flagAt = 6 + s;
    const std::size_t chunkAt = 9 + s;
    if (!field || *field < 3 || payload.size() < chunkAt)
        return std::nullopt;
    const std::size_t chunkLength = *field - 3;
    // Written as a subtraction from the size so the sum cannot overflow; the size check above
    // guarantees no underflow.
    if (chunkLength > payload.size() - chunkAt)
        return std::nullopt;
    return FileBlockAnswer{payload[flagAt] == 1, payload.subspan(chunkAt, chunkLength)};
}

std::optional<std::uint32_t> decodeFreeStorageAnswer(ByteView payload, int protocolVer)
{
    // The count ends the answer: two bytes, or four on controllers with more
    // storage than 16 bits count.
    const ByteView c = content(payload);
    const std::size_t at = 10 + shift(protocolVer);
    // Any other size is refused, so the two-byte and four-byte forms are told apart by the
    // answer's exact length.
    if (c.size() == at + 2)
        return readLe16(c, at);
    if (c.size() == at + 4)
        return readLe32(c, at);
    return std::nullopt;
}

std::optional<std::string> decodeIdentityAnswer(ByteView answer, int protocolVer)
{
    const ByteView payload = content(answer);
    const std::size_t at = 6 + shift(protocolVer);
    if (payload.size() < at + 8)
        return std::nullopt;
    // Each of the eight bytes becomes two upper-case hex digits, high nibble first, giving 16
    // characters.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = at; i < at + 8; ++i) {
        text += kHex[payload[i] >> 4];
        text += kHex[payload[i] & 0x0F];
    }
    return text;
}

FirmwareDate decodeFirmwareDate(ByteView dateBytes)
{
    // A missing byte reads as the character '1' (49). A year byte of 49 gives 2049; a month or day
    // of 49 is then reset to 1 by the range checks below.
    const auto byteAt = [&](std::size_t i) -> int { return i < dateBytes.size() ? dateBytes[i] : '1'; };
    FirmwareDate date{byteAt(0) + 2000, byteAt(1), byteAt(2)};
    if (date.year > 2050)
        date.year = 2010;
    if (date.month < 1 || date.month > 12)
        date.month = 1;
    if (date.day < 1 || date.day > 31)
        date.day = 1;
    return date;
}

std::optional<PingAnswer> decodePingAnswer(ByteView answer)
{
    const ByteView payload = content(answer);
    // The 31-byte minimum covers every offset read below, so the readLe16 results are dereferenced
    // without a check.
    if (payload.size() < 31 || payload[0] != 0xA2 || payload[1] != 0x80)
        return std::nullopt;
    PingAnswer a;
    a.status = payload[2];
    a.controllerType = static_cast<int>(*readLe16(payload, 8));
    a.firmwareDate = decodeFirmwareDate(payload.subspan(10, 3));
    a.resetFlag = payload[18];
    a.width = static_cast<int>(*readLe16(payload, 22));
    a.height = static_cast<int>(*readLe16(payload, 24));
    a.colorCode = payload[26];
    a.readBack29 = payload[29];
    a.readBack30 = payload[30];
    return a;
}

int ControllerClass(int controllerType) { return controllerType == 0x52 ? 1 : 0; }

} // namespace lv::protocol
