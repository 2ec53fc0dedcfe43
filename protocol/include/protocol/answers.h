#pragma once

#include "protocol/bytes.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace lv::protocol {

// Data answers come in two layouts chosen by the answer header's ProtocolVer:
// newer controllers (4) put every field two bytes later than older ones (0).
// Any value other than 4 is read as the older layout.
inline constexpr int kNewLayoutProtocolVer = 4;

// Every decoder below takes the payload as UnpackFrame hands it over, the
// answer's two CRC bytes at its end, and reads only the bytes before them: a
// payload too short for a field gives nullopt, never a field made of the CRC.

// The file or directory length of a read-file (A1 8D) or read-directory
// (A1 86) answer: bytes 6-9, or 8-11 in the newer layout.
std::optional<std::uint32_t> decodeLengthAnswer(ByteView payload, int protocolVer);

// One block of a file or directory being read (A1 8E, A1 87). chunk points
// into payload.
struct FileBlockAnswer {
    bool last = false;
    ByteView chunk;
};
// chunk length + 3 at 4-5, last-block flag at 6, chunk from 9 (each two later
// in the newer layout). A length field below 3, or a chunk running into the
// CRC, is a broken answer.
std::optional<FileBlockAnswer> decodeFileBlockAnswer(ByteView payload, int protocolVer);

// Free storage in 4096-byte blocks (A1 92), the last field of the answer:
// 16 bits at 10 (12 in the newer layout) when the answer holds 12 bytes (14)
// before its CRC, 32 bits there when it holds 14 (16). Any other size is refused.
std::optional<std::uint32_t> decodeFreeStorageAnswer(ByteView payload, int protocolVer);

// The controller identity (A2 8A) as 16 upper-case hexadecimal digits.
std::optional<std::string> decodeIdentityAnswer(ByteView payload, int protocolVer);

// A firmware build date. Controllers older than kOldestSupportedFirmware do
// not understand the newer transfer commands.
struct FirmwareDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const FirmwareDate&) const = default;
};
inline constexpr FirmwareDate kOldestSupportedFirmware{2010, 8, 10};

// Three plain (not BCD) bytes: year - 2000, month, day. A year past 2050 is
// taken as 2010, a month or day out of range as 1; missing bytes count as the
// character '1'.
FirmwareDate decodeFirmwareDate(ByteView dateBytes);

// The ping answer (A2 80). Always in the older layout: it is the first
// question asked, before the layout is known.
struct PingAnswer {
    int status = 0;
    int controllerType = 0;     // the Screen_control code, 0x51 or 0x52
    FirmwareDate firmwareDate;
    int resetFlag = 0;          // byte 18: 0 while the controller is in its reset state
    int width = 0;
    int height = 0;
    int colorCode = 0;          // 1 one colour, 3 two, 7 three
    std::uint8_t readBack29 = 0;// bytes 29 and 30, appended to a read-back "C000"
    std::uint8_t readBack30 = 0;
};
// The GPRS identification asks for exactly this many bytes.
inline constexpr std::size_t kPingAnswerLength = 39;
// nullopt when the payload is not an A2 80 answer of at least 31 bytes
// before its CRC.
std::optional<PingAnswer> decodePingAnswer(ByteView payload);

// The two controller classes the GPRS transfer tells apart: 1 for type 0x52,
// 0 for everything else.
int ControllerClass(int controllerType);

} // namespace lv::protocol
