/*
 * Checks a firmware file and reads its identity, and decodes the controller's answers about
 * firmware. readFirmwareFile drops the marker at bytes 1-4 when present, then tests size, trailing
 * CRC and type byte in that order, stopping at the first problem. Only a firmware-type image gets
 * its controller type, version, build time and bytes filled in. The answer decoders read fixed
 * offsets and leave a field empty when the payload is too short for it.
 */
#include "protocol/firmwarefile.h"

#include "protocol/answers.h"
#include "protocol/byteorder.h"
#include "protocol/crc16.h"
#include "protocol/transferfiles.h"

#include <algorithm>
#include <cstdio>

namespace lv::protocol {

namespace {

std::string textAt(ByteView bytes, std::size_t at, std::size_t length)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at, length);
}

} // namespace

FirmwareFileCheck readFirmwareFile(ByteView file)
{
    FirmwareFileCheck check;
    // The marker sits in bytes 1-4, behind the first byte.
    Bytes image(file.begin(), file.end());
    if (image.size() >= 5 && std::equal(kFirmwareMarker.begin(), kFirmwareMarker.end(), image.begin() + 1))
        image.erase(image.begin() + 1, image.begin() + 5);
    // typeByte is set before the size checks, so a rejected file still reports its type.
    if (!image.empty())
        check.typeByte = image[0];
    if (image.size() > kFirmwareMaximumLength) {
        check.problem = FirmwareFileProblem::TooLarge;
        return check;
    }
    if (image.size() < kFirmwareMinimumLength) {
        check.problem = FirmwareFileProblem::TooShort;
        return check;
    }
    if (!EndsWithItsCrc(image)) {
        check.problem = FirmwareFileProblem::BadCrc;
        return check;
    }
    switch (image[0]) {
    case kFileTypeFirmware: break;
    case kFileTypeScreenParameters: check.problem = FirmwareFileProblem::ScreenParameterType; return check;
    case kFileTypeScan: check.problem = FirmwareFileProblem::ScanType; return check;
    default: check.problem = FirmwareFileProblem::NotFirmwareType; return check;
    }
    FirmwareImage& f = check.image;
    // Bytes 2-3 hold the controller type little-endian, bytes 4-11 the version, and bytes 12-30
    // the build time as 19 characters.
    f.controllerType = static_cast<int>(loadLe16(image.data() + 2));
    f.controllerClass = ControllerClass(f.controllerType);
    std::copy(image.begin() + 4, image.begin() + 12, f.version.begin());
    f.buildTime = textAt(image, 12, 19);
    f.bytes = std::move(image);
    return check;
}

std::string firmwareVersionText(const std::array<std::uint8_t, 8>& version)
{
    std::string text = "V";
    for (std::uint8_t b : version) {
        char digits[8];
        // "%.2d" gives at least two digits: byte 7 becomes "07" and 123 stays "123", so {1,2,...}
        // reads "V0102...".
        std::snprintf(digits, sizeof digits, "%.2d", b);
        text += digits;
    }
    return text;
}

FirmwareAnswer decodeFirmwareAnswer(ByteView answer)
{
    FirmwareAnswer a;
    if (answer.size() >= 9)
        a.fileName = textAt(answer, 5, 4);
    if (answer.size() >= 17) {
        std::array<std::uint8_t, 8> version{};
        std::copy(answer.begin() + 9, answer.begin() + 17, version.begin());
        a.version = firmwareVersionText(version);
    }
    if (answer.size() >= 36)
        a.buildTime = textAt(answer, 17, 19);
    return a;
}

std::optional<std::string> decodeFirmwareNotice(ByteView answer)
{
    if (answer.size() <= 8)
        return std::nullopt;
    std::string notice;
    // Copying starts at offset 8 and stops at the first zero byte, at the end of the answer, or at
    // 50 characters.
    for (std::size_t i = 8; i < answer.size() && notice.size() < 50 && answer[i] != 0; ++i)
        notice.push_back(static_cast<char>(answer[i]));
    return notice;
}

} // namespace lv::protocol
