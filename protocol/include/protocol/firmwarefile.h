#pragma once

// Firmware images (".REL" files) and the controller's firmware answer. An
// image comes from outside the program: every field is checked against the
// file's real length before it is read, and a file that would be stored
// under another name than the firmware's is refused, so that a bad file is
// never sent and never leaves an older image to be activated in its place.

#include "protocol/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lv::protocol {

// Some tools put these four bytes in front of the image; they are not part of it.
inline constexpr std::array<std::uint8_t, 4> kFirmwareMarker = {0x01, 0x02, 0xFE, 0xFF};
// Type (0), controller type (2-3), version (4-11), build time (12-30), and
// the CRC behind them: the shortest image that holds every field.
inline constexpr std::size_t kFirmwareMinimumLength = 33;
// Far above any controller's program storage: a bigger file is not firmware.
inline constexpr std::size_t kFirmwareMaximumLength = 8u * 1024 * 1024;

enum class FirmwareFileProblem {
    None,
    TooShort,           // fewer bytes than the fixed fields and the CRC
    TooLarge,           // more than kFirmwareMaximumLength
    BadCrc,             // the last two bytes are not the CRC of the rest
    ScreenParameterType,// type byte 1: it would be written as the parameter file "C000"
    ScanType,           // type byte 2: it would be written as the scan file "S000"
    NotFirmwareType,    // any other type byte but 4: stored under another name than "F001"
};

struct FirmwareImage {
    Bytes bytes;                // as it is sent: without the marker
    int controllerType = 0;     // bytes 2-3
    int controllerClass = 0;    // 1 for type 0x52, else 0
    std::array<std::uint8_t, 8> version{};
    std::string buildTime;      // 19 bytes of text, as they are
};

struct FirmwareFileCheck {
    FirmwareFileProblem problem = FirmwareFileProblem::None;
    int typeByte = -1;          // the file's type byte, when it has one
    FirmwareImage image;        // filled when problem is None
};

// Checks a whole file as read from disk.
FirmwareFileCheck readFirmwareFile(ByteView file);

// "V" and each byte as two decimal digits ("V0102000000000007").
std::string firmwareVersionText(const std::array<std::uint8_t, 8>& version);

// The firmware query's answer as the firmware pages show it: the file name
// (answer bytes 5-8), the version (9-16) and the build time (17-35). A field
// the answer is too short for is nullopt, never read past the answer's end.
struct FirmwareAnswer {
    std::optional<std::string> fileName;
    std::optional<std::string> version;
    std::optional<std::string> buildTime;
};
FirmwareAnswer decodeFirmwareAnswer(ByteView answer);

// The controller's notice: the answer after its first 8 bytes, at most 50
// bytes, up to a zero byte. nullopt when the answer does not reach byte 8.
std::optional<std::string> decodeFirmwareNotice(ByteView answer);

} // namespace lv::protocol
