/*
 * Tests readFirmwareFile on well-formed images, on images carrying a marker after the first byte,
 * and on the different bad files it must refuse. decodeFirmwareAnswer should expose each field
 * only when the answer is long enough to hold all of it. decodeFirmwareNotice reads text from byte
 * 8, capped at 50 characters and ending at the first zero. checkFontFile must accept a size only
 * when it is a whole, nonzero number of characters and every field is within range.
 */
#include "protocol/crc16.h"
#include "protocol/firmwarefile.h"
#include "protocol/transferfiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace lv::protocol;

namespace {

// Appends CalcCRC16 of the bytes, low byte first, the same order appendCrc uses.
Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = CalcCRC16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// An image: type byte, one spare byte, controller type, version, build time,
// then some code, then the CRC.
Bytes image(std::uint8_t type = kFileTypeFirmware, int controllerType = 0x52)
{
    // Controller type at 2-3, low byte first. The eight version bytes at 4-11 become
    // "V0102000000000009", two hex digits each. The 19-character build time starts at 12.
    Bytes b = {type, 0x00, static_cast<std::uint8_t>(controllerType), static_cast<std::uint8_t>(controllerType >> 8),
               1, 2, 0, 0, 0, 0, 0, 9};
    const std::string time = "2026-03-01 12:00:00";
    b.insert(b.end(), time.begin(), time.end());
    b.insert(b.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    return withCrc(b);
}

} // namespace

TEST(FirmwareFile, AGoodImageGivesItsFields)
{
    const FirmwareFileCheck check = readFirmwareFile(image());
    ASSERT_EQ(check.problem, FirmwareFileProblem::None);
    EXPECT_EQ(check.image.bytes, image());
    EXPECT_EQ(check.image.controllerType, 0x52);
    EXPECT_EQ(check.image.controllerClass, 1);
    EXPECT_EQ(firmwareVersionText(check.image.version), "V0102000000000009");
    EXPECT_EQ(check.image.buildTime, "2026-03-01 12:00:00");
    EXPECT_EQ(readFirmwareFile(image(kFileTypeFirmware, 0x51)).image.controllerClass, 0);
}

TEST(FirmwareFile, TheMarkerBehindTheFirstByteComesOffBeforeTheCrc)
{
    const Bytes plain = image();
    Bytes marked = plain;
    // The marker goes in right after the type byte. readFirmwareFile must strip it before checking
    // the CRC, and must report the unmarked bytes as the image.
    marked.insert(marked.begin() + 1, kFirmwareMarker.begin(), kFirmwareMarker.end());
    const FirmwareFileCheck check = readFirmwareFile(marked);
    ASSERT_EQ(check.problem, FirmwareFileProblem::None);
    EXPECT_EQ(check.image.bytes, plain);
}

TEST(FirmwareFile, BadFilesAreRefusedWithWhatIsWrong)
{
    Bytes badCrc = image();
    // Byte 20 lies inside the build-time text, so a single flipped bit breaks only the CRC.
    badCrc[20] ^= 0x01;
    // These bytes carry no valid CRC. Getting TooLarge rather than BadCrc shows that the length is
    // checked first.
    Bytes huge(kFirmwareMaximumLength + 1, 0x04);
    struct Case {
        const char* name;
        Bytes file;
        FirmwareFileProblem problem;
    };
    // The short case has kFirmwareMinimumLength - 3 bytes plus two CRC bytes, one byte below the
    // minimum.
    const Case cases[] = {
        {"empty", {}, FirmwareFileProblem::TooShort},
        {"one byte short of the fields", withCrc(Bytes(kFirmwareMinimumLength - 3, 0x04)), FirmwareFileProblem::TooShort},
        {"only the marker", {0x04, 0x01, 0x02, 0xFE, 0xFF}, FirmwareFileProblem::TooShort},
        {"wrong CRC", badCrc, FirmwareFileProblem::BadCrc},
        {"named as the parameter file", image(kFileTypeScreenParameters), FirmwareFileProblem::ScreenParameterType},
        {"named as the scan file", image(kFileTypeScan), FirmwareFileProblem::ScanType},
        {"a font", image(kFileTypeFont), FirmwareFileProblem::NotFirmwareType},
        {"huge", huge, FirmwareFileProblem::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFirmwareFile(c.file).problem, c.problem) << c.name;
    // The type byte is reported even when the file is refused.
    EXPECT_EQ(readFirmwareFile(image(kFileTypeScan)).typeByte, kFileTypeScan);
}

TEST(FirmwareAnswer, FieldsOnlyFromAnswersLongEnoughForThem)
{
    // Name at 5-8, version at 9-16, and build time at 17-35. Each field needs the answer to reach
    // its last byte: 9, 17 and 36 bytes.
    Bytes full = {0xA2, 0x84, 0x00, 31, 0, 'F', '0', '0', '1', 1, 2, 3, 4, 5, 6, 7, 8};
    const std::string time = "2012-05-20 10:30:00";
    full.insert(full.end(), time.begin(), time.end());
    ASSERT_EQ(full.size(), 36u);
    struct Case {
        std::size_t length;
        bool name, version, time;
    };
    const Case cases[] = {{0, false, false, false}, {8, false, false, false}, {9, true, false, false},
                          {16, true, false, false}, {17, true, true, false}, {35, true, true, false},
                          {36, true, true, true}};
    for (const Case& c : cases) {
        const FirmwareAnswer a = decodeFirmwareAnswer(ByteView(full).first(c.length));
        EXPECT_EQ(a.fileName.has_value(), c.name) << c.length;
        EXPECT_EQ(a.version.has_value(), c.version) << c.length;
        EXPECT_EQ(a.buildTime.has_value(), c.time) << c.length;
    }
    const FirmwareAnswer a = decodeFirmwareAnswer(full);
    EXPECT_EQ(*a.fileName, "F001");
    EXPECT_EQ(*a.version, "V0102030405060708");
    EXPECT_EQ(*a.buildTime, time);
}

TEST(FirmwareAnswer, NoticeAfterEightBytesAtMostFifty)
{
    Bytes answer(8, 0xAA);
    EXPECT_FALSE(decodeFirmwareNotice(answer));
    const std::string text(60, 'n');
    answer.insert(answer.end(), text.begin(), text.end());
    EXPECT_EQ(*decodeFirmwareNotice(answer), std::string(50, 'n'));
    // A zero at byte 12 ends the text after the four characters at 8-11.
    answer[12] = 0;
    EXPECT_EQ(*decodeFirmwareNotice(answer), "nnnn");
}

TEST(FontFile, SizeAndFieldsChecked)
{
    // 16 x 16: 32 bytes a character; 12 x 10: 2 bytes a row, 20 a character.
    struct Case {
        std::size_t size;
        const char* type;
        int number, width, height;
        FontFileProblem problem;
    };
    // Bytes per character are the width rounded up to whole bytes, times the height. 255 x 1 gives
    // 32. A size smaller than one character counts as Empty, and a size that is not a whole
    // multiple counts as SizeMismatch. The type is trimmed, so " E " passes. Numbers 0-2 pass, and
    // both width and height must stay at or below 255.
    const Case cases[] = {
        {32 * 94, "O", 0, 16, 16, FontFileProblem::None},
        {20 * 3, " E ", 2, 12, 10, FontFileProblem::None},
        {255 * 32, "O", 1, 255, 1, FontFileProblem::None},
        {0, "O", 0, 16, 16, FontFileProblem::Empty},
        {31, "O", 0, 16, 16, FontFileProblem::Empty},
        {33, "O", 0, 16, 16, FontFileProblem::SizeMismatch},
        {32, "X", 0, 16, 16, FontFileProblem::BadType},
        {32, "OO", 0, 16, 16, FontFileProblem::BadType},
        {32, "O", 3, 16, 16, FontFileProblem::BadNumber},
        {32, "O", -1, 16, 16, FontFileProblem::BadNumber},
        {32, "O", 0, 256, 16, FontFileProblem::BadWidth},
        {32, "O", 0, 0, 16, FontFileProblem::BadWidth},
        {32, "O", 0, 16, 256, FontFileProblem::BadHeight},
        {kFontFileMaximumLength + 32, "O", 0, 16, 16, FontFileProblem::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkFontFile(c.size, c.type, c.number, c.width, c.height), c.problem)
            << c.size << " " << c.type << " " << c.number << " " << c.width << "x" << c.height;
}
